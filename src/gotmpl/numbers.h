// Go's literal syntax for numbers and characters (strconv.ParseInt and
// ParseUint with base 0, ParseFloat, UnquoteChar), as template literals use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace gotmpl {

// Base 0: prefixes 0x, 0o, 0b and a leading 0 for octal; underscores only
// between digits. nullopt on bad syntax or overflow.
std::optional<std::uint64_t> parseUint(std::string_view s);
std::optional<std::int64_t> parseInt(std::string_view s);
// Go's rule for '_' in a number literal: each underscore sits between two
// digits, or between a base prefix (0b, 0o, 0x) and a digit. s may carry a
// sign; true when s has no underscores.
bool underscoreOK(std::string_view s);
// Decimal or hexadecimal (with p exponent) floating point; nullopt on bad
// syntax or when the value overflows to infinity.
std::optional<double> parseFloat(std::string_view s);

// The integer a float holds exactly, if it converts without change.
std::optional<std::int64_t> exactInt64(double f);
std::optional<std::uint64_t> exactUint64(double f);

// One character of a quoted literal, consumed from the front of s: the rune
// and whether it was written as a multi-byte character (false for plain
// bytes and \x escapes). nullopt when malformed.
std::optional<std::pair<std::int32_t, bool>> unquoteChar(std::string_view& s, char quote);

}  // namespace gotmpl
