// A source that reads its inner source ahead on a thread of its own, so that
// producing bytes (decompressing) and using them (hashing, writing) run at
// the same time. Memory stays bounded: a few fixed buffers circulate.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "archive/decompress.h"

namespace archive {

class ReadAheadSource : public ByteSource {
 public:
  // Reads `inner` (which must outlive this) from the start. Everything the
  // inner source does, including any callbacks it makes, happens on the
  // read-ahead thread.
  explicit ReadAheadSource(ByteSource& inner, std::size_t bufferSize = 1 << 20, std::size_t buffers = 4);
  // Stops the thread after the read it is in.
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  // The inner source's bytes in order, then its end or its error.
  plinthor::Result<std::size_t> read(char* buf, std::size_t cap) override;

 private:
  struct Buffer {
    std::vector<char> bytes;
    std::size_t size = 0;
  };
  void run();

  ByteSource& inner_;
  std::vector<Buffer> buffers_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Buffer*> free_, ready_;
  bool stop_ = false;
  bool ended_ = false;                   // the inner source is exhausted
  std::optional<plinthor::Error> error_;  // its error, after the bytes before it
  Buffer* current_ = nullptr;            // being handed out
  std::size_t pos_ = 0;
  std::thread thread_;
};

}  // namespace archive
