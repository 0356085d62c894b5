/*
 * Formats floating-point numbers as Go does, from the shortest digits that read back as the same
 * value. goFormatFloat splits a number into digits and a decimal point position, then lays them
 * out in exponent or fixed form; goJsonFloat chooses between those forms by magnitude.
 */
#include "utils2/numfmt.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace utils2 {

namespace {

// Shortest decimal digits and the decimal point position (value = 0.d1d2... x 10^point).
struct Digits {
  std::string digits;
  int point = 0;
  bool negative = false;
};

// f must be finite, because the parsing below relies on an exponent part. Narrowing to float
// matters for 32 bits: 0.1f gives 1 as its only digit, where its double value would need many
// more.
Digits shortestDigits(double f, int bitSize) {
  char buf[64];
  std::to_chars_result r;
  if (bitSize == 32) {
    r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(f), std::chars_format::scientific);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  }
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  Digits d;
  if (!s.empty() && s[0] == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  const auto e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  // Scientific text has one digit before the point, but Digits puts the point ahead of them all,
  // hence the 1: 1.5e+02 gives digits 15 and point 3.
  d.point = std::atoi(std::string(s.substr(e + 1)).c_str()) + 1;
  if (d.digits == "0") d.point = 1;
  return d;
}

std::string expForm(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  const int exp = d.digits == "0" ? 0 : d.point - 1;
  out += exp < 0 ? "e-" : "e+";
  const int a = std::abs(exp);
  if (a < 10) out += '0';
  out += std::to_string(a);
  return out;
}

// Digits 15 print as 0.0015 with point -2, as 1.5 with point 1 and as 1500 with point 4.
std::string fixedForm(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
    return out;
  }
  const auto intLen = static_cast<std::size_t>(d.point);
  if (d.digits.size() <= intLen) {
    out += d.digits;
    out.append(intLen - d.digits.size(), '0');
  } else {
    out.append(d.digits, 0, intLen);
    out += '.';
    out.append(d.digits, intLen);
  }
  return out;
}

}  // namespace

std::string goFormatFloat(double f, char fmt, int bitSize) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  const Digits d = shortestDigits(f, bitSize);
  if (fmt == 'e') return expForm(d);
  if (fmt == 'f') return fixedForm(d);
  // Shortest 'g' decides with precision 6, whatever the digit count.
  const int exp = d.point - 1;
  // So 123456 stays fixed, while 1000000 prints as 1e+06.
  if (exp < -4 || exp >= 6) return expForm(d);
  return fixedForm(d);
}

std::string goJsonFloat(double f) {
  const double a = std::fabs(f);
  // Zero is excluded from the small range, so it prints as 0 and not in exponent form.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    std::string s = goFormatFloat(f, 'e', 64);
    // Go trims the exponent's leading zero: 1e-07 becomes 1e-7.
    const auto n = s.size();
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    return s;
  }
  return goFormatFloat(f, 'f', 64);
}

}  // namespace utils2
