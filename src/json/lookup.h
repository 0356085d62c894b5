// Looking values up by key path in decoded JSON and YAML documents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "value/value.h"

namespace json {

// Decodes a JSON object into a map. On failure logs a warning and returns
// the decoder's error. A JSON null gives an absent (nil) map and no error.
plinthor::Result<value::Value> UnmarshallMap(std::string_view jsonBytes);

// UnmarshallMap, then GetByKey with keys; a decode error is returned as is.
plinthor::Result<value::Value> UnmarshallMapAndGet(std::string_view jsonBytes,
                                                   const std::vector<std::string>& keys);

// The value at a path of exact map keys. A list on the path applies the rest
// of the path to each element and gives the list of the non-absent results
// (possibly empty, never absent). Anything else with keys left is absent.
value::Value GetByKey(const value::Value& current, const std::vector<std::string>& keys);

// GetByKey as text: absent is empty, a text is itself, anything else "%v".
std::string GetByKeyAsStr(const value::Value& current, const std::vector<std::string>& keys);

}  // namespace json
