/*
 * Converts text such as 16Gi to a 64-bit count and back. Both directions draw on QuantityUnits:
 * parsing looks the suffix up in a map built from it, formatting scans it in order. Formatting
 * rounds, so its text need not parse back to the same count.
 */
#include "quantity/quantity.h"

#include <cmath>

#include "core/strings.h"
#include "gofmt/fmt.h"
#include "value/value.h"

namespace quantity {

const std::map<std::string, std::uint64_t, std::less<>>& sizeUnitMap() {
  // Built on the first call and never freed, so the returned reference stays valid until the
  // process ends.
  static const auto* table = [] {
    auto* m = new std::map<std::string, std::uint64_t, std::less<>>();
    for (const auto& u : QuantityUnits) m->emplace(std::string(u.unit), u.multiplier);
    return m;
  }();
  return *table;
}

plinthor::Result<std::uint64_t> ParseQuantityUnit(std::string_view value) {
  const std::string trimmed = plinthor::trimSpace(value);
  const auto invalid = [&] { return plinthor::fail("invalid value [" + trimmed + "]"); };
  // 5K and 42 fail here; 5Ki and 100 pass.
  if (trimmed.size() < 3) return invalid();
  // The leftmost run of digits, then the rest of its line.
  const auto start = trimmed.find_first_of("0123456789");
  if (start == std::string::npos) return invalid();
  auto end = start;
  while (end < trimmed.size() && trimmed[end] >= '0' && trimmed[end] <= '9') ++end;
  const std::string digits = trimmed.substr(start, end - start);
  const auto lineEnd = trimmed.find('\n', end);
  // The unit keeps inner spaces, so "5 Ki" looks up " Ki" and is invalid.
  const std::string unit = trimmed.substr(end, lineEnd == std::string::npos ? std::string::npos : lineEnd - end);

  std::uint64_t n = 0;
  for (char c : digits) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently.
    if (n > (UINT64_MAX - d) / 10) {
      return plinthor::fail("cannot parse [" + digits + "] as number",
                            plinthor::Error("strconv.ParseUint: parsing \"" + digits + "\": value out of range"));
    }
    n = n * 10 + d;
  }
  if (unit.empty()) return n;
  const auto& units = sizeUnitMap();
  const auto it = units.find(unit);
  if (it == units.end()) return invalid();
  // Zero is excluded first because it is the divisor.
  if (n != 0 && it->second > UINT64_MAX / n) {
    return plinthor::fail("invalid value [" + trimmed + "]", plinthor::Error("value out of range"));
  }
  return n * it->second;
}

std::string formatQuantityUnit(std::uint64_t value, bool ibi) {
  for (const auto& u : QuantityUnits) {
    // 1536 with ibi set skips down to Ki, and 1.5 rounds to 2Ki. The unit is chosen before
    // rounding, so 1048575 gives 1024Ki, not 1Mi.
    if (u.ibi != ibi || u.multiplier > value) continue;
    const double count = std::round(static_cast<double>(value) / static_cast<double>(u.multiplier));
    return gofmt::sprint(value::Value::float64(count)) + std::string(u.unit);
  }
  return std::to_string(value);
}

}  // namespace quantity
