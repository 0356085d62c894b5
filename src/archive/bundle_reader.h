// One streaming pass over a compressed image bundle (a flat tar, gzip or
// zstd): every entry is checked by the strict tar reader, hashed with
// SHA-256 as it passes, and handed to a sink; the index (the entry named
// "index.yaml") is kept so the caller can check the digests against it.
// The pass reads the compressed stream to its very end, so a bundle counts
// as read only when the stream is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/decompress.h"
#include "archive/tar_reader.h"
#include "core/error.h"

namespace archive {

// Receives the files of a bundle in archive order.
class BundleSink {
 public:
  virtual ~BundleSink() = default;
  virtual plinthor::Status begin(const TarFileEntry& entry) = 0;
  virtual plinthor::Status data(const char* bytes, std::size_t n) = 0;
  // The entry's data is complete; `sha256` is its digest.
  virtual plinthor::Status end(const std::string& sha256) = 0;
};

struct BundleFile {
  TarFileEntry entry;
  std::string sha256;
};

struct BundleContents {
  Compression compression = Compression::gzip;
  std::vector<BundleFile> files;     // in archive order
  std::optional<std::string> index;  // the bytes of index.yaml, when present
  std::map<std::string, std::string> kept;  // the bytes of BundleReadOptions::keep's files present
};

struct BundleReadOptions {
  DecompressOptions decompress;
  // Decompress on a second thread while this one hashes and hands bytes to
  // the sink (see ReadAheadSource).
  bool readAhead = true;
  // Decompressed bytes handled at a time.
  std::size_t bufferSize = 1 << 20;
  // Small files whose bytes are kept as well (each up to kMaxIndexSize).
  std::vector<std::string> keep;
};

// Largest index.yaml kept in memory.
inline constexpr std::size_t kMaxIndexSize = 64 << 20;

// Reads the bundle from `raw` (its compressed bytes) to the end. Fails with
// the first error of the decompressor, the tar reader or the sink, with
// "entry [NAME] appears twice", "NAME is larger than 64 MiB" (the index or a
// kept file), or
// "data after the end of the archive is not zero" when non-zero bytes follow
// the end-of-archive block inside the compressed stream.
plinthor::Result<BundleContents> readBundle(ByteSource& raw, BundleSink* sink,
                                            const BundleReadOptions& options = {});

}  // namespace archive
