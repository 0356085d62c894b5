// JSON text to value tree and back, as Go's encoding/json does it: decoding
// into interface{} gives maps, lists of any and float64 numbers; encoding
// sorts map keys, escapes HTML characters and writes Go's float texts.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "value/value.h"

namespace json {

plinthor::Result<value::Value> parseJson(std::string_view text);

// json.Marshal. Fails on NaN or infinite numbers and on opaque objects.
plinthor::Result<std::string> marshalJson(const value::Value& v);
// json.MarshalIndent(v, prefix, indent).
plinthor::Result<std::string> marshalJsonIndent(const value::Value& v, std::string_view prefix,
                                                std::string_view indent);

}  // namespace json
