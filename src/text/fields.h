// Text helpers on values: one delimited record split into fields, values
// turned into text, and lists indexed by a text key.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "value/value.h"

namespace text {

// Reads exactly one record of delimiter-separated values with RFC 4180
// quoting (the delimiter in place of the comma); the rest after the first
// line break outside quotes is ignored. Errors read as Go's csv reader
// reports them ("EOF", "parse error on line 1, column 4: bare \" in
// non-quoted-field", "csv: invalid field or comment delimiter").
plinthor::Result<std::vector<std::string>> SplitStr(std::string_view str, char32_t delim);

// Empty for absent, a text itself, a list as its elements joined with ","
// (a list of any leaves out elements whose text is empty), else "%v".
std::string ValueToStr(const value::Value& val);

// Indexes elements by the key mapFn computes; empty keys are left out and a
// later element with the same key replaces an earlier one.
template <class T, class Fn>
std::map<std::string, T> MapStrArray(const std::vector<T>& array, Fn mapFn) {
  std::map<std::string, T> out;
  for (const auto& element : array) {
    std::string key = mapFn(element);
    if (!key.empty()) out.insert_or_assign(std::move(key), element);
  }
  return out;
}

}  // namespace text
