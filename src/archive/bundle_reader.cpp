/*
 * Drives a tar reader over the decompressed stream and feeds each entry to the hasher and to the
 * sink, if there is one. An entry goes through begin, its data blocks and end, and only then is
 * its record stored. The first error returns at once, so a sink may have seen begin and some data
 * without a matching end. Once the tar reader reports no more entries, the same stream is read
 * directly to its end.
 */
#include "archive/bundle_reader.h"

#include <algorithm>
#include <memory>
#include <set>

#include "archive/bundle_index.h"
#include "archive/read_ahead.h"
#include "core/sha256.h"

namespace archive {

plinthor::Result<BundleContents> readBundle(ByteSource& raw, BundleSink* sink, const BundleReadOptions& options) {
  BundleContents contents;
  auto decompressed = openDecompressed(raw, &contents.compression, options.decompress);
  if (!decompressed) return plinthor::fail(decompressed.error());
  std::unique_ptr<ByteSource> ahead;
  // Declared after `decompressed`, so it is destroyed before the source it reads from.
  if (options.readAhead) ahead = std::make_unique<ReadAheadSource>(**decompressed, 4 << 20, 8);
  ByteSource& stream = ahead ? *ahead : **decompressed;
  TarReader tar(stream);
  // A size of 0 would break read's rule that cap is above zero.
  const std::size_t chunk = std::max<std::size_t>(options.bufferSize, 1);
  std::unique_ptr<char[]> buf(new char[chunk]);
  std::set<std::string> seen;
  for (;;) {
    auto entry = tar.next();
    if (!entry) return plinthor::fail(entry.error());
    if (!*entry) break;
    const TarFileEntry& e = **entry;
    // Refused before the sink hears of it; otherwise a second kept file or index would replace the
    // first.
    if (!seen.insert(e.name).second) return plinthor::fail("entry [" + e.name + "] appears twice");
    const bool isIndex = e.name == kIndexName;
    const bool keep = isIndex || std::find(options.keep.begin(), options.keep.end(), e.name) != options.keep.end();
    // Tested on the header's size, before any data is collected in memory.
    if (keep && e.size > kMaxIndexSize) return plinthor::fail(e.name + " is larger than 64 MiB");
    if (sink != nullptr) {
      if (auto st = sink->begin(e); !st) return plinthor::fail(st.error());
    }
    std::string index;  // or the kept file's bytes
    plinthor::Sha256Hasher hash;
    for (;;) {
      auto n = tar.read(buf.get(), chunk);
      if (!n) return plinthor::fail("entry [" + e.name + "]", n.error());
      if (*n == 0) break;
      hash.update(buf.get(), *n);
      if (keep) index.append(buf.get(), *n);
      if (sink != nullptr) {
        if (auto st = sink->data(buf.get(), *n); !st) return plinthor::fail(st.error());
      }
    }
    BundleFile file{e, hash.hexDigest()};
    if (sink != nullptr) {
      if (auto st = sink->end(file.sha256); !st) return plinthor::fail(st.error());
    }
    if (isIndex) {
      contents.index = std::move(index);
    } else if (keep) {
      contents.kept[e.name] = std::move(index);
    }
    contents.files.push_back(std::move(file));
  }
  // The rest of the stream: padding of the last record, then the trailer
  // that proves the stream whole.
  for (;;) {
    // The decompressor reports a cut or damaged tail only when it is read that far.
    auto n = stream.read(buf.get(), chunk);
    if (!n) return plinthor::fail(n.error());
    if (*n == 0) break;
    if (!std::all_of(buf.get(), buf.get() + *n, [](char c) { return c == 0; })) {
      return plinthor::fail("data after the end of the archive is not zero");
    }
  }
  return contents;
}

}  // namespace archive
