/*
 * Turns a raw byte source into a decompressed one. openDecompressed reads up to four bytes to
 * choose a format, then hands those bytes to a GzipSource or ZstdSource, whose Input replays them
 * before reading more from raw. Both decoders loop until they have output, because a result of 0
 * means the end to their callers. Each also remembers whether it is inside a member or frame,
 * which is how a clean end is told from a cut one.
 */
#include "archive/decompress.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "core/syserr.h"

namespace archive {

plinthor::Result<std::uint64_t> ByteSource::skip(std::uint64_t n) {
  // For n of 100000 the buffer is 65536 bytes and the loop reads 65536, then at most 34464. With n
  // of 0 the buffer is empty and the loop never runs.
  std::vector<char> sink(static_cast<std::size_t>(std::min<std::uint64_t>(n, 64 * 1024)));
  std::uint64_t done = 0;
  while (done < n) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, sink.size()));
    auto got = read(sink.data(), step);
    if (!got) return plinthor::fail(got.error());
    if (*got == 0) break;
    done += *got;
  }
  return done;
}

plinthor::Result<std::uint64_t> FdSource::skip(std::uint64_t n) {
  struct stat st;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  // Pipes and other sources that cannot seek, and positions already past the end, fall back to
  // reading and dropping.
  if (at < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < at) return ByteSource::skip(n);
  // lseek would move past the end without complaint, so the step is capped at what is left: at
  // offset 900 of a 1000-byte file, a skip of 500 moves and returns 100.
  const std::uint64_t step = std::min<std::uint64_t>(n, static_cast<std::uint64_t>(st.st_size - at));
  if (::lseek(fd_, static_cast<off_t>(step), SEEK_CUR) < 0) return plinthor::fail(plinthor::pathError("seek", path_, errno));
  return step;
}

plinthor::Result<std::size_t> FdSource::read(char* buf, std::size_t cap) {
  for (;;) {
    const ssize_t n = ::read(fd_, buf, cap);
    if (n >= 0) return static_cast<std::size_t>(n);
    // A read interrupted by a signal before any data arrived is simply tried again.
    if (errno != EINTR) return plinthor::fail(plinthor::pathError("read", path_, errno));
  }
}

plinthor::Result<std::size_t> MemorySource::read(char* buf, std::size_t cap) {
  const std::size_t n = std::min(cap, rest_.size());
  std::memcpy(buf, rest_.data(), n);
  // Shrinking the view is the only record of position; once it is empty, n is 0 and signals the
  // end.
  rest_.remove_prefix(n);
  return n;
}

std::string_view compressionName(Compression c) { return c == Compression::gzip ? "gzip" : "zstd"; }

namespace {

// The compressed input: a buffer refilled from the raw source, which starts
// with the bytes already read to detect the format.
class Input {
 public:
  // The buffer is at least as large as the head, so the copy fits even when a tiny inputSize was
  // asked for.
  Input(ByteSource& raw, std::string_view head, std::size_t size) : raw_(raw), buf_(std::max(size, head.size())) {
    std::memcpy(buf_.data(), head.data(), head.size());
    end_ = head.size();
  }
  // Refills when everything was taken; false at the end of the raw bytes.
  plinthor::Result<bool> fill() {
    // Bytes not yet taken stay where they are; a refill overwrites the buffer, so it may happen
    // only when nothing is left.
    if (pos_ < end_) return true;
    if (eof_) return false;
    auto n = raw_.read(buf_.data(), buf_.size());
    if (!n) return plinthor::fail(n.error());
    pos_ = 0;
    end_ = *n;
    // Remembered so that raw is not read again after it has reported its end.
    if (*n == 0) eof_ = true;
    return *n > 0;
  }
  const char* data() const { return buf_.data() + pos_; }
  std::size_t size() const { return end_ - pos_; }
  void take(std::size_t n) { pos_ += n; }

 private:
  ByteSource& raw_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
};

plinthor::Error truncated(Compression c) {
  return plinthor::Error(std::string(compressionName(c)) + " stream ends unexpectedly");
}
plinthor::Error damaged(Compression c, std::string_view reason) {
  return plinthor::Error("damaged " + std::string(compressionName(c)) + " stream: " + std::string(reason));
}

class ZstdSource : public ByteSource {
 public:
  ZstdSource(ByteSource& raw, std::string_view head, const DecompressOptions& o)
      : in_(raw, head, o.inputSize), ctx_(ZSTD_createDCtx()) {
    // Must be set before decoding starts. A frame that needs a larger window then fails in
    // ZSTD_decompressStream instead of getting its memory.
    if (ctx_ != nullptr) ZSTD_DCtx_setParameter(ctx_, ZSTD_d_windowLogMax, o.zstdWindowLogMax);
  }
  ~ZstdSource() override { ZSTD_freeDCtx(ctx_); }
  ZstdSource(const ZstdSource&) = delete;
  ZstdSource& operator=(const ZstdSource&) = delete;

