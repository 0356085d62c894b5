/*
 * Works out which typed value a plain YAML scalar stands for, with text as the fallback.
 * resolvePlain tries its tests in a fixed order: first character, exact names, dot-led floats,
 * timestamps, signed then unsigned integers, and decimal floats. The first match wins, so moving a
 * step changes results. The parsing helpers are pure checks on string views; those that take the
 * view by reference consume what they matched, so a caller chains them and finally tests that
 * nothing is left.
 */
#include "yaml/resolve.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace yaml::yamlres {

namespace {

using value::Value;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The 99 for a non-digit is above every base used here, so the single test d >= base in
// parseDigits rejects both foreign characters and digits too large for the base, such as '9' in
// octal.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Unsigned digits in a base; nullopt on a bad digit, `overflow` set when the
// number does not fit 64 bits.
std::optional<std::uint64_t> parseDigits(std::string_view s, int base, bool& overflow) {
  overflow = false;
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    const int d = digitValue(c);
    if (d >= base) return std::nullopt;
    // Tests n * base + d > max without computing the product, which could wrap. In base 10 with n
    // = 1844674407370955161, d = 5 still fits, as (max - 5) / 10 equals n, while d = 6 gives a
    // quotient one smaller and sets overflow. The loop keeps going so that a later bad digit still
    // yields nullopt; once overflow is set, the returned number is meaningless.
    if (n > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) /
                static_cast<unsigned>(base)) {
      overflow = true;
    } else {
      n = n * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
  }
  return n;
}

// Base prefix of an integer literal as a base-0 parse reads it.
int stripBase(std::string_view& s) {
  // A lone "0" is too short for this branch and reads as decimal. With more characters a leading
  // zero means octal, so "017" is 15, while "09" fails as an integer and resolvePlain later takes
  // it as the float 9.
  if (s.size() >= 2 && s[0] == '0') {
    const char p = s[1];
    if (p == 'x' || p == 'X') return s.remove_prefix(2), 16;
    if (p == 'b' || p == 'B') return s.remove_prefix(2), 2;
    if (p == 'o' || p == 'O') return s.remove_prefix(2), 8;
    return s.remove_prefix(1), 8;
  }
  return 10;
}

// Range means well-formed digits whose value does not fit. Syntax covers a bad digit or no digits,
// and wins when a text has both problems.
enum class IntParse { Ok, Range, Syntax };

// Signed parse with an optional base (0 = from the prefix), 64-bit range.
IntParse parseSigned(std::string_view s, int base, std::int64_t& out) {
  bool neg = false;
  // The sign goes before the prefix is looked for, so "-0x1F" gives -31. A second sign is left for
  // parseDigits, which rejects it.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (base == 0) base = stripBase(s);
  bool overflow = false;
  const auto u = parseDigits(s, base, overflow);
  if (!u) return IntParse::Syntax;
  // The negative side reaches one further than the positive: 2^63 is allowed after a minus but not
  // without one.
  const std::uint64_t limit = neg ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
  if (overflow || *u > limit) return IntParse::Range;
  // Negating in unsigned arithmetic keeps -2^63 well defined, since its magnitude has no positive
  // int64 form. The output is written only on success.
  out = neg ? static_cast<std::int64_t>(0 - *u) : static_cast<std::int64_t>(*u);
  return IntParse::Ok;
}

// Takes no sign, not even a plus, so "+18446744073709551615" fails here and ends up as a float in
// resolvePlain.
bool parseUnsigned(std::string_view s, int base, std::uint64_t& out) {
  if (base == 0) base = stripBase(s);
  bool overflow = false;
  const auto u = parseDigits(s, base, overflow);
  if (!u || overflow) return false;
  out = *u;
  return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isYamlStyleFloat(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    const auto start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    // Digits are required after a leading dot, but not after a dot that follows digits: "." fails,
    // while ".5" and "1." pass.
    if (i == start) return false;
  } else {
    const auto start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      while (i < s.size() && isDigit(s[i])) ++i;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const auto start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i == start) return false;
  }
  return i == s.size();
}

// A finite decimal float; overflow is a failure, underflow gives zero.
std::optional<double> parseFloat(std::string_view s) {
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  const double d = std::strtod(text.c_str(), &end);
  // The end check refuses trailing text, and the infinity check turns an overflow such as "1e400"
  // into a failure, which resolvePlain then returns as text.
  if (end != text.c_str() + text.size() || std::isinf(d) || std::isnan(d)) return std::nullopt;
  return d;
}

