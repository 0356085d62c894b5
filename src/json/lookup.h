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

// UnmarshallMap, then value::GetByKey with keys; a decode error is returned as is.
plinthor::Result<value::Value> UnmarshallMapAndGet(std::string_view jsonBytes,
                                                   const std::vector<std::string>& keys);

// value::GetByKey as text: absent is empty, a text is itself, anything else "%v".
std::string GetByKeyAsStr(const value::Value& current, const std::vector<std::string>& keys);

}  // namespace json
