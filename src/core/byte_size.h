// Byte counts as people write and read them: "1.5 MiB", "4G", "700MB".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace plinthor {

// "512 B", "1.5 MiB": powers of 1,024, one decimal above bytes.
std::string bytesText(double bytes);
// The same followed by the exact count: "1.5 MiB (1572864 bytes)".
std::string bytesTextExact(std::uint64_t bytes);

// A positive byte count: digits, optionally followed by K, M or G (powers of
// 1,024) or KB, MB or GB (powers of 1,000), letters in either case. Fails
// with "want a number of bytes, optionally followed by K, M, G, KB, MB or
// GB", "must be more than 0 bytes" or "is too large" (past 2^64 - 1).
Result<std::uint64_t> parseByteSize(std::string_view text);

}  // namespace plinthor
