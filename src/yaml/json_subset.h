// Fast decoding of plain JSON text into the typed tree the YAML reader would
// give for it (integers stay integers).
#pragma once

#include <optional>
#include <string_view>

#include "value/value.h"

namespace yaml {

// The typed tree of json when it sticks to the subset that reads the same
// as JSON and as YAML; nullopt when the full YAML reader must decide
// (including every malformed text, so that errors keep the reader's words).
std::optional<value::Value> readJsonSubset(std::string_view json);

}  // namespace yaml
