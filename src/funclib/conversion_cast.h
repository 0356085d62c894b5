// Value helpers shared by the generic function groups: the library's loose
// conversions (text form, text lists, numbers from anything), its notion of
// an empty value, deep equality and deep copies, and the texts of the Go
// runtime failures that some functions report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "gotmpl/func.h"
#include "value/value.h"

namespace funclib {

// The text form the library gives any value: texts as they are, errors by
// their message, anything else as "%v" prints it.
std::string strval(const value::Value& v);
// A list's elements as texts (nil elements of a list of any are dropped); a
// non-list gives its one text form; nil gives nothing.
std::vector<std::string> strslice(const value::Value& v);
// Loose number conversions: numbers convert (floats truncate), texts parse
// (integers in any Go base after trailing ".000" is cut), booleans give 1/0,
// anything else 0.
std::int64_t toInt64(const value::Value& v);
double toFloat64(const value::Value& v);
// strconv.ParseFloat(s, 64) and strconv.ParseInt(s, base, 64); nullopt on a
// syntax error, and on overflow unless clamp is set.
std::optional<double> parseGoFloat(std::string_view s);
std::optional<std::int64_t> parseGoInt(std::string_view s, int base, bool clamp = false);

// The library's "empty": nil, zero numbers, false, and empty texts, lists and maps.
bool isEmpty(const value::Value& v);
// reflect.DeepEqual.
bool deepEqual(const value::Value& a, const value::Value& b);
// New lists and maps all the way down; scalars and objects as they are.
value::Value deepCopy(const value::Value& v, int depth = 0);

// Containers nest at most this deep wherever a function walks them.
inline constexpr int kMaxDepth = 10000;
// Largest text or list a function builds (repeat, indent, until, ...), so a
// template cannot exhaust memory.
inline constexpr std::size_t kMaxBuild = std::size_t{1} << 26;

// Go runtime failures as the template engine reports a recovered panic.
plinthor::Error nilDereference();
// Go's check of s[lo:hi] on a text or list of length n, with its panic text.
plinthor::Status checkSlice(std::int64_t lo, std::int64_t hi, std::int64_t n);
plinthor::Error tooLarge(std::string_view what);

// Shorthands for building function-table entries.
gotmpl::Function fn(std::vector<gotmpl::Param> params, gotmpl::Callable f, bool resultIsInterface = false);
gotmpl::Function variadicFn(std::vector<gotmpl::Param> params, gotmpl::Callable f,
                            bool resultIsInterface = false);

// A list of any holding vs.
value::Value anyList(std::vector<value::Value> vs);

}  // namespace funclib
