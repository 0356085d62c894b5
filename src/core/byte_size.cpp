/*
 * Converts byte counts to readable text and parses sizes given as text. The two directions use
 * different rules: output steps by 1024, whereas input takes K, M and G as powers of 1024 but KB,
 * MB and GB as powers of 1000.
 */
#include "core/byte_size.h"

#include <cstdio>

#include "core/strings.h"

namespace plinthor {

// 1536 gives "1.5 KiB" and 1023 gives "1023 B". The unit index stops at 4, the last table entry,
// so 5 * 1024^5 bytes print as "5120.0 TiB".
std::string bytesText(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return buf;
}

std::string bytesTextExact(std::uint64_t bytes) {
  return bytesText(static_cast<double>(bytes)) + " (" + std::to_string(bytes) + " bytes)";
}

Result<std::uint64_t> parseByteSize(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // Everything after the digits must be the unit, in either case: "10M" is 10485760, "10mb" is
  // 10000000, and "1.5G" or "10 MB" is refused.
  const std::string unit = asciiLower(text.substr(digits));
  struct Unit {
    const char* name;
    std::uint64_t factor;
  };
  static constexpr Unit kUnits[] = {{"", 1},
                                    {"k", 1ull << 10}, {"m", 1ull << 20}, {"g", 1ull << 30},
                                    {"kb", 1000}, {"mb", 1000 * 1000}, {"gb", 1000 * 1000 * 1000}};
  const Unit* found = nullptr;
  for (const auto& u : kUnits) {
    if (unit == u.name) found = &u;
  }
  if (digits == 0 || found == nullptr) {
    return fail("want a number of bytes, optionally followed by K, M, G, KB, MB or GB");
  }
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const std::uint64_t d = static_cast<std::uint64_t>(text[i] - '0');
    // Tests before multiplying, because unsigned arithmetic wraps silently: 18446744073709551615
    // passes, and the same number ending in 6 fails.
    if (n > (UINT64_MAX - d) / 10) return fail("is too large");
    n = n * 10 + d;
  }
  if (n > UINT64_MAX / found->factor) return fail("is too large");
  n *= found->factor;
  if (n == 0) return fail("must be more than 0 bytes");
  return n;
}

}  // namespace plinthor
