// The texts of Go's *json.UnmarshalTypeError, for a JSON value whose kind
// does not fit the Go type it is decoded into.
#pragma once

#include <string>
#include <string_view>

#include "value/value.h"

namespace json {

// "json: cannot unmarshal <what> into Go value of type <type>", or, when
// `field` names a struct field ("Outer.a.b"), "json: cannot unmarshal <what>
// into Go struct field <field> of type <type>". `what` is a kind word, for
// numbers possibly with the literal ("number 1e400").
std::string unmarshalTypeError(std::string_view what, std::string_view type, std::string_view field = {});

// The kind word of a decoded value in those texts: "string", "bool",
// "array", "object", "number", and "null" for anything else.
std::string kindWord(const value::Value& v);

}  // namespace json
