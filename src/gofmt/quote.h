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

}  // namespace gofmt
