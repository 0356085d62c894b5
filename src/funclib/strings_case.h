// Word-case conversions of the text functions: snake, kebab and camel case,
// with the word rules the values files were written against (digits join
// the neighbouring word, acronyms stay one word, punctuation is kept).
#pragma once

#include <string>
#include <string_view>

namespace funclib {

// Lower-case words joined by connector ('_' or '-').
std::string toDelimitedLower(std::string_view s, char connector);
// Words capitalised and joined, connectors dropped.
std::string toCamel(std::string_view s);

}  // namespace funclib
