// YAML reading and writing with the exact results of the YAML→JSON route the
// product's documents take: YAML 1.1 typing of plain scalars (yes/no/on/off,
// ~, octal, hex, .inf, ...), anchors, aliases and merge keys, only the first
// document, and non-text keys turned into text keys. Writing is block style,
// keys sorted, strings quoted where a reader would take them for something
// else, long plain strings folded near 80 columns.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "value/value.h"

namespace yaml {

// Decodes the first document into a "typed" tree: integers stay integers
// (Int, or Uint64 beyond the int64 range), floats are Float64, map keys are
// texts. Fails with the reader's error text ("yaml: line 3: ..."). Keys
// with no text form (null, integers beyond int64) fail when strictKeys is
// set, as on the way to JSON, and are dropped otherwise.
plinthor::Result<value::Value> yamlDecodeTyped(std::string_view text, bool strictKeys = true);

// YAML text to JSON text (integers printed exactly).
plinthor::Result<std::string> yamlToJson(std::string_view text);

// YAML text to a value tree: as yamlToJson, then every number a float64.
plinthor::Result<value::Value> yamlToTree(std::string_view text);

// A typed tree or value tree as one YAML document (ends in a newline).
plinthor::Result<std::string> marshalYaml(const value::Value& v);

// JSON text to YAML text: the JSON is read as YAML, so integers stay integers.
plinthor::Result<std::string> jsonToYaml(std::string_view json);

// Any value as YAML by way of its JSON encoding, the way the tool writes all
// its YAML files (a float64 3 is written as 3).
plinthor::Result<std::string> toYaml(const value::Value& v);

struct WrittenYaml {
  std::string text;
  // What yamlDecodeTyped gives for text, when that is certain without
  // reading it: trees of ASCII texts, numbers, booleans, nulls, lists and
  // maps, with no "<<" key; nullopt otherwise.
  std::optional<value::Value> typed;
};
// toYaml's text, with the typed tree it reads back as when that is known.
plinthor::Result<WrittenYaml> toYamlWithTyped(const value::Value& v);

}  // namespace yaml