// Go's rule for underscores in number literals: each one stands between
// two digits (a leading sign is skipped).
bool underscoresOk(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  char saw = '^';  // '^' start, '0' digit, '_' underscore, '!' anything else
  for (char c : s) {
    if (isDigit(c)) {
      saw = '0';
    } else if (c == '_') {
      // Refuses a leading or doubled underscore, and one after a dot or an 'e': "1_000" passes,
      // "1__0" and "._5" do not.
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

// Go's ParseFloat for texts that start with '.': digits with underscores
// between them, an optional exponent; nullopt when malformed or too large.
std::optional<double> parseDotFloat(std::string_view s) {
  // Starts past the dot, which the caller must already have seen at index 0.
  std::size_t i = 1;
  bool digits = false, underscores = false;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      digits = true;
    } else if (s[i] == '_') {
      underscores = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !isDigit(s[i])) return std::nullopt;
    for (; i < s.size() && (isDigit(s[i]) || s[i] == '_'); ++i) underscores = underscores || s[i] == '_';
  }
  if (i != s.size()) return std::nullopt;
  // Underscore placement is judged on the original text before the underscores are dropped,
  // because the stripped copy no longer shows where they stood. ".5_0" becomes ".50".
  if (!underscores) return parseFloat(s);
  if (!underscoresOk(s)) return std::nullopt;
  std::string plain;
  for (char c : s) {
    if (c != '_') plain.push_back(c);
  }
  return parseFloat(plain);
}

struct Named {
  std::string_view text;
  Tag tag;
  int which;  // 0 false, 1 true, 2 null, 3 nan, 4 +inf, 5 -inf, 6 merge
};

// Matching is exact, so "tRUE" stays text. A new entry also needs its first character in the list
// in textByFirstChar, or the table is never consulted for it.
constexpr Named kNamed[] = {
    {"y", Tag::Bool, 1},      {"Y", Tag::Bool, 1},        {"yes", Tag::Bool, 1},
    {"Yes", Tag::Bool, 1},    {"YES", Tag::Bool, 1},      {"true", Tag::Bool, 1},
    {"True", Tag::Bool, 1},   {"TRUE", Tag::Bool, 1},     {"on", Tag::Bool, 1},
    {"On", Tag::Bool, 1},     {"ON", Tag::Bool, 1},       {"n", Tag::Bool, 0},
    {"N", Tag::Bool, 0},      {"no", Tag::Bool, 0},       {"No", Tag::Bool, 0},
    {"NO", Tag::Bool, 0},     {"false", Tag::Bool, 0},    {"False", Tag::Bool, 0},
    {"FALSE", Tag::Bool, 0},  {"off", Tag::Bool, 0},      {"Off", Tag::Bool, 0},
    {"OFF", Tag::Bool, 0},    {"", Tag::Null, 2},         {"~", Tag::Null, 2},
    {"null", Tag::Null, 2},   {"Null", Tag::Null, 2},     {"NULL", Tag::Null, 2},
    {".nan", Tag::Float, 3},  {".NaN", Tag::Float, 3},    {".NAN", Tag::Float, 3},
    {".inf", Tag::Float, 4},  {".Inf", Tag::Float, 4},    {".INF", Tag::Float, 4},
    {"+.inf", Tag::Float, 4}, {"+.Inf", Tag::Float, 4},   {"+.INF", Tag::Float, 4},
    {"-.inf", Tag::Float, 5}, {"-.Inf", Tag::Float, 5},   {"-.INF", Tag::Float, 5},
    {"<<", Tag::Merge, 6},
};

Resolved named(const Named& n, std::string_view in) {
  switch (n.which) {
    case 0: return {Tag::Bool, Value::boolean(false)};
    case 1: return {Tag::Bool, Value::boolean(true)};
    case 2: return {Tag::Null, Value::nil()};
    case 3: return {Tag::Float, Value::float64(std::numeric_limits<double>::quiet_NaN())};
    case 4: return {Tag::Float, Value::float64(std::numeric_limits<double>::infinity())};
    case 5: return {Tag::Float, Value::float64(-std::numeric_limits<double>::infinity())};
    default: return {Tag::Merge, Value::string(std::string(in))};
  }
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, as it indexes the table. Century years are leap only when
  // divisible by 400: 2000 is, 1900 is not.
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// One or two digits, as a time layout's "1", "2", "15", "4" or "5" reads them.
bool num12(std::string_view& s, int& out) {
  // Takes at most two digits and checks no range, which is left to the caller. A third digit stays
  // in the view and makes the next separator test fail.
  if (s.empty() || !isDigit(s[0])) return false;
  out = s[0] - '0';
  std::size_t n = 1;
  if (s.size() > 1 && isDigit(s[1])) out = out * 10 + (s[1] - '0'), n = 2;
  s.remove_prefix(n);
  return true;
}

// Leaves the view untouched on a mismatch, so zone can try 'Z' first and then an offset.
bool literal(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

// hh:mm:ss with an optional fraction.
bool clock(std::string_view& s) {
  int h = 0, m = 0, sec = 0;
  if (!num12(s, h) || h >= 24 || !literal(s, ':') || !num12(s, m) || m >= 60 || !literal(s, ':') ||
      !num12(s, sec) || sec >= 60) {
    return false;
  }
  // A separator without a digit after it is not consumed, so "10:20:30." leaves a dot behind and
  // the caller's test for an empty rest fails.
  if (s.size() >= 2 && (s[0] == '.' || s[0] == ',') && isDigit(s[1])) {
    s.remove_prefix(1);
    while (!s.empty() && isDigit(s[0])) s.remove_prefix(1);
  }
  return true;
}

bool zone(std::string_view& s) {
  if (literal(s, 'Z')) return true;
  // The length test comes first, because the lines below index up to s[5]. An offset needs
  // two-digit hours, a colon and two-digit minutes.
  if (s.size() < 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return false;
  if (!isDigit(s[1]) || !isDigit(s[2]) || !isDigit(s[4]) || !isDigit(s[5])) return false;
  const int h = (s[1] - '0') * 10 + (s[2] - '0');
  const int m = (s[4] - '0') * 10 + (s[5] - '0');
  if (h > 24 || m > 60) return false;
  s.remove_prefix(6);
  return true;
}

}  // namespace

Tag tagOf(std::string_view tag) {
  if (tag.substr(0, kTagPrefix.size()) != kTagPrefix) return Tag::Other;
  // The prefix comparison above guarantees that the tag is at least this long, so substr cannot
  // throw.
  const auto name = tag.substr(kTagPrefix.size());
  if (name == "null") return Tag::Null;
  if (name == "bool") return Tag::Bool;
  if (name == "int") return Tag::Int;
  if (name == "float") return Tag::Float;
  if (name == "str") return Tag::Str;
  if (name == "timestamp") return Tag::Timestamp;
  if (name == "merge") return Tag::Merge;
  if (name == "binary") return Tag::Binary;
  return Tag::Other;
}

std::string shortTag(Tag t) {
  switch (t) {
    case Tag::Null: return "!!null";
    case Tag::Bool: return "!!bool";
    case Tag::Int: return "!!int";
    case Tag::Float: return "!!float";
    case Tag::Str: return "!!str";
    case Tag::Timestamp: return "!!timestamp";
    case Tag::Merge: return "!!merge";
    case Tag::Binary: return "!!binary";
    case Tag::Other: break;
  }
  return "";
}

bool isTimestamp(std::string_view s) {
  // Every layout starts with a four-digit year and a dash.
  if (s.size() < 5) return false;
  for (int i = 0; i < 4; ++i) {
    if (!isDigit(s[static_cast<std::size_t>(i)])) return false;
  }
  if (s[4] != '-') return false;
  // The view need not end in a null, hence the copy for atoi. Four checked digits keep the year at
  // 9999 or below.
  const int year = std::atoi(std::string(s.substr(0, 4)).c_str());
  s.remove_prefix(5);
  int month = 0, day = 0;
  // Short-circuiting matters here: the month range is verified before daysIn uses it. "2024-2-29"
  // passes, "2023-02-29" does not.
  if (!num12(s, month) || month < 1 || month > 12 || !literal(s, '-') || !num12(s, day) || day < 1 ||
      day > daysIn(month, year)) {
    return false;
  }
  if (s.empty()) return true;
  const char sep = s[0];
  s.remove_prefix(1);
  // The space form takes no zone and the 'T' form demands one, so "2001-12-14 21:59:43" and
  // "2001-12-14T21:59:43Z" match, but swapping their endings fails.
  if (sep == ' ') return clock(s) && s.empty();
  if (sep == 'T' || sep == 't') return clock(s) && zone(s) && s.empty();
  return false;
}

// A separate test that resolvePlain does not use; there "1:30" comes out as text.
bool isBase60Float(std::string_view s) {
  // [-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i >= s.size() || !isDigit(s[i])) return false;
  ++i;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  int groups = 0;
  while (i < s.size() && s[i] == ':') {
    ++i;
    // Tries a two-digit group up to 59 first, then a single digit. For "1:75" only the 7 is taken,
    // and the leftover 5 fails the final length check.
    if (i < s.size() && s[i] >= '0' && s[i] <= '5' && i + 1 < s.size() && isDigit(s[i + 1])) {
      i += 2;
    } else if (i < s.size() && isDigit(s[i])) {
      ++i;
    } else {
      return false;
    }
    ++groups;
  }
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  }
  return i == s.size();
}

bool textByFirstChar(std::string_view in) {
  // Only these first characters can start a non-text scalar.
  return !in.empty() && !isDigit(in[0]) && std::string_view("yYnNtTfFoO~.+-<").find(in[0]) == std::string_view::npos;
}

Resolved resolvePlain(std::string_view in, bool tryTimestamp) {
  // A shortcut for ordinary words that skips the table and all number parsing.
  if (textByFirstChar(in)) return {Tag::Str, Value::string(std::string(in))};
  for (const auto& n : kNamed) {
    if (n.text == in) return named(n, in);
  }
  const char c = in.empty() ? 'N' : in[0];
  // Dot-led texts are settled here. The special names such as ".inf" were matched in the table
  // before this.
  if (c == '.') {
    if (auto f = parseDotFloat(in)) return {Tag::Float, Value::float64(*f)};
    return {Tag::Str, Value::string(std::string(in))};
  }
  if (!(isDigit(c) || c == '+' || c == '-')) return {Tag::Str, Value::string(std::string(in))};
  // Has to precede the number steps' text fallback. The value keeps the original spelling; with
  // tryTimestamp off, "2001-12-14" ends as text.
  if (tryTimestamp && isTimestamp(in)) return {Tag::Timestamp, Value::string(std::string(in))};

  // Drops underscores wherever they stand, so "1__0" reads as 10, unlike in the dot branch. The
  // text results below still use the untouched input.
  std::string plain;
  plain.reserve(in.size());
  for (char ch : in) {
    if (ch != '_') plain.push_back(ch);
  }
  std::int64_t i = 0;
  // Signed comes first, so Uint64 appears only for values from 2^63 to 2^64 - 1.
  if (parseSigned(plain, 0, i) == IntParse::Ok) return {Tag::Int, Value::integer(i)};
  std::uint64_t u = 0;
  if (parseUnsigned(plain, 0, u)) return {Tag::Int, Value::unsignedOf(value::Kind::Uint64, u)};
  // Decimal integers beyond 64 bits land here, so 18446744073709551616 becomes a float. The shape
  // check keeps out forms that strtod alone would accept, such as "0x1p4".
  if (isYamlStyleFloat(plain)) {
    if (auto f = parseFloat(plain)) return {Tag::Float, Value::float64(*f)};
  }
  // Binary digits after the prefix may carry their own sign (0b-101).
  if (plain.rfind("0b", 0) == 0) {
    const std::string_view rest = std::string_view(plain).substr(2);
    // "0b-101" failed above because the minus followed the prefix; here "-101" in base 2 gives -5.
    if (parseSigned(rest, 2, i) == IntParse::Ok) return {Tag::Int, Value::integer(i)};
    if (parseUnsigned(rest, 2, u)) return {Tag::Int, Value::unsignedOf(value::Kind::Uint64, u)};
  } else if (plain.rfind("-0b", 0) == 0) {
    if (parseSigned("-" + plain.substr(3), 2, i) == IntParse::Ok) return {Tag::Int, Value::integer(i)};
  }
  return {Tag::Str, Value::string(std::string(in))};
}

}  // namespace yaml::yamlres
