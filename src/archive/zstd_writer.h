// A zstd writer for large archives whose files repeat each other's content
// (image tars that each hold the same base layers): long-distance matching
// over a window as large as the whole input (up to 1 GiB), so a block seen
// once is stored about once, compressed by libzstd's worker threads on all
// CPUs where the library has them (a libzstd built without threads, such as
// Debian's static one, compresses on the calling thread). The frame carries a
// content checksum. Input is read straight into a large buffer (room/commit)
// that is handed to libzstd in one call.
//
// Readers need a window of the same size: `zstd -d --long=31` reads every
// stream this writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "archive/compress_sink.h"
#include "core/error.h"

namespace archive {

struct ZstdOptions {
  int level = 3;
  // Expected input size; the window is the smallest power of two that holds
  // it, between 1 MiB and 1 GiB. 0: unknown, the largest window.
  std::uint64_t sizeHint = 0;
  unsigned threads = 0;                 // libzstd workers wanted; 0: one per CPU
  std::size_t bufferSize = 16 << 20;    // input bytes handed over per call
  std::string outputName;               // for messages; default: the fd's path
};

// The window (log2 of its size in bytes) for an input of `size` bytes.
int zstdWindowLog(std::uint64_t size);

class ZstdWriter final : public CompressSink {
 public:
  // Writes to `out`, which must outlive the writer. A failure to set
  // libzstd up is returned by every later call.
  ZstdWriter(ByteSink& out, ZstdOptions options = {});
  ~ZstdWriter() override;
  ZstdWriter(const ZstdWriter&) = delete;
  ZstdWriter& operator=(const ZstdWriter&) = delete;

  plinthor::Result<std::span<char>> room() override;
  plinthor::Status commit(std::size_t n) override;
  plinthor::Status finish() override;

  std::uint64_t bytesIn() const override { return bytesIn_; }
  std::uint64_t bytesOut() const override { return bytesOut_; }
  int windowLog() const { return windowLog_; }
  // libzstd worker threads in use; 0 when compressing on the calling thread.
  int workers() const { return workers_; }

 private:
  struct Ctx;
  plinthor::Status compress(bool end);

  ByteSink& out_;
  ZstdOptions opt_;
  int windowLog_;
  int workers_ = 0;
  std::unique_ptr<Ctx> ctx_;
  std::unique_ptr<char[]> in_;
  std::size_t inLen_ = 0;
  std::unique_ptr<char[]> outBuf_;
  std::size_t outCap_ = 0;
  bool finished_ = false;
  plinthor::Status status_;
  std::uint64_t bytesIn_ = 0, bytesOut_ = 0;
};

}  // namespace archive
