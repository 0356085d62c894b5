// Header blocks of a tar archive for one regular file, laid out byte for byte
// as Go's archive/tar writes them when no format is requested: a POSIX ustar
// block when every field fits, otherwise a PAX extended header (its own ustar
// block and records) before the ustar block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace archive {

inline constexpr std::size_t kTarBlockSize = 512;

// What a regular-file entry records. mtime is in whole seconds since the epoch.
struct TarEntry {
  std::string name;
  std::int64_t mode = 0;  // permission bits, set-id and sticky bits (07777)
  std::int64_t uid = 0;
  std::int64_t gid = 0;
  std::string uname;
  std::string gname;
  std::int64_t size = 0;
  std::int64_t mtime = 0;
};

// The header blocks that precede the entry's data (a multiple of 512 bytes).
// A name longer than 100 bytes that has a '/' where a 155-byte prefix and a
// 100-byte rest can be split stays ustar. PAX records (sorted by key) carry
// "path" (longer or non-ASCII name), "uname"/"gname" (over 32 bytes or
// non-ASCII), "uid"/"gid" (2097152 or more), "size" (8 GiB or more) and
// "mtime" (before 1970 or 8^11 seconds or later); the ustar block then holds
// the names with non-ASCII characters dropped and 0 in each number that does
// not fit.
std::string encodeTarHeader(const TarEntry& entry);

// Zero bytes that pad `size` bytes of data to a whole block (0 to 511).
inline std::size_t tarPadding(std::uint64_t size) {
  return static_cast<std::size_t>((kTarBlockSize - size % kTarBlockSize) % kTarBlockSize);
}

// One PAX record: "<length> <key>=<value>\n", the length counting itself.
std::string paxRecord(std::string_view key, std::string_view value);

}  // namespace archive
