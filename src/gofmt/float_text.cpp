/*
 * Gives floats their shortest text by passing precision -1 to formatFloat; the JSON form adds the
 * choice between plain and exponent notation.
 */
#include "gofmt/float_text.h"

#include "gofmt/ftoa.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace gofmt {

std::string goFormatFloat(double f, char fmt, int bitSize) { return gofmt::formatFloat(f, fmt, -1, bitSize); }

std::string goJsonFloat(double f) {
  const double a = std::fabs(f);
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    std::string s = goFormatFloat(f, 'e', 64);
    // Go trims the exponent's leading zero: 1e-07 becomes 1e-7.
    const auto n = s.size();
    // Two-digit exponents such as 1e-10 have no '0' there and stay whole.
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    return s;
  }
  return goFormatFloat(f, 'f', 64);
}

}  // namespace gofmt
