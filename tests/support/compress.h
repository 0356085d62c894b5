// In-memory gzip and zstd streams and tar blocks for the bundle reader's
// tests, made with the libraries directly so that hand-made damage is easy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// One gzip member (zlib, default level).
std::string gzipBytes(std::string_view data);
// One zstd frame with a content checksum.
std::string zstdBytes(std::string_view data);

// A tar header block with any type flag and name; fields a test leaves
// alone are those of a plain 0644 file. The checksum is right unless
// `badChecksum`.
struct RawHeader {
  std::string name;
  char type = '0';
  std::uint64_t size = 0;
  unsigned mode = 0644;
  std::string prefix;      // ustar prefix field
  std::string linkName;
  std::string magic = std::string("ustar\0" "00", 8);
  bool badChecksum = false;
  bool base256 = false;    // size in GNU's base-256 form
};
std::string rawHeader(const RawHeader& h);

// A regular file as the project's writer lays it out: header, data, padding.
std::string tarFile(const std::string& name, std::string_view data, unsigned mode = 0644);
// Data padded to whole blocks.
std::string padded(std::string_view data);
// The two zero blocks that end an archive.
std::string tarEnd();

}  // namespace testsupport
