/*
 * Turns a floating-point value into decimal, hexadecimal or mantissa-and-exponent text. The
 * decimal formats run in two stages: std::to_chars does the rounding and its output is parsed into
 * a Decimal, then appendE or appendF lays those digits out. The 'b', 'x' and 'X' formats bypass
 * Decimal and work on the raw mantissa and exponent from splitBits. formatFloat settles NaN, the
 * infinities and the sign first, so the helpers deal with a finite magnitude only.
 */
#include "gofmt/ftoa.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace gofmt {

namespace {

// A decimal digit string d1 d2 ... dn with the decimal point after `dp`
// digits (dp may be negative or beyond n). Zero has no digits.
struct Decimal {
  std::string digits;
  int dp = 0;
};

// Keeps the digit count equal to the significant digits, which the shortest forms use to derive
// their precision. Zero ends up with no digits and dp 0.
void trimTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.dp = 0;
}

// Reads to_chars' scientific output "d.ddde+XX" of a non-negative value.
Decimal fromScientific(std::string_view s) {
  Decimal d;
  const auto e = s.find('e');
  for (std::size_t i = 0; i < e; ++i) {
    if (s[i] != '.') d.digits += s[i];
  }
  int exp = 0;
  // from_chars accepts a minus sign but not a plus, so a '+' is stepped over.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp);
  // Scientific form has one digit before the point, hence the extra one: "1.25e+02" gives digits
  // 125 and dp 3.
  d.dp = exp + 1;
  if (d.digits.find_first_not_of('0') == std::string::npos) d.digits.clear();
  trimTrailingZeros(d);
  return d;
}

// Reads to_chars' fixed output "ddd.ddd" of a non-negative value.
Decimal fromFixed(std::string_view s) {
  Decimal d;
  const auto point = s.find('.');
  const std::size_t intLen = point == std::string_view::npos ? s.size() : point;
  std::string all(s.substr(0, intLen));
  if (point != std::string_view::npos) all += s.substr(point + 1);
  const auto first = all.find_first_not_of('0');
  if (first == std::string::npos) return d;
  d.digits = all.substr(first);
  // Leading zeros move the point left: "0.0125" becomes 00125, two zeros are dropped, and dp is 1
  // - 2 = -1.
  d.dp = static_cast<int>(intLen) - static_cast<int>(first);
  trimTrailingZeros(d);
  return d;
}

// Shortest digits that read back to v (as a float when bitSize is 32).
Decimal shortest(double v, int bitSize) {
  char buf[64];
  std::to_chars_result r = bitSize == 32
      ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v), std::chars_format::scientific)
      : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return fromScientific(std::string_view(buf, r.ptr - buf));
}

// v correctly rounded (half to even) to `n` significant digits, n >= 1.
Decimal significant(double v, int n) {
  std::string buf(static_cast<std::size_t>(n) + 32, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, n - 1);
  return fromScientific(std::string_view(buf.data(), r.ptr - buf.data()));
}

// v correctly rounded to `n` digits after the point.
Decimal fractional(double v, int n) {
  // The largest double has 309 digits before the point, so 330 extra bytes leave room for them and
  // the point.
  std::string buf(static_cast<std::size_t>(n) + 330, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, n);
  return fromFixed(std::string_view(buf.data(), r.ptr - buf.data()));
}

// Positions outside the stored digits read as '0', which supplies both the padding after the last
// digit and the zeros between the point and the first one.
char digitAt(const Decimal& d, int i) {
  return i >= 0 && i < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(i)] : '0';
}

// d.ddddde±dd with prec digits after the point.
void appendE(std::string& out, const Decimal& d, int prec, char e) {
  out += digitAt(d, 0);
  if (prec > 0) {
    out += '.';
    for (int i = 1; i <= prec; ++i) out += digitAt(d, i);
  }
  out += e;
  // Zero has dp 0, which would give exponent -1, so it is set to 0 here and prints as 0e+00.
  int exp = d.digits.empty() ? 0 : d.dp - 1;
  out += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (exp < 10) out += '0';
  out += std::to_string(exp);
}

// ddd.ddd with prec digits after the point.
void appendF(std::string& out, const Decimal& d, int prec) {
  if (d.dp > 0) {
    for (int i = 0; i < d.dp; ++i) out += digitAt(d, i);
  } else {
    out += '0';
  }
  if (prec > 0) {
    out += '.';
    // With a negative dp the first indexes are below zero and yield '0': digits 125 with dp -1 and
    // prec 4 print 0.0125.
    for (int i = 0; i < prec; ++i) out += digitAt(d, d.dp + i);
  }
}

struct Bits {
  std::uint64_t mant;
  int exp;  // value = mant * 2^(exp - mantBits)
  int mantBits;
};

// Ignores the sign bit; the caller has already written the minus.
Bits splitBits(double v, int bitSize) {
  Bits b{};
  if (bitSize == 32) {
    const auto u = std::bit_cast<std::uint32_t>(static_cast<float>(v));
    b.mantBits = 23;
    b.exp = static_cast<int>((u >> 23) & 0xFF);
    b.mant = u & ((1u << 23) - 1);
    if (b.exp == 0) {
      // Subnormals and zero share the exponent of the smallest normal numbers but have no implicit
      // leading bit, so only the other branch adds it.
      b.exp = 1;
    } else {
      b.mant |= std::uint64_t{1} << 23;
    }
    b.exp -= 127;
  } else {
    const auto u = std::bit_cast<std::uint64_t>(v);
    b.mantBits = 52;
    b.exp = static_cast<int>((u >> 52) & 0x7FF);
    b.mant = u & ((std::uint64_t{1} << 52) - 1);
    if (b.exp == 0) {
      b.exp = 1;
    } else {
      b.mant |= std::uint64_t{1} << 52;
    }
    b.exp -= 1023;
  }
  return b;
}