  plinthor::Result<std::size_t> read(char* buf, std::size_t cap) override {
    if (ctx_ == nullptr) return plinthor::fail(damaged(Compression::zstd, "out of memory"));
    ZSTD_outBuffer out{buf, cap, 0};
    // A call may use up input, such as a frame header, without producing a byte, and returning 0
    // then would look like the end.
    while (out.pos == 0) {
      auto more = in_.fill();
      if (!more) return plinthor::fail(more.error());
      // At the end of the input the stream must end with a whole frame; a
      // frame not yet complete may still hold output to flush.
      if (!*more && !inFrame_) return std::size_t{0};
      // At the end of raw this is an empty input, which lets the decoder flush output it still
      // holds.
      ZSTD_inBuffer in{in_.data(), in_.size(), 0};
      const std::size_t r = ZSTD_decompressStream(ctx_, &out, &in);
      in_.take(in.pos);
      if (ZSTD_isError(r)) return plinthor::fail(damaged(Compression::zstd, ZSTD_getErrorName(r)));
      // Zero means a frame was fully decoded and flushed. Any other value means more is expected,
      // so running out of input then is not a clean end.
      inFrame_ = r != 0;
      if (!*more && out.pos == 0) return plinthor::fail(truncated(Compression::zstd));
    }
    return out.pos;
  }

 private:
  Input in_;
  ZSTD_DCtx* ctx_;
  bool inFrame_ = true;  // a stream must hold at least one whole frame
};

class GzipSource : public ByteSource {
 public:
  GzipSource(ByteSource& raw, std::string_view head, const DecompressOptions& o) : in_(raw, head, o.inputSize) {
    // Null allocator fields make zlib use its own, and inflateInit2 reads them, so this must come
    // first.
    std::memset(&zs_, 0, sizeof zs_);
    ok_ = inflateInit2(&zs_, 16 + MAX_WBITS) == Z_OK;  // gzip wrapper only
  }
  ~GzipSource() override {
    if (ok_) inflateEnd(&zs_);
  }
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  plinthor::Result<std::size_t> read(char* buf, std::size_t cap) override {
    if (!ok_) return plinthor::fail(damaged(Compression::gzip, "out of memory"));
    // zlib counts in uInt, so a larger cap is cut down; the caller just gets a shorter read.
    const std::size_t want = std::min<std::size_t>(cap, UINT_MAX);
    zs_.next_out = reinterpret_cast<Bytef*>(buf);
    zs_.avail_out = static_cast<uInt>(want);
    for (;;) {
      auto more = in_.fill();
      if (!more) return plinthor::fail(more.error());
      if (!*more && !inMember_) return std::size_t{0};  // ends after a whole member
      if (!inMember_) {
        // Another member follows: a multi-member stream is one stream.
        inflateReset(&zs_);
        inMember_ = true;
      }
      zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in_.data()));
      zs_.avail_in = static_cast<uInt>(std::min<std::size_t>(in_.size(), UINT_MAX));
      const uInt before = zs_.avail_in;
      const int r = inflate(&zs_, Z_NO_FLUSH);
      // Takes only what inflate used: with 4096 bytes offered and 96 left over, 4000 are taken.
      // The rest may be the start of the next member.
      in_.take(before - zs_.avail_in);
      const std::size_t produced = want - zs_.avail_out;
      if (r == Z_STREAM_END) {
        // The last bytes of a member can arrive with this result; they are returned below, and the
        // next read decides between the end and another member.
        inMember_ = false;
      } else if (r == Z_BUF_ERROR) {
        // zlib reports this when it could make no progress, which is not fatal by itself. It means
        // a cut stream only when raw has ended and nothing was produced.
        if (!*more && produced == 0) return plinthor::fail(truncated(Compression::gzip));
      } else if (r != Z_OK) {
        return plinthor::fail(damaged(Compression::gzip, zs_.msg != nullptr ? zs_.msg : zError(r)));
      } else if (!*more && produced == 0) {
        return plinthor::fail(truncated(Compression::gzip));
      }
      // An empty member produces nothing, so the loop goes on to the next one instead of returning
      // 0.
      if (produced > 0) return produced;
    }
  }

 private:
  Input in_;
  z_stream zs_;
  bool ok_ = false;
  bool inMember_ = true;  // a stream must hold at least one whole member
};

}  // namespace

plinthor::Result<std::unique_ptr<ByteSource>> openDecompressed(ByteSource& raw, Compression* detected,
                                                               const DecompressOptions& options) {
  char head[4];
  std::size_t got = 0;
  // A source may return fewer bytes than asked for, so one read is not enough to judge the format.
  // Files under four bytes leave the loop with a short head.
  while (got < sizeof head) {
    auto n = raw.read(head + got, sizeof head - got);
    if (!n) return plinthor::fail(n.error());
    if (*n == 0) break;
    got += *n;
  }
  if (got == 0) return plinthor::fail("empty file");
  const std::string_view h(head, got);
  std::unique_ptr<ByteSource> src;
  Compression c;
  // Two bytes are enough here, so a gzip file cut to three bytes is reported as ending
  // unexpectedly rather than as an unknown format.
  if (h.size() >= 2 && static_cast<unsigned char>(h[0]) == 0x1f && static_cast<unsigned char>(h[1]) == 0x8b) {
    c = Compression::gzip;
    // The head has already left raw and cannot be read again, so it is passed along. It points
    // into a local array, which Input copies while being constructed.
    src = std::make_unique<GzipSource>(raw, h, options);
  } else if (h == std::string_view("\x28\xb5\x2f\xfd", 4)) {
    c = Compression::zstd;
    src = std::make_unique<ZstdSource>(raw, h, options);
  } else {
    return plinthor::fail("not a gzip or zstd stream");
  }
  if (detected != nullptr) *detected = c;
  return src;
}

}  // namespace archive
