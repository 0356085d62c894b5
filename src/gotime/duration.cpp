/*
 * Converts between nanosecond counts and texts such as "1h30m0s", and rounds such counts to a
 * multiple. Parsing and printing both work on an unsigned magnitude and apply the sign last,
 * because the most negative 64-bit value has no positive counterpart.
 */
#include "gotime/time.h"

#include <limits>
#include <string>

#include "gotime/layout.h"

namespace gotime {

plinthor::Result<std::int64_t> parseDuration(std::string_view s) {
  // s is consumed as parsing goes on, while the error texts quote the whole input.
  const std::string orig(s);
  auto invalid = [&] { return plinthor::fail("time: invalid duration \"" + orig + "\""); };
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number accepted without a unit; the sign is already gone, so "-0" passes too.
  if (s == "0") return std::int64_t{0};
  if (s.empty()) return invalid();
  std::uint64_t total = 0;
  // One more than the largest int64, since a negative duration may reach that magnitude.
  constexpr std::uint64_t kMax = std::uint64_t{1} << 63;
  while (!s.empty()) {
    if (!(s[0] == '.' || digitAt(s, 0))) return invalid();
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; digitAt(s, i); ++i) {
      // Tested before multiplying, so that v * 10 cannot wrap.
      if (v > (kMax - 1) / 10) return plinthor::fail("time: invalid duration \"" + orig + "\"");
      v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (v > kMax) return invalid();
    }
    const bool pre = i > 0;
    s.remove_prefix(i);
    std::uint64_t frac = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      std::size_t j = 0;
      bool overflow = false;
      for (; digitAt(s, j); ++j) {
        if (overflow) continue;
        if (frac > (kMax - 1) / 10) {
          // Further fraction digits are too small to matter, so they are skipped but still
          // consumed.
          overflow = true;
          continue;
        }
        frac = frac * 10 + static_cast<std::uint64_t>(s[j] - '0');
        scale *= 10;
      }
      post = j > 0;
      s.remove_prefix(j);
    }
    // A point needs a digit on at least one side: "1.s" and ".5s" pass, ".s" fails.
    if (!pre && !post) return invalid();
    // The unit runs up to the next digit or point, which is how "1h30m" splits into two terms.
    std::size_t u = 0;
    while (u < s.size() && s[u] != '.' && !digitAt(s, u)) ++u;
    if (u == 0) return plinthor::fail("time: missing unit in duration \"" + orig + "\"");
    const std::string_view unit = s.substr(0, u);
    std::uint64_t mult;
    if (unit == "ns") mult = 1;
    else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") mult = 1000;
    else if (unit == "ms") mult = 1000000;
    else if (unit == "s") mult = 1000000000;
    else if (unit == "m") mult = 60000000000ULL;
    else if (unit == "h") mult = 3600000000000ULL;
    else return plinthor::fail("time: unknown unit \"" + std::string(unit) + "\" in duration \"" + orig + "\"");
    s.remove_prefix(u);
    if (v > kMax / mult) return invalid();
    v *= mult;
    if (frac > 0) {
      // For "1.5h", frac is 5 and scale 10, so this adds 5 * 360000000000 ns, or 30 minutes. The
      // conversion drops any part below a nanosecond.
      v += static_cast<std::uint64_t>(static_cast<double>(frac) * (static_cast<double>(mult) / scale));
      if (v > kMax) return invalid();
    }
    total += v;
    if (total > kMax) return invalid();
  }
  // Negating in unsigned arithmetic lets a magnitude of 2^63 become the smallest int64; the check
  // below refuses it for positive input.
  if (neg) return static_cast<std::int64_t>(0 - total);
  if (total > kMax - 1) return invalid();
  return static_cast<std::int64_t>(total);
}

std::string durationString(std::int64_t d) {
  if (d == 0) return "0s";
  const bool neg = d < 0;
  std::uint64_t u = neg ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
  auto frac = [](std::uint64_t v, int prec, std::string& out) {
    // v with `prec` decimal places, trailing zeros (and a bare point) dropped.
    std::string digits;
    bool print = false;
    // Digits come off the low end, and zeros are skipped until the first nonzero one: 1500 with
    // prec 3 gives "1.5", and 2000 gives "2".
    for (int i = 0; i < prec; ++i) {
      int digit = static_cast<int>(v % 10);
      print = print || digit != 0;
      if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
      v /= 10;
    }
    out = std::to_string(v) + (digits.empty() ? "" : "." + digits);
  };
  std::string s;
  // Below one second a single unit is used, chosen so that the whole part is at least 1.
  if (u < 1000000000) {
    int prec;
    const char* unit;
    if (u < 1000) {
      prec = 0, unit = "ns";
    } else if (u < 1000000) {
      prec = 3, unit = "\xC2\xB5s";
    } else {
      prec = 6, unit = "ms";
    }
    frac(u, prec, s);
    s += unit;
  } else {
    std::string secs;
    frac(u % 60000000000ULL, 9, secs);
    s = secs + "s";
    // From here u counts whole minutes, then hours. For 90 minutes the seconds are "0", then "30m"
    // and "1h" go in front, giving "1h30m0s".
    u /= 60000000000ULL;
    if (u > 0) {
      s = std::to_string(u % 60) + "m" + s;
      u /= 60;
      if (u > 0) s = std::to_string(u) + "h" + s;
    }
  }
  return neg ? "-" + s : s;
}

// Rounds to the nearest multiple of m, with halves going away from zero: 1500 with m 1000 gives
// 2000, and -1500 gives -2000. A zero or negative m leaves d unchanged.
std::int64_t roundDuration(std::int64_t d, std::int64_t m) {
  if (m <= 0) return d;
  std::int64_t r = d % m;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMaxD = std::numeric_limits<std::int64_t>::max();
  if (d < 0) {
    // The remainder takes the sign of d, so it is flipped to compare its size with m.
    r = -r;
    if (r + r < m) return d + r;
    if (d - m + r < d) return d - m + r;
    return kMin;
  }
  if (r + r < m) return d - r;
  if (d + m - r > d) return d + m - r;
  return kMaxD;
}

}  // namespace gotime
