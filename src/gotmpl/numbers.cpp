/*
 * Reads number and character literals strictly, answering nullopt rather than a partial or clamped
 * value. Integers are folded digit by digit in parseUint, and parseInt adds the sign and the
 * signed range on top of it. parseFloat validates the spelling itself, copies it without
 * underscores and leaves the conversion to strtod. Both routes consult underscoreOK once an
 * underscore has been met, passing text that still has its base prefix. unquoteChar instead works
 * as a cursor, taking one character per call off the caller's view.
 */
#include "gotmpl/numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/utf8.h"
#include "gofmt/quote.h"


namespace gotmpl {

namespace {

// Sets bit 0x20, so only a letter of either case can equal a lowercase letter afterwards. Other
// characters may change, so the result is for comparing, not for output.
char lower(char c) { return static_cast<char>(c | ('x' - 'X')); }

int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool underscoreOK(std::string_view s) {
  // Class of the previous character: '^' at the start, '0' for a digit or base prefix, '_' for an
  // underscore, '!' for anything else. "0x_1" passes because the prefix counts as a digit, while
  // "1__0" and "1_.5" fail.
  char saw = '^';
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if ((s[i] >= '0' && s[i] <= '9') || (hex && lower(s[i]) >= 'a' && lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

std::optional<std::uint64_t> parseUint(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const std::string_view s0 = s;
  unsigned base = 10;
  if (s[0] == '0') {
    // A prefix needs at least one character after it. A bare "0x" drops to the octal case, where
    // 'x' is no valid digit, while "0" alone leaves no digits and yields 0.
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2, s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8, s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16, s.remove_prefix(2);
    } else {
      base = 8, s.remove_prefix(1);
    }
  }
  std::uint64_t n = 0;
  bool underscores = false, overflow = false;
  for (char c : s) {
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    if (d >= base) return std::nullopt;
    if (overflow) continue;
    // Tested before multiplying, since the product would wrap. In base 10 with n =
    // 1844674407370955161, d = 5 just fits and d = 6 overflows.
    if (n > (UINT64_MAX - d) / base) {
      overflow = true;
      continue;
    }
    n = n * base + d;
  }
  if (underscores && !underscoreOK(s0)) return std::nullopt;
  if (overflow) return std::nullopt;
  return n;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
  if (s.empty()) return std::nullopt;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  auto u = parseUint(s);
  if (!u) return std::nullopt;
  const std::uint64_t cutoff = std::uint64_t{1} << 63;
  if (!neg && *u >= cutoff) return std::nullopt;
  // The negative range reaches one further, so 2^63 is accepted only with a minus sign. The
  // unsigned negation below wraps by definition and gives the bits of the smallest int64.
  if (neg && *u > cutoff) return std::nullopt;
  return neg ? static_cast<std::int64_t>(0 - *u) : static_cast<std::int64_t>(*u);
}

std::optional<double> parseFloat(std::string_view s) {
  std::string_view body = s;
  std::string clean;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    clean += body[0];
    body.remove_prefix(1);
  }
  bool hex = body.size() > 2 && body[0] == '0' && lower(body[1]) == 'x';
  if (hex) {
    clean += "0x";
    body.remove_prefix(2);
  }
  // Check the shape Go accepts: digits [. digits] [exp [sign] digits], at least
  // one mantissa digit; a hexadecimal mantissa needs its p exponent.
  bool underscores = false, mantDigit = false, sawDot = false, sawExp = false, expDigit = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (!sawExp && ((c >= '0' && c <= '9') || (hex && unhex(c) >= 0))) {
      mantDigit = true;
    } else if (!sawExp && c == '.' && !sawDot) {
      sawDot = true;
    } else if (!sawExp && lower(c) == (hex ? 'p' : 'e') && mantDigit) {
      sawExp = true;
      // A sign is legal only directly after the exponent letter, so both are taken in one step:
      // "1e+5" appends 'e' here and '+' at the bottom of the loop.
      if (i + 1 < body.size() && (body[i + 1] == '+' || body[i + 1] == '-')) clean += c, c = body[++i];
      else {
        clean += c;
        continue;
      }
    } else if (sawExp && c >= '0' && c <= '9') {
      expDigit = true;
    } else {
      return std::nullopt;
    }
    clean += c;
  }
  if (!mantDigit || (sawExp && !expDigit) || (hex && !sawExp)) return std::nullopt;
  if (underscores && !underscoreOK(s.substr(0, s.size()))) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(clean.c_str(), &end);
  if (end != clean.c_str() + clean.size()) return std::nullopt;
  if (std::isinf(d)) return std::nullopt;
  return d;
}

std::optional<std::int64_t> exactInt64(double f) {
  // The negated form makes NaN fail too. The upper bound is exclusive because 2^63 does not fit,
  // and casting an out-of-range double is undefined.
  if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0)) return std::nullopt;
  auto i = static_cast<std::int64_t>(f);
  if (static_cast<double>(i) != f) return std::nullopt;
  return i;
}

