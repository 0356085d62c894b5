// The compressed stream a tar archive is written into. Input arrives either
// copied in (write) or read straight into the sink's own buffer (room and
// commit), so large file contents reach the compressor without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/error.h"

namespace archive {

class CompressSink {
 public:
  virtual ~CompressSink() = default;

  // Appends bytes (copied in through room and commit). Fails with the first
  // write error of the output.
  plinthor::Status write(const void* data, std::size_t size);
  // Free room in the buffer being filled; commit(n) then appends its first n
  // bytes. The span is never empty.
  virtual plinthor::Result<std::span<char>> room() = 0;
  virtual plinthor::Status commit(std::size_t n) = 0;
  // Compresses what is left, ends the stream and returns the first error of
  // any write. Nothing can be written after it; a second call returns the
  // same status.
  virtual plinthor::Status finish() = 0;

  // Input bytes taken and compressed bytes written so far.
  virtual std::uint64_t bytesIn() const = 0;
  virtual std::uint64_t bytesOut() const = 0;
};

// Writes all `n` bytes to `fd`, adding them to `written`. Fails with "write
// <name>: <reason>", where an empty name stands for the descriptor's path.
plinthor::Status writeAllTo(int fd, const void* data, std::size_t n, const std::string& name,
                            std::uint64_t& written);

}  // namespace archive
