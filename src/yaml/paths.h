// The quick ways the YAML reader and writer take, and the libyaml ways they
// fall back to, apart, so that tests can hold each quick one to libyaml.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "value/value.h"

namespace yaml::detail {

// The quick block writer's text, the same as libyaml's; nullopt when the
// document holds anything it leaves to libyaml.
std::optional<std::string> quickBlockYaml(const value::Value& v);

// libyaml's emitter, with the writer's finishing touches.
plinthor::Result<std::string> libyamlYaml(const value::Value& v);

// The typed tree of a block document in the plain subset the quick reader
// knows (a map at the root, one-line scalars, simple keys, ASCII); nullopt
// for anything else, malformed text included, which libyaml then reads.
std::optional<value::Value> quickBlockRead(std::string_view text);

// yamlDecodeTyped by way of libyaml alone.
plinthor::Result<value::Value> libyamlDecodeTyped(std::string_view text, bool strictKeys);

}  // namespace yaml::detail
