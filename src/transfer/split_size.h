// The size of the parts a bundle is split into for the media.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"

namespace transfer {

// The largest file FAT32 (and ISO 9660) holds: 4 GiB - 1 byte.
inline constexpr std::uint64_t kFat32MaxFile = 4294967295ull;

// A part size: bytes, or with K/M/G (powers of 1,024) or KB/MB/GB (powers of
// 1,000), or "fat32" for kFat32MaxFile. Fails with `invalid --split-size
// "TEXT": <why>` (zero, a sign, junk, past 2^64 - 1).
plinthor::Result<std::uint64_t> parseSplitSize(const std::string& text);

}  // namespace transfer
