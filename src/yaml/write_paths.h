// The two ways marshalYaml writes a document, apart, so that tests can hold
// the quick one to libyaml's output.
#pragma once

#include <optional>
#include <string>

#include "core/error.h"
#include "value/value.h"

namespace yaml::detail {

// The quick block writer's text, the same as libyaml's; nullopt when the
// document holds anything it leaves to libyaml.
std::optional<std::string> quickBlockYaml(const value::Value& v);

// libyaml's emitter, with the writer's finishing touches.
plinthor::Result<std::string> libyamlYaml(const value::Value& v);

}  // namespace yaml::detail