std::optional<std::uint64_t> exactUint64(double f) {
  if (!(f >= 0 && f < 18446744073709551616.0)) return std::nullopt;
  auto u = static_cast<std::uint64_t>(f);
  if (static_cast<double>(u) != f) return std::nullopt;
  return u;
}

// On failure s may already have lost the backslash and the letter after it, so its position means
// nothing then.
std::optional<std::pair<std::int32_t, bool>> unquoteChar(std::string_view& s, char quote) {
  if (s.empty()) return std::nullopt;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == static_cast<unsigned char>(quote) && (quote == '\'' || quote == '"')) return std::nullopt;
  if (c >= 0x80) {
    std::size_t w;
    char32_t r = plinthor::decodeRune(s, 0, w);
    s.remove_prefix(w);
    return std::pair<std::int32_t, bool>{static_cast<std::int32_t>(r), true};
  }
  if (c != '\\') {
    s.remove_prefix(1);
    return std::pair<std::int32_t, bool>{c, false};
  }
  if (s.size() <= 1) return std::nullopt;
  const char e = s[1];
  s.remove_prefix(2);
  std::int32_t v = 0;
  switch (e) {
    case 'a': v = '\a'; break;
    case 'b': v = '\b'; break;
    case 'f': v = '\f'; break;
    case 'n': v = '\n'; break;
    case 'r': v = '\r'; break;
    case 't': v = '\t'; break;
    case 'v': v = '\v'; break;
    case 'x': case 'u': case 'U': {
      std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (s.size() < n) return std::nullopt;
      std::uint32_t acc = 0;
      for (std::size_t j = 0; j < n; ++j) {
        int x = unhex(s[j]);
        if (x < 0) return std::nullopt;
        acc = acc << 4 | static_cast<std::uint32_t>(x);
      }
      s.remove_prefix(n);
      if (e == 'x') return std::pair<std::int32_t, bool>{static_cast<std::int32_t>(acc), false};
      if (acc > 0x10FFFF || (acc >= 0xD800 && acc <= 0xDFFF)) return std::nullopt;
      return std::pair<std::int32_t, bool>{static_cast<std::int32_t>(acc), true};
    }
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      v = e - '0';
      if (s.size() < 2) return std::nullopt;
      for (int j = 0; j < 2; ++j) {
        int x = s[j] - '0';
        if (x < 0 || x > 7) return std::nullopt;
        v = (v << 3) | x;
      }
      s.remove_prefix(2);
      // Three octal digits can reach 511, but the escape stands for one byte: \101 builds 1, 8,
      // 65, while \400 gives 256 and is refused.
      if (v > 255) return std::nullopt;
      return std::pair<std::int32_t, bool>{v, false};
    }
    case '\\': v = '\\'; break;
    // Only the quote that encloses the literal may be escaped, so \' is malformed inside double
    // quotes.
    case '\'': case '"':
      if (e != quote) return std::nullopt;
      v = e;
      break;
    default: return std::nullopt;
  }
  return std::pair<std::int32_t, bool>{v, false};
}

}  // namespace gotmpl
