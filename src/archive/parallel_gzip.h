// A gzip writer that compresses on several threads: the input is cut into
// chunks of equal size, each chunk becomes one complete gzip member
// (libdeflate), and the members are written in input order. A gzip file of
// several members is one valid gzip stream for every conforming reader (GNU
// gzip and tar, zlib, Go's compress/gzip); the headers carry no name, a zero
// time and OS "unknown", like Go's gzip.Writer.
//
// Memory stays bounded: a fixed number of chunks is in flight, and the
// producer waits for the oldest one to be written before reusing its buffer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "archive/compress_sink.h"
#include "core/error.h"

namespace archive {

struct GzipOptions {
  int level = 6;                         // libdeflate level, 1..12
  std::size_t chunkSize = 1 << 20;       // input bytes per gzip member
  unsigned threads = 0;                  // compressing threads; 0: one per CPU
  unsigned chunksInFlight = 0;           // 0: twice the threads
  std::string outputName;                // for messages; default: the fd's path
};

class ParallelGzipWriter final : public CompressSink {
 public:
  // Writes to `fd`, which stays open and owned by the caller.
  ParallelGzipWriter(int fd, GzipOptions options = {});
  // Writes to `out`, which must outlive the writer.
  ParallelGzipWriter(ByteSink& out, GzipOptions options = {});
  ~ParallelGzipWriter() override;  // stops the threads; discards what finish() has not written
  ParallelGzipWriter(const ParallelGzipWriter&) = delete;
  ParallelGzipWriter& operator=(const ParallelGzipWriter&) = delete;

  // Free room of the chunk being filled, for reading input straight into it;
  // commit(n) then appends its first n bytes. The span is never empty.
  plinthor::Result<std::span<char>> room() override;
  plinthor::Status commit(std::size_t n) override;

  // Compresses what is left, writes every member in order, and returns the
  // first error of any write (e.g. "write out.tgz: no space left on device").
  // Nothing can be written after it; a second call returns the same status.
  plinthor::Status finish() override;

  // Input bytes taken and gzip bytes written so far.
  std::uint64_t bytesIn() const override { return bytesIn_; }
  std::uint64_t bytesOut() const override { return bytesOut_; }

 private:
  struct Chunk;
  void start();
  void worker();
  plinthor::Status submitCurrent();
  plinthor::Status drain(Chunk& c);
  plinthor::Status writeAll(const unsigned char* p, std::size_t n);

  std::unique_ptr<FdSink> ownOut_;  // when made for a descriptor
  ByteSink& out_;
  GzipOptions opt_;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  std::size_t current_ = 0;   // the chunk being filled
  std::mutex mu_;
  std::condition_variable work_, done_;
  std::deque<Chunk*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  bool anyMember_ = false;
  bool finished_ = false;
  plinthor::Status status_;
  std::uint64_t bytesIn_ = 0, bytesOut_ = 0;
};

}  // namespace archive
