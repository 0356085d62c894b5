// Value trees from and to JSON text in tests, failing the test on bad input.
#pragma once

#include <string>

#include "value/value.h"

namespace testsupport {

// The decoded value; a decoding failure fails the current test.
value::Value jsonValue(const std::string& text);
// The encoded text, or "<error text>" when the value cannot be encoded.
std::string jsonText(const value::Value& v);

}  // namespace testsupport
