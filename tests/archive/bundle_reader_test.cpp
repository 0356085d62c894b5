// Reading compressed bundles: both formats told apart by content, streams of
// several gzip members or zstd frames, damage and truncation anywhere, and
// the index checks.
#include <gtest/gtest.h>

#include "archive/bundle_index.h"
#include "archive/bundle_reader.h"
#include "archive/decompress.h"
#include "core/sha256.h"
#include "support/compress.h"

namespace {

using testsupport::gzipBytes;
using testsupport::tarEnd;
using testsupport::tarFile;
using testsupport::zstdBytes;

// Decompresses a whole stream held in memory and returns its bytes, or the first error from
// opening or reading. The one buffer is reused for each read, and only its first *n bytes count,
// since a read may give fewer than piece; a read of 0 bytes is the end. Text gathered before a
// failure is dropped, so a damaged tail fails the whole call. The Decompress tests go through
// here, while the bundle tests hand their source to readBundle directly.
plinthor::Result<std::string> inflateAll(const std::string& compressed, std::size_t piece = 1 << 16) {
  archive::MemorySource raw(compressed);
  auto src = archive::openDecompressed(raw);
  if (!src) return plinthor::fail(src.error());
  std::string out(piece, '\0'), all;
  for (;;) {
    auto n = (*src)->read(out.data(), piece);
    if (!n) return plinthor::fail(n.error());
    if (*n == 0) return all;
    all.append(out.data(), *n);
  }
}

// Repeatable text of exactly n bytes, starting "0,7919,5831,3743,". As 10007 is prime, the numbers
// run through 0 to 10006 before repeating, which takes 48932 characters. The loop may overshoot,
// so resize cuts the last number; a shorter sample is thus a prefix of a longer one.
std::string sample(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += std::to_string(i * 7919 % 10007) + ",";
  s.resize(n);
  return s;
}

// The name is compared with the reader's error texts and with compressionName, so it must match
// their spelling exactly.
struct Format {
  const char* name;
  std::string (*compress)(std::string_view);
};
const Format kFormats[] = {{"gzip", gzipBytes}, {"zstd", zstdBytes}};

TEST(Decompress, ReadsEveryMemberOrFrameOfEitherFormat) {
  const std::string a = sample(300000), b = sample(1000);
  for (const auto& f : kFormats) {
    // A piece of 333 bytes spreads the 300000 bytes over at least 901 reads, so state has to carry
    // over from one read to the next.
    auto one = inflateAll(f.compress(a), 333);
    ASSERT_TRUE(one) << f.name << one.error().message();
    EXPECT_EQ(*one, a) << f.name;
    // The project's gzip writer makes one member per chunk; zstd may chain frames.
    auto two = inflateAll(f.compress(a) + f.compress(b) + f.compress(""));
    ASSERT_TRUE(two) << f.name << two.error().message();
    EXPECT_EQ(*two, a + b) << f.name;
  }
}

TEST(Decompress, RefusesDamagedTruncatedAndForeignStreams) {
  const std::string data = sample(200000);
  for (const auto& f : kFormats) {
    const std::string whole = f.compress(data);
    const std::string ends = std::string(f.name) + " stream ends unexpectedly";
    // Even the 4-byte cut keeps the leading bytes that identify either format, so the error is the
    // format's own and not "not a gzip or zstd stream".
    for (std::size_t cut : {whole.size() - 1, whole.size() / 2, std::size_t{4}}) {
      auto r = inflateAll(whole.substr(0, cut));
      ASSERT_FALSE(r) << f.name << " cut at " << cut;
      EXPECT_EQ(r.error().message(), ends) << f.name << " cut at " << cut;
    }
    // A second member cut short is as bad as the first.
    auto r = inflateAll(whole + whole.substr(0, 20));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), ends);
    // Flipped bytes in the body and in the trailer's check value.
    for (std::size_t at : {whole.size() / 2, whole.size() - 2}) {
      std::string bad = whole;
      // XOR with 0x40 flips one bit, so the byte changes whatever its value was.
      bad[at] = static_cast<char>(bad[at] ^ 0x40);
      auto d = inflateAll(bad);
      ASSERT_FALSE(d) << f.name << " flipped at " << at;
      // Only the start of the message is compared; rfind with position 0 matches nowhere but at
      // the front.
      EXPECT_EQ(d.error().message().rfind("damaged " + std::string(f.name) + " stream: ", 0), 0u)
          << d.error().message();
    }
  }
  EXPECT_EQ(inflateAll("").error().message(), "empty file");
  EXPECT_EQ(inflateAll("ustar tar?").error().message(), "not a gzip or zstd stream");
  // The format is settled by the opening bytes, so junk after a complete member counts as damage
  // to the gzip stream.
  EXPECT_EQ(inflateAll(gzipBytes("x") + "junk").error().message().rfind("damaged gzip stream: ", 0), 0u);
}

