// The compressed stream a tar archive is written into. Input arrives either
// copied in (write) or read straight into the sink's own buffer (room and
// commit), so large file contents reach the compressor without a copy; the
// compressed bytes go to a ByteSink.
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

// Where a compressed stream goes: a file, or a run of parts (PartWriter).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `n` bytes or fails with the first error.
  virtual plinthor::Status write(const char* data, std::size_t n) = 0;
};

// An open file descriptor, owned by the caller. A write fails with "write
// <name>: <reason>", where an empty name stands for the descriptor's path,
// or, when the disk is full, with fs::WriteFailure's "not enough space at
// ..." text.
class FdSink final : public ByteSink {
 public:
  FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  plinthor::Status write(const char* data, std::size_t n) override;

 private:
  int fd_;
  std::string name_;
};

}  // namespace archive
