// Streaming reads of compressed bundles: gzip (every member of a multi-member
// stream, zlib) and zstd (every frame, libzstd), told apart by their magic
// bytes rather than by the file's name. A stream is only accepted whole: a
// stream cut short, a damaged block or a failed integrity check (gzip CRC and
// length, zstd content checksum when the frame carries one) is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace archive {

// Bytes read in order, in pieces of any size.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `cap` (> 0) bytes into buf; returns 0 only at the end.
  virtual plinthor::Result<std::size_t> read(char* buf, std::size_t cap) = 0;
  // Passes over up to `n` bytes without handing them out and returns how
  // many (fewer only at the end). Reads and drops them, unless the source
  // can move past them without reading.
  virtual plinthor::Result<std::uint64_t> skip(std::uint64_t n);
};

// An open file descriptor (owned by the caller); read errors read
// "read <path>: <reason>".
class FdSource : public ByteSource {
 public:
  FdSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  plinthor::Result<std::size_t> read(char* buf, std::size_t cap) override;
  // A regular file is passed over with lseek, its data never read.
  plinthor::Result<std::uint64_t> skip(std::uint64_t n) override;

 private:
  int fd_;
  std::string path_;
};

// Bytes held in memory (not copied; they must outlive the source).
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : rest_(bytes) {}
  explicit MemorySource(std::string&&) = delete;  // would outlive its bytes
  plinthor::Result<std::size_t> read(char* buf, std::size_t cap) override;

 private:
  std::string_view rest_;
};

enum class Compression { gzip, zstd };

// "gzip" or "zstd".
std::string_view compressionName(Compression c);

struct DecompressOptions {
  // Largest zstd window accepted, as a power of two. 31 (2 GiB) reads every
  // stream that `zstd --long=31` writes; lower it where memory is tight.
  int zstdWindowLogMax = 31;
  // Compressed bytes read from the source at a time.
  std::size_t inputSize = 1 << 20;
};

// Reads the first bytes of `raw`, picks the format by its magic number and
// returns a source of the decompressed bytes (which reads from `raw`, so raw
// must outlive it). Fails with "empty file" or "not a gzip or zstd stream".
// Reads from the result fail with "damaged <format> stream: <reason>" or
// "<format> stream ends unexpectedly" (truncated), or with raw's error.
plinthor::Result<std::unique_ptr<ByteSource>> openDecompressed(ByteSource& raw, Compression* detected = nullptr,
                                                               const DecompressOptions& options = {});

}  // namespace archive
