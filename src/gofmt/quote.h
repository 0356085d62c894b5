// Go's strconv quoting rules, needed wherever our output must match what Go
// programs print (log fields, %q, JSON-like texts).
#pragma once

#include <string>
#include <string_view>

namespace gofmt {

// strconv.Quote: double-quoted, with Go escapes for control characters,
// invalid UTF-8 bytes (\xNN) and non-printable runes (\uNNNN, \UNNNNNNNN).
std::string quote(std::string_view s);

// unicode.IsPrint for one code point (letters, marks, numbers, punctuation,
// symbols and the ASCII space). Without Unicode tables this treats every
// assigned-looking code point above U+00A0 as printable except the known
// format and separator characters.
bool isPrint(char32_t r);

// Decodes one UTF-8 rune at s[i]; returns the rune (U+FFFD when invalid)
// and sets width to the bytes consumed (1 for an invalid byte).
char32_t decodeRune(std::string_view s, std::size_t i, std::size_t& width);

// Appends the UTF-8 encoding of r.
void appendRune(std::string& out, char32_t r);

}  // namespace gofmt
