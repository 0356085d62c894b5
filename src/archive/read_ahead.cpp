/*
 * Runs the inner source on a background thread and hands its bytes to the consumer through a fixed
 * set of buffers. run() takes a buffer from free_, fills it and queues it in ready_; read() copies
 * from it, possibly over several calls, and gives it back once it is used up. One condition
 * variable signals both directions.
 */
#include "archive/read_ahead.h"

#include <cstring>

namespace archive {

ReadAheadSource::ReadAheadSource(ByteSource& inner, std::size_t bufferSize, std::size_t buffers)
    : inner_(inner), buffers_(buffers) {
  for (auto& b : buffers_) {
    b.bytes.resize(bufferSize);
    free_.push_back(&b);
  }
  thread_ = std::thread([this] { run(); });
}

ReadAheadSource::~ReadAheadSource() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAheadSource::run() {
  for (;;) {
    Buffer* b;
    {
      std::unique_lock lock(mu_);
      changed_.wait(lock, [&] { return stop_ || !free_.empty(); });
      if (stop_) return;
      b = free_.front();
      free_.pop_front();
    }
    // Fill the buffer whole, so the consumer gets large pieces.
    b->size = 0;
    std::optional<plinthor::Error> err;
    bool end = false;
    while (b->size < b->bytes.size()) {
      auto n = inner_.read(b->bytes.data() + b->size, b->bytes.size() - b->size);
      if (!n) {
        err = n.error();
        break;
      }
      if (*n == 0) {
        end = true;
        break;
      }
      b->size += *n;
    }
    {
      std::lock_guard lock(mu_);
      // An empty buffer is not queued, because read() would then return 0 and the consumer would
      // take that for the end.
      if (b->size > 0) {
        ready_.push_back(b);
      } else {
        free_.push_back(b);
      }
      if (err) error_ = std::move(err);
      if (end) ended_ = true;
    }
    changed_.notify_all();
    if (err || end) return;
  }
}

plinthor::Result<std::size_t> ReadAheadSource::read(char* buf, std::size_t cap) {
  if (current_ == nullptr) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return !ready_.empty() || ended_ || error_; });
    // Queued buffers come before the error or the end, so bytes read ahead of a failure still
    // reach the consumer.
    if (ready_.empty()) {
      if (error_) return plinthor::fail(*error_);
      return std::size_t{0};
    }
    current_ = ready_.front();
    ready_.pop_front();
    pos_ = 0;
  }
  const std::size_t n = std::min(cap, current_->size - pos_);
  std::memcpy(buf, current_->bytes.data() + pos_, n);
  pos_ += n;
  if (pos_ == current_->size) {
    {
      std::lock_guard lock(mu_);
      free_.push_back(current_);
    }
    current_ = nullptr;
    changed_.notify_all();
  }
  return n;
}

}  // namespace archive
