// The bundle reader on untrusted bytes. The first byte picks the route:
// 0 reads the rest as a compressed bundle as it is (gzip, zstd or neither);
// 1 and 2 compress the rest with gzip or zstd first, so mutations reach the
// tar entry checks behind either decompressor. Whatever is accepted must be
// flat regular files whose data length matches their header, with the
// digest of that data; an index, when present, is decoded.
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/bundle_index.h"
#include "archive/bundle_reader.h"
#include "core/sha256.h"

namespace {

class CheckingSink : public archive::BundleSink {
 public:
  plinthor::Status begin(const archive::TarFileEntry& e) override {
    if (!archive::flatNameProblem(e.name).empty() || (e.mode & ~07777u) != 0) std::abort();
    size_ = e.size;
    got_ = 0;
    return plinthor::ok();
  }
  plinthor::Status data(const char* bytes, std::size_t n) override {
    got_ += n;
    hash_.update(bytes, n);
    return plinthor::ok();
  }
  plinthor::Status end(const std::string& sha256) override {
    if (got_ != size_ || hash_.hexDigest() != sha256) std::abort();
    return plinthor::ok();
  }

 private:
  std::uint64_t size_ = 0, got_ = 0;
  plinthor::Sha256Hasher hash_;
};

// The compressors are made once and reset for every input.
std::string gzipped(std::string_view in) {
  static z_stream zs = [] {
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    return z;
  }();
  deflateReset(&zs);
  std::string out(deflateBound(&zs, static_cast<uLong>(in.size())) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(out.size() - zs.avail_out);
  return out;
}

std::string zstded(std::string_view in) {
  static ZSTD_CCtx* ctx = ZSTD_createCCtx();
  std::string out(ZSTD_compressBound(in.size()), '\0');
  const std::size_t n = ZSTD_compressCCtx(ctx, out.data(), out.size(), in.data(), in.size(), 1);
  if (ZSTD_isError(n)) std::abort();
  out.resize(n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string input;
  switch (data[0] % 3) {
    case 0: input = std::string(rest); break;
    case 1: input = gzipped(rest); break;
    default: input = zstded(rest); break;
  }
  archive::MemorySource raw(input);
  CheckingSink sink;
  // A small window keeps hostile frame headers from asking for gigabytes;
  // small buffers keep each run cheap.
  const archive::BundleReadOptions options{
      .decompress = {.zstdWindowLogMax = 24, .inputSize = 4096}, .readAhead = false, .bufferSize = 4096};
  auto contents = archive::readBundle(raw, &sink, options);
  if (!contents) {
    if (contents.error().message().empty()) std::abort();
    return 0;
  }
  if (contents->index) (void)archive::parseBundleIndex(*contents->index);
  return 0;
}
