// Go's strconv quoting rules, needed wherever our output must match what Go
// programs print (log fields, %q, JSON-like texts).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gofmt {

// strconv.Quote: double-quoted, with Go escapes for control characters,
// invalid UTF-8 bytes (\xNN) and non-printable runes (\uNNNN, \UNNNNNNNN).
std::string quote(std::string_view s);
// strconv.QuoteToASCII: as quote, but every rune outside ASCII is escaped too.
std::string quoteToASCII(std::string_view s);
// strconv.QuoteRune / QuoteRuneToASCII: single-quoted rune literal; an
// invalid code point (surrogate, beyond U+10FFFF) stands for U+FFFD.
std::string quoteRune(char32_t r);
std::string quoteRuneToASCII(char32_t r);
// strconv.CanBackquote: valid UTF-8 without control characters other than
// tab, without a backquote and without U+FEFF.
bool canBackquote(std::string_view s);

// unicode.IsPrint for one code point (letters, marks, numbers, punctuation,
// symbols and the ASCII space), from Go's Unicode tables.
bool isPrint(char32_t r);

// Decodes one UTF-8 rune at s[i]; returns the rune (U+FFFD when invalid)
// and sets width to the bytes consumed (1 for an invalid byte).
char32_t decodeRune(std::string_view s, std::size_t i, std::size_t& width);

// Appends the UTF-8 encoding of r (U+FFFD for a surrogate or beyond U+10FFFF).
void appendRune(std::string& out, char32_t r);

// utf8.RuneCountInString: each invalid byte counts as one rune.
std::size_t runeCount(std::string_view s);

}  // namespace gofmt
