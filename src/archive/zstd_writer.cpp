/*
 * Collects input in one large buffer and runs it through a libzstd streaming context, passing the
 * output on to out_. A caller asks room() for free space, fills it and tells commit() how much,
 * which compresses once the buffer is full; finish() compresses the rest and closes the frame. The
 * first error stays in status_ and keeps room() and finish() from using the context again.
 */
#include "archive/zstd_writer.h"

#include <zstd.h>

#include <algorithm>
#include <thread>

namespace archive {

namespace {

constexpr int kMinWindowLog = 20;
constexpr int kMaxWindowLog = 30;

plinthor::Error zstdError(const char* what, std::size_t code) {
  return plinthor::Error(std::string("zstd: ") + what + ": " + ZSTD_getErrorName(code));
}

}  // namespace

struct ZstdWriter::Ctx {
  ZSTD_CCtx* cctx = nullptr;
  ~Ctx() { ZSTD_freeCCtx(cctx); }
};

int zstdWindowLog(std::uint64_t size) {
  if (size == 0) return kMaxWindowLog;
  // Rises until 2^log covers size: 1048576 gives 20, 1048577 gives 21, and sizes above 1 GiB stop
  // at 30.
  int log = kMinWindowLog;
  while (log < kMaxWindowLog && (std::uint64_t{1} << log) < size) ++log;
  return log;
}

ZstdWriter::ZstdWriter(ByteSink& out, ZstdOptions options)
    : out_(out), opt_(std::move(options)), windowLog_(zstdWindowLog(opt_.sizeHint)), ctx_(std::make_unique<Ctx>()) {
  // With an empty buffer room() would have no space to give, and a read of zero bytes looks like
  // end of file to TgzWriter::copyData.
  opt_.bufferSize = std::max<std::size_t>(opt_.bufferSize, 4096);
  // hardware_concurrency() may return 0 when the count is unknown.
  if (opt_.threads == 0) opt_.threads = std::max(1u, std::thread::hardware_concurrency());
  in_.reset(new char[opt_.bufferSize]);
  outCap_ = std::max<std::size_t>(ZSTD_CStreamOutSize(), 4 << 20);
  outBuf_.reset(new char[outCap_]);
  ctx_->cctx = ZSTD_createCCtx();
  if (ctx_->cctx == nullptr) {
    status_ = plinthor::fail("zstd: cannot allocate a compression context");
    return;
  }
  // A libzstd built without thread support (Debian's static one) offers no
  // workers; it then compresses on the calling thread.
  const ZSTD_bounds workers = ZSTD_cParam_getBounds(ZSTD_c_nbWorkers);
  workers_ = ZSTD_isError(workers.error) ? 0 : std::min(static_cast<int>(opt_.threads), workers.upperBound);
  if (workers_ == 1) workers_ = 0;  // one worker only adds a hand-over
  const std::pair<ZSTD_cParameter, int> params[] = {
      {ZSTD_c_compressionLevel, opt_.level},
      {ZSTD_c_windowLog, windowLog_},
      {ZSTD_c_enableLongDistanceMatching, 1},
      {ZSTD_c_checksumFlag, 1},
      {ZSTD_c_nbWorkers, workers_},
  };
  for (const auto& [param, value] : params) {
    const std::size_t r = ZSTD_CCtx_setParameter(ctx_->cctx, param, value);
    if (ZSTD_isError(r)) {
      status_ = plinthor::fail(zstdError("setting a compression parameter", r));
      return;
    }
  }
}

// Defined here, where Ctx is complete, as unique_ptr needs that to delete it. Buffered input is
// dropped unless finish() ran.
ZstdWriter::~ZstdWriter() = default;

plinthor::Status ZstdWriter::compress(bool end) {
  ZSTD_inBuffer in{in_.get(), inLen_, 0};
  const ZSTD_EndDirective mode = end ? ZSTD_e_end : ZSTD_e_continue;
  for (;;) {
    // A new descriptor on each pass reuses outBuf_ from its start, while in keeps its position
    // between passes.
    ZSTD_outBuffer out{outBuf_.get(), outCap_, 0};
    const std::size_t left = ZSTD_compressStream2(ctx_->cctx, &out, &in, mode);
    if (ZSTD_isError(left)) return status_ = plinthor::fail(zstdError("compressing", left));
    if (out.pos > 0) {
      if (auto st = out_.write(outBuf_.get(), out.pos); !st) return status_ = st;
      bytesOut_ += out.pos;
    }
    // Done once the input is taken (and, at the end, the frame is flushed).
    if (end ? left == 0 : in.pos == in.size) break;
  }
  inLen_ = 0;
  return status_;
}

plinthor::Result<std::span<char>> ZstdWriter::room() {
  if (finished_) return plinthor::fail("zstd: write after finish");
  if (!status_) return plinthor::fail(status_.error());
  return std::span<char>(in_.get() + inLen_, opt_.bufferSize - inLen_);
}

plinthor::Status ZstdWriter::commit(std::size_t n) {
  // n must not exceed the span that room() returned; the buffer is emptied when it is exactly
  // full.
  inLen_ += n;
  bytesIn_ += n;
  if (inLen_ == opt_.bufferSize) return compress(false);
  return plinthor::ok();
}

plinthor::Status ZstdWriter::finish() {
  if (finished_) return status_;
  // Set before the error check, so a repeated call returns the stored result and cannot start a
  // second frame.
  finished_ = true;
  if (!status_) return status_;
  return compress(true);
}

}  // namespace archive
