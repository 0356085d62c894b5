// Quantities with binary (Ki, Mi, Gi, Ti) and decimal (K, M, G, T) units.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quantity {

struct quantityUnit {
  std::string_view unit;
  std::uint64_t multiplier;
  bool ibi;  // a power of 1024
};

// Largest first, binary before decimal at each step: the order decides how
// a count is formatted.
inline constexpr std::array<quantityUnit, 8> QuantityUnits{{
    {"Ti", std::uint64_t{1} << 40, true},
    {"T", 1000000000000ULL, false},
    {"Gi", std::uint64_t{1} << 30, true},
    {"G", 1000000000ULL, false},
    {"Mi", std::uint64_t{1} << 20, true},
    {"M", 1000000ULL, false},
    {"Ki", 1024, true},
    {"K", 1000, false},
}};

// Unit suffix to multiplier, the same eight pairs.
const std::map<std::string, std::uint64_t, std::less<>>& sizeUnitMap();

// "16Gi" -> 17179869184. Digits with an optional unit from the table, at
// least three characters after trimming; text before the first digit is
// ignored. A product beyond 64 bits is an error.
plinthor::Result<std::uint64_t> ParseQuantityUnit(std::string_view value);

// The count in the largest unit of one family that fits, rounded half away
// from zero ("2Gi"); below the smallest unit, the plain count.
std::string formatQuantityUnit(std::uint64_t value, bool ibi);
inline std::string FormatQuantityUnitIbi(std::uint64_t value) { return formatQuantityUnit(value, true); }

}  // namespace quantity
