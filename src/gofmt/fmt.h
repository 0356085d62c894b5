// Go's fmt package over our value type: what "%v" prints, and Sprint,
// Sprintln and Sprintf with every verb and flag, including Go's texts for bad
// verbs and arguments (%!d(string=x), %!v(MISSING), %!(EXTRA ...)).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "value/value.h"

namespace gofmt {

// fmt.Sprint(v): the default text form of one value.
std::string sprint(const value::Value& v);
// fmt.Sprint(args...): operands joined, with a space between two operands
// when neither is a string.
std::string sprint(std::span<const value::Value> args);
// fmt.Sprintln(args...): spaces between all operands, newline at the end.
std::string sprintln(std::span<const value::Value> args);
// fmt.Sprintf(format, args...).
std::string sprintf(std::string_view format, std::span<const value::Value> args);

}  // namespace gofmt