// mantissa "p" binary exponent, both decimal: 4503599627370496p-52.
void appendB(std::string& out, const Bits& b) {
  out += std::to_string(b.mant);
  out += 'p';
  const int exp = b.exp - b.mantBits;
  if (exp >= 0) out += '+';
  out += std::to_string(exp);
}

// 0x1.8p+01: hexadecimal mantissa with one leading digit, binary exponent.
void appendX(std::string& out, Bits b, int prec, char fmt) {
  std::uint64_t mant = b.mant;
  int exp = mant == 0 ? 0 : b.exp;
  constexpr std::uint64_t kLead = std::uint64_t{1} << 60;
  // Puts the leading bit at bit 60, leaving 60 bits, or 15 hex digits, below it. The loop then
  // shifts subnormals up until their top bit gets there, lowering the exponent to match.
  mant <<= 60 - b.mantBits;
  while (mant != 0 && (mant & kLead) == 0) {
    mant <<= 1;
    --exp;
  }
  if (prec >= 0 && prec < 15) {
    const unsigned shift = static_cast<unsigned>(prec) * 4;
    // Holds the bits that will be cut off, aligned so that exactly half is kLead >> 1. Or-ing in
    // the lowest kept bit makes a tie round up only when that bit is odd. With prec 1, 1.96875
    // (0x1.f8) is a tie on an odd digit, so 0x1f becomes 0x20, and the carry below turns it into
    // 0x1.0p+01.
    const std::uint64_t extra = (mant << shift) & (kLead - 1);
    mant >>= 60 - shift;
    if ((extra | (mant & 1)) > (kLead >> 1)) ++mant;  // half to even
    mant <<= 60 - shift;
    if (mant & (kLead << 1)) {  // carried into a new leading digit
      mant >>= 1;
      ++exp;
    }
  }
  const char* hex = fmt == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  out += '0';
  out += fmt;
  out += static_cast<char>('0' + ((mant >> 60) & 1));
  // Pushes the leading digit out of the word, so the next hex digit sits in the top four bits.
  mant <<= 4;
  if (prec < 0 && mant != 0) {
    out += '.';
    for (; mant != 0; mant <<= 4) out += hex[(mant >> 60) & 0xF];
  } else if (prec > 0) {
    out += '.';
    for (int i = 0; i < prec; ++i, mant <<= 4) out += hex[(mant >> 60) & 0xF];
  }
  out += fmt == 'X' ? 'P' : 'p';
  out += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (exp < 10) out += '0';
  out += std::to_string(exp);
}

}  // namespace

std::string formatFloat(double v, char fmt, int prec, int bitSize) {
  // Rounding to float first makes an overflow to infinity show up in the checks below.
  if (bitSize == 32) v = static_cast<float>(v);
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  std::string out;
  // signbit also catches negative zero, which a comparison with 0 would miss.
  if (std::signbit(v)) out += '-';
  if (fmt == 'b') {
    appendB(out, splitBits(v, bitSize));
    return out;
  }
  if (fmt == 'x' || fmt == 'X') {
    appendX(out, splitBits(v, bitSize), prec, fmt);
    return out;
  }
  const double a = std::fabs(v);
  const bool isShortest = prec < 0;
  Decimal d;
  switch (fmt) {
    case 'e':
    case 'E':
      // One digit stands before the point, so prec decimals need prec + 1 significant digits.
      d = isShortest ? shortest(a, bitSize) : significant(a, prec + 1);
      if (isShortest) prec = std::max(static_cast<int>(d.digits.size()) - 1, 0);
      appendE(out, d, prec, fmt);
      return out;
    case 'f':
      d = isShortest ? shortest(a, bitSize) : fractional(a, prec);
      // 0.0125 has 3 digits and dp -1, giving 4 places; 1200 has digits 12 and dp 4, and the
      // negative count is clamped to 0.
      if (isShortest) prec = std::max(static_cast<int>(d.digits.size()) - d.dp, 0);
      appendF(out, d, prec);
      return out;
    case 'g':
    case 'G': {
      if (prec == 0) prec = 1;
      d = isShortest ? shortest(a, bitSize) : significant(a, prec);
      const int nd = static_cast<int>(d.digits.size());
      int eprec = prec;
      if (isShortest) {
        prec = nd;
        // The shortest form switches to an exponent from 1e+06 on, whatever its digit count:
        // 100000 stays fixed, 1000000 becomes 1e+06.
        eprec = 6;
      } else if (eprec > nd && nd >= d.dp) {
        eprec = nd;
      }
      const int exp = d.dp - 1;
      if (exp < -4 || exp >= eprec) {
        appendE(out, d, std::min(prec, nd) - 1, fmt == 'g' ? 'e' : 'E');
      } else {
        // Only the digits present are printed, without zero padding after the point: 0.5 at
        // precision 6 gives 0.5.
        appendF(out, d, std::max((prec > d.dp ? nd : prec) - d.dp, 0));
      }
      return out;
    }
    default:
      return "%" + std::string(1, fmt);
  }
}

}  // namespace gofmt
