// UTF-8 decoding and encoding with Go's rules for invalid input: an invalid
// byte decodes as U+FFFD of width 1, and an unencodable code point encodes
// as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plinthor {

// Decodes one UTF-8 rune at s[i]; returns the rune (U+FFFD when invalid)
// and sets width to the bytes consumed (1 for an invalid byte).
char32_t decodeRune(std::string_view s, std::size_t i, std::size_t& width);

// Appends the UTF-8 encoding of r (U+FFFD for a surrogate or beyond U+10FFFF).
void appendRune(std::string& out, char32_t r);

// utf8.RuneCountInString: each invalid byte counts as one rune.
std::size_t runeCount(std::string_view s);

}  // namespace plinthor
