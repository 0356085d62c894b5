/*
 * Input is gathered in a ring of buffers on the calling thread, compressed on worker threads and
 * written out by the calling thread again. commit() grows the chunk at current_; once full it goes
 * through queue_ to a worker, which builds a gzip member and marks it Done. Before the next chunk
 * in the ring is refilled, its old member is drained, and as that is the oldest one, output keeps
 * input order. mu_ covers the hand-over between threads, while status_, current_ and the byte
 * counts belong to the calling thread. The first error stays in status_ and stops further output.
 */
#include "archive/parallel_gzip.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>


namespace archive {

namespace {

// Member header: magic, deflate, no flags, zero time, no extra flags, OS unknown.
constexpr unsigned char kGzipHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
// CRC-32 of the input, then its length modulo 2^32, four bytes each.
constexpr std::size_t kTrailerSize = 8;

// Least significant byte first, as gzip stores its trailer: 0x12345678 becomes 78 56 34 12.
void putLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

// The state goes from Free to Queued to Done and back to Free. A worker makes only the step to
// Done; until then a queued chunk's buffers are the worker's to use.
struct ParallelGzipWriter::Chunk {
  enum class State { Free, Queued, Done };
  std::unique_ptr<char[]> in;
  std::size_t inLen = 0;
  std::unique_ptr<unsigned char[]> out;
  std::size_t outCap = 0;
  std::size_t outLen = 0;
  State state = State::Free;
};

// ownOut_ must be declared before opt_: it reads options.outputName, which the move into opt_ then
// takes away.
ParallelGzipWriter::ParallelGzipWriter(int fd, GzipOptions options)
    : ownOut_(std::make_unique<FdSink>(fd, options.outputName)), out_(*ownOut_), opt_(std::move(options)) {
  start();
}

ParallelGzipWriter::ParallelGzipWriter(ByteSink& out, GzipOptions options) : out_(out), opt_(std::move(options)) {
  start();
}

void ParallelGzipWriter::start() {
  opt_.level = std::clamp(opt_.level, 1, 12);
  opt_.chunkSize = std::max<std::size_t>(opt_.chunkSize, 4096);
  if (opt_.threads == 0) opt_.threads = std::max(1u, std::thread::hardware_concurrency());
  if (opt_.chunksInFlight == 0) opt_.chunksInFlight = 2 * opt_.threads;
  // One chunk is being filled while the others compress or wait to be written.
  opt_.chunksInFlight = std::max(opt_.chunksInFlight, 2u);

  std::unique_ptr<libdeflate_compressor, CompressorDeleter> probe(libdeflate_alloc_compressor(opt_.level));
  // Without a compressor (out of memory) the workers report the failure; the
  // stored-block worst case then stands in for the bound.
  std::size_t deflateBound = probe ? libdeflate_deflate_compress_bound(probe.get(), opt_.chunkSize)
                                   : opt_.chunkSize + 5 * (opt_.chunkSize / 65535 + 1);
  // For a 1 MiB chunk the fallback gives 1048576 + 5 * 17 = 1048661 bytes, and header and trailer
  // bring the buffer to 1048679.
  std::size_t bound = sizeof kGzipHeader + kTrailerSize + deflateBound;
  for (unsigned i = 0; i < opt_.chunksInFlight; ++i) {
    auto c = std::make_unique<Chunk>();
    c->in.reset(new char[opt_.chunkSize]);
    c->out.reset(new unsigned char[bound]);
    c->outCap = bound;
    chunks_.push_back(std::move(c));
  }
  for (unsigned i = 0; i < opt_.threads; ++i) threads_.emplace_back([this] { worker(); });
}

ParallelGzipWriter::~ParallelGzipWriter() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    // Unstarted chunks are dropped, so idle workers find the queue empty and return; a worker in
    // the middle of a chunk finishes it before join() succeeds.
    queue_.clear();
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
}

void ParallelGzipWriter::worker() {
  // One compressor per thread, because libdeflate does not allow concurrent use of the same one.
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> comp(libdeflate_alloc_compressor(opt_.level));
  for (;;) {
    Chunk* c;
    {
      std::unique_lock lock(mu_);
      work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      c = queue_.front();
      queue_.pop_front();
    }
    unsigned char* out = c->out.get();
    std::memcpy(out, kGzipHeader, sizeof kGzipHeader);
    std::size_t body = 0;
    if (comp) {
      body = libdeflate_deflate_compress(comp.get(), c->in.get(), c->inLen, out + sizeof kGzipHeader,
                                         c->outCap - sizeof kGzipHeader - kTrailerSize);
    }
    // The bound makes a zero result impossible unless allocation failed.
    std::size_t len = 0;
    if (body != 0) {
      len = sizeof kGzipHeader + body;
      putLe32(out + len, libdeflate_crc32(0, c->in.get(), c->inLen));
      putLe32(out + len + 4, static_cast<std::uint32_t>(c->inLen));
      len += kTrailerSize;
    }
    {
      std::lock_guard lock(mu_);
      c->outLen = len;
      // Done is set even when the length is 0; otherwise drain() would wait forever instead of
      // reporting the failure.
      c->state = Chunk::State::Done;
    }
    done_.notify_all();
  }
}

plinthor::Status ParallelGzipWriter::writeAll(const unsigned char* p, std::size_t n) {
  auto st = out_.write(reinterpret_cast<const char*>(p), n);
  if (st) bytesOut_ += n;
  return st;
}

// Waits for the worker even after an earlier error, since the buffers may not be reused before it
// is done with them; only the write is skipped then.
plinthor::Status ParallelGzipWriter::drain(Chunk& c) {
  {
    std::unique_lock lock(mu_);
    done_.wait(lock, [&] { return c.state == Chunk::State::Done; });
  }
  if (status_ && c.outLen == 0) status_ = plinthor::fail("gzip: cannot allocate a compressor");
  if (status_) status_ = writeAll(c.out.get(), c.outLen);
  c.state = Chunk::State::Free;
  c.inLen = 0;
  return status_;
}

plinthor::Status ParallelGzipWriter::submitCurrent() {
  Chunk& c = *chunks_[current_];
  {
    std::lock_guard lock(mu_);
    c.state = Chunk::State::Queued;
    queue_.push_back(&c);
  }
  work_.notify_one();
  anyMember_ = true;
  current_ = (current_ + 1) % chunks_.size();
  Chunk& next = *chunks_[current_];
  if (next.state != Chunk::State::Free) return drain(next);
  return status_;
}

plinthor::Result<std::span<char>> ParallelGzipWriter::room() {
  if (finished_) return plinthor::fail("gzip: write after finish");
  if (!status_) return plinthor::fail(status_.error());
  Chunk& c = *chunks_[current_];
  return std::span<char>(c.in.get() + c.inLen, opt_.chunkSize - c.inLen);
}

plinthor::Status ParallelGzipWriter::commit(std::size_t n) {
  Chunk& c = *chunks_[current_];
  c.inLen += n;
  bytesIn_ += n;
  if (c.inLen == opt_.chunkSize) return submitCurrent();
  return plinthor::ok();
}

plinthor::Status ParallelGzipWriter::finish() {
  if (finished_) return status_;
  finished_ = true;
  // An empty input still makes one (empty) member, as every gzip writer does.
  if (chunks_[current_]->inLen > 0 || !anyMember_) (void)submitCurrent();
  // From current_ onwards the ring runs from the oldest chunk to the newest, so the remaining
  // members leave in input order.
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    Chunk& c = *chunks_[(current_ + i) % chunks_.size()];
    if (c.state != Chunk::State::Free) (void)drain(c);
  }
  return status_;
}

}  // namespace archive
