/*
 * Builds compressed streams and tar blocks in memory and returns them as byte strings, so a test
 * can join, cut or alter them. File entries followed by the end blocks form an archive, which can
 * then go through either compressor. One kind of header comes from the project's encoder; the
 * other is written field by field at fixed offsets.
 */
#include "support/compress.h"

#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "archive/tar_header.h"

namespace testsupport {

std::string gzipBytes(std::string_view data) {
  z_stream zs{};
  // Adding 16 to the window bits selects the gzip wrapper instead of the zlib one.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // Room for the worst case lets a single deflate call finish the stream.
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string zstdBytes(std::string_view data) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t n = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
  ZSTD_freeCCtx(c);
  if (ZSTD_isError(n)) throw std::runtime_error("ZSTD_compress2");
  out.resize(n);
  return out;
}

std::string rawHeader(const RawHeader& h) {
  std::string b(archive::kTarBlockSize, '\0');
  auto put = [&](std::size_t at, std::size_t len, std::string_view v) {
    std::memcpy(b.data() + at, v.data(), std::min(len, v.size()));
  };
  auto octal = [&](std::size_t at, std::size_t len, std::uint64_t v) {
    char buf[32];
    // 0644 in an 8-byte field becomes "0000644", and the zeroed block supplies the closing NUL.
    std::snprintf(buf, sizeof buf, "%0*llo", static_cast<int>(len - 1), static_cast<unsigned long long>(v));
    put(at, len - 1, buf);
  };
  put(0, 100, h.name);
  octal(100, 8, h.mode);
  octal(108, 8, 0);
  octal(116, 8, 0);
  octal(124, 12, h.size);
  if (h.base256) {
    std::memset(b.data() + 124, 0, 12);
    b[124] = static_cast<char>(0x80);
    // The low byte goes last: size 258 puts 1 in byte 134 and 2 in byte 135.
    for (int i = 0; i < 8; ++i) b[135 - i] = static_cast<char>(h.size >> (8 * i));
  }
  octal(136, 12, 0);
  b[156] = h.type;
  put(157, 100, h.linkName);
  put(257, 8, h.magic);
  put(345, 155, h.prefix);
  // The checksum counts its own field as eight spaces, so this must follow the writes to all other
  // fields.
  std::memset(b.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : b) sum += c;
  if (h.badChecksum) sum += 1;
  char cks[8];
  // The sum is at most about 512 * 255 = 130560, which fits six octal digits; the NUL takes the
  // seventh byte and a space stays in the eighth.
  std::snprintf(cks, sizeof cks, "%06o", sum);
  std::memcpy(b.data() + 148, cks, 7);
  return b;
}

std::string padded(std::string_view data) {
  return std::string(data) + std::string(archive::tarPadding(data.size()), '\0');
}

std::string tarFile(const std::string& name, std::string_view data, unsigned mode) {
  archive::TarEntry e;
  e.name = name;
  e.mode = mode;
  e.size = static_cast<std::int64_t>(data.size());
  return archive::encodeTarHeader(e) + padded(data);
}

std::string tarEnd() { return std::string(2 * archive::kTarBlockSize, '\0'); }

}  // namespace testsupport