TEST(ReadBundle, HashesEveryEntryAndKeepsTheIndex) {
  const std::string index = "a.tar:\n  fileName: a.tar\n  sha256Sum: \"\"\n";
  const std::string tar = tarFile("a.tar", "layer") + tarFile("index.yaml", index) + tarEnd();
  for (const auto& f : kFormats) {
    const std::string bundle = f.compress(tar);
    archive::MemorySource raw(bundle);
    auto c = archive::readBundle(raw, nullptr);
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(std::string(archive::compressionName(c->compression)), f.name);
    // The index is itself an entry, so it is listed and counted beside a.tar.
    ASSERT_EQ(c->files.size(), 2u);
    EXPECT_EQ(c->files[0].sha256, plinthor::sha256Hex("layer"));
    ASSERT_TRUE(c->index);
    EXPECT_EQ(*c->index, index);
  }
}

TEST(ReadBundle, RefusesDuplicatesTrailingDataAndAnUnendedArchive) {
  struct Case {
    const char* what;
    std::string tar;
    std::string error;
  };
  // Each tar is compressed whole, so these errors come from the archive layer. The cut at 1000
  // bytes leaves the 512-byte header and 488 of 2000 data bytes, which is why that error can name
  // the entry.
  const std::vector<Case> cases = {
      {"duplicate", tarFile("a.tar", "1") + tarFile("a.tar", "2") + tarEnd(), "entry [a.tar] appears twice"},
      {"junk after end", tarFile("a.tar", "1") + tarEnd() + "junk", "data after the end of the archive is not zero"},
      {"no end blocks", tarFile("a.tar", "1"), "the archive ends unexpectedly"},
      {"cut in data", tarFile("a.tar", std::string(2000, 'x')).substr(0, 1000),
       "entry [a.tar]: the archive ends unexpectedly"},
  };
  for (const auto& c : cases) {
    const std::string bundle = zstdBytes(c.tar);
    archive::MemorySource raw(bundle);
    auto r = archive::readBundle(raw, nullptr);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.error) << c.what;
  }
  // Zero padding after the end blocks, as tar's records leave, is fine.
  const std::string padded = gzipBytes(tarFile("a.tar", "1") + tarEnd() + std::string(9216, '\0'));
  // 9216 zero bytes are 18 further tar blocks of 512.
  archive::MemorySource raw(padded);
  EXPECT_TRUE(archive::readBundle(raw, nullptr));
}

TEST(BundleIndex, ReadsTheIndexTheDownloadWrites) {
  auto index = archive::parseBundleIndex(
      "acme--api--1.4.tar:\n  fileName: acme--api--1.4.tar\n  sha256Sum: "
      "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824\n  srcTag: reg/acme/api:1.4\n"
      "  tarTag: acme/api:1.4\nlibrary--db--2.tar:\n  fileName: library--db--2.tar\n  sha256Sum: \"\"\n");
  ASSERT_TRUE(index) << index.error().message();
  // Only the sums are compared here; an empty sha256Sum stays as an entry with an empty text.
  EXPECT_EQ(index->sums, (std::map<std::string, std::string>{
                             {"acme--api--1.4.tar", "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"},
                             {"library--db--2.tar", ""}}));
  EXPECT_TRUE(archive::parseBundleIndex("")->sums.empty());
  EXPECT_TRUE(archive::parseBundleIndex("{}\n")->sums.empty());
  EXPECT_EQ(archive::parseBundleIndex("- a\n").error().message(), "the index is not a map of file names");
  EXPECT_EQ(archive::parseBundleIndex("a.tar: x\n").error().message(), "the index entry [a.tar] is not a map");
  EXPECT_EQ(archive::parseBundleIndex("a.tar: {sha256Sum: [1]}\n").error().message(),
            "the index entry [a.tar] has a sha256Sum that is not a text");
  // Broken YAML need only fail; the wording is not pinned.
  EXPECT_FALSE(archive::parseBundleIndex("a: [\n"));
}

}  // namespace
