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

// True when s is well-formed UTF-8 (no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view s);
// s as a trip through JSON text leaves it: every byte that is not part of
// a valid UTF-8 sequence becomes U+FFFD.
std::string coerceUtf8(std::string_view s);
// coerceUtf8 on every text and map key of a tree, in place. Keys that become
// equal keep the value of the last in key order, as a decoded object does.
void coerceTreeUtf8(value::Value& v);

// json.Marshal. Fails on NaN or infinite numbers and on opaque objects.
plinthor::Result<std::string> marshalJson(const value::Value& v);
// json.MarshalIndent(v, prefix, indent).
plinthor::Result<std::string> marshalJsonIndent(const value::Value& v, std::string_view prefix,
                                                std::string_view indent);

}  // namespace json
