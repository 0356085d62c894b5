#include "archive/part_writer.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "archive/part_names.h"
#include "core/sha256.h"
#include "fs/path.h"

namespace archive {

// The digests of the parts and of the whole stream, made on two threads of
// their own from copies of the bytes, so that hashing twice does not slow
// the stream down. A ring of buffers bounds the memory; the writer waits
// when both hashers are that far behind.
class PartWriter::Hashing {
 public:
  Hashing() : ring_(kSlots) {
    for (auto& s : ring_) s.bytes.reset(new char[kSlotSize]);
    whole_ = std::thread([this] { run(0); });
    parts_ = std::thread([this] { run(1); });
  }
  ~Hashing() { stop(); }

  void add(const char* data, std::size_t n) {
    while (n > 0) {
      Slot& s = fillable();
      const std::size_t take = std::min(n, kSlotSize - s.size);
      std::memcpy(s.bytes.get() + s.size, data, take);
      s.size += take;
      data += take;
      n -= take;
      if (s.size == kSlotSize) publish(false);
    }
  }
  // The part hashed so far is complete.
  void endPart() {
    fillable();
    publish(true);
  }
  // Waits for the hashers: the digest of every ended part, and of the whole.
  std::pair<std::vector<std::string>, std::string> finish() {
    if (filling_ && ring_[produced_ % kSlots].size > 0) publish(false);
    stop();
    return {std::move(partSums_), wholeSum_};
  }

 private:
  static constexpr std::size_t kSlots = 8;
  static constexpr std::size_t kSlotSize = 4 << 20;
  struct Slot {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool endsPart = false;
  };

  // The slot being filled, once both hashers are done with its last use.
  Slot& fillable() {
    if (!filling_) {
      std::unique_lock lock(mu_);
      changed_.wait(lock, [&] { return produced_ - std::min(consumed_[0], consumed_[1]) < kSlots; });
      Slot& s = ring_[produced_ % kSlots];
      s.size = 0;
      s.endsPart = false;
      filling_ = true;
    }
    return ring_[produced_ % kSlots];
  }
  void publish(bool endsPart) {
    {
      std::lock_guard lock(mu_);
      ring_[produced_ % kSlots].endsPart = endsPart;
      ++produced_;
      filling_ = false;
    }
    changed_.notify_all();
  }
  void stop() {
    {
      std::lock_guard lock(mu_);
      if (closing_) return;
      closing_ = true;
    }
    changed_.notify_all();
    whole_.join();
    parts_.join();
  }
  // Hasher 0 makes the whole stream's digest, hasher 1 each part's.
  void run(int which) {
    plinthor::Sha256Hasher hash;
    for (;;) {
      Slot* s;
      {
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return closing_ || consumed_[which] < produced_; });
        if (consumed_[which] == produced_) break;
        s = &ring_[consumed_[which] % kSlots];
      }
      hash.update(s->bytes.get(), s->size);
      if (which == 1 && s->endsPart) partSums_.push_back(hash.hexDigest());
      {
        std::lock_guard lock(mu_);
        ++consumed_[which];
      }
      changed_.notify_all();
    }
    if (which == 0) wholeSum_ = hash.hexDigest();
  }

  std::vector<Slot> ring_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::uint64_t produced_ = 0;
  std::uint64_t consumed_[2] = {0, 0};
  bool filling_ = false;  // the slot at produced_ takes bytes
  bool closing_ = false;
  std::vector<std::string> partSums_;  // by the parts hasher only, read after it ended
  std::string wholeSum_;
  std::thread whole_, parts_;
};

PartWriter::PartWriter(PartWriterOptions options)
    : opt_(std::move(options)), hashing_(std::make_unique<Hashing>()) {
  if (opt_.partSize == 0) status_ = plinthor::fail("a part size must be more than 0 bytes");
}

PartWriter::~PartWriter() = default;

plinthor::Status PartWriter::startPart(std::uint64_t pending) {
  const unsigned number = static_cast<unsigned>(parts_.size()) + 1;
  if (number > kMaxParts) {
    return plinthor::fail(tooManyPartsText(opt_.partSize));
  }
  if (opt_.beforePart) {
    if (auto st = opt_.beforePart(number, written_, pending); !st) return st;
  }
  const std::string path = fs::Join({opt_.dir, partName(opt_.wholeName, number)});
  auto file = fs::AtomicFile::Create(path, {opt_.mode, false, path + ".tmp"});
  if (!file) return plinthor::fail(file.error());
  parts_.push_back(std::move(*file));
  inPart_ = 0;
  open_ = true;
  return plinthor::ok();
}

plinthor::Status PartWriter::endPart() {
  open_ = false;
  hashing_->endPart();
  return parts_.back().Close();
}

plinthor::Status PartWriter::write(const char* data, std::size_t n) {
  while (status_ && n > 0) {
    if (!open_) status_ = startPart(n);
    if (!status_) break;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, opt_.partSize - inPart_));
    status_ = parts_.back().Write(std::string_view(data, take));
    if (!status_) break;
    hashing_->add(data, take);
    inPart_ += take;
    written_ += take;
    data += take;
    n -= take;
    // A full part is closed at once, so only one descriptor is ever open;
    // the next one starts with the next byte.
    if (inPart_ == opt_.partSize) status_ = endPart();
  }
  if (!status_) parts_.clear();  // removes the temporary files
  return status_;
}

plinthor::Status PartWriter::commit() {
  if (status_ && parts_.empty()) status_ = startPart(0);
  if (status_ && open_) status_ = endPart();
  const auto [partSums, wholeSum] = hashing_->finish();
  std::vector<SumLine> lines;
  for (std::size_t i = 0; i < partSums.size(); ++i) {
    lines.push_back({partSums[i], partName(opt_.wholeName, static_cast<unsigned>(i + 1))});
  }
  lines.push_back({wholeSum, opt_.wholeName});
  std::optional<fs::AtomicFile> sums;
  if (status_) {
    auto file = fs::AtomicFile::Create(sumsPath(), {opt_.mode, false, sumsPath() + ".tmp"});
    if (!file) status_ = plinthor::fail(file.error());
    if (file) sums.emplace(std::move(*file));
  }
  if (status_) status_ = sums->Write(formatSums(lines));
  if (status_) status_ = sums->Close();
  std::size_t renamed = 0;
  for (auto& part : parts_) {
    if (status_) status_ = part.Commit();
    if (status_) ++renamed;
  }
  if (status_) status_ = sums->Commit();
  if (!status_) {
    // A part that already took its name goes too: the set is whole or absent.
    for (std::size_t i = 0; i < renamed; ++i) ::unlink(parts_[i].path().c_str());
    parts_.clear();
  }
  return status_;
}

std::vector<std::string> PartWriter::partPaths() const {
  std::vector<std::string> paths;
  for (const auto& part : parts_) paths.push_back(part.path());
  return paths;
}

std::string PartWriter::sumsPath() const { return fs::Join({opt_.dir, sumsName(opt_.wholeName)}); }

}  // namespace archive
