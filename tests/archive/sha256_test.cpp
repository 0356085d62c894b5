// SHA-256 digests of bytes, of streams given in pieces, and of files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "archive/sha256.h"
#include "core/sha256.h"
#include "support/test_support.h"

namespace {

// FIPS 180-2 examples.
const struct {
  // Held as a std::string because the test below takes its size and cuts it with substr; the last
  // vector is a million bytes long.
  std::string input;
  const char* digest;
} kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, KnownVectors) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(plinthor::sha256Hex(v.input), v.digest) << v.input.size();
    // The same bytes in uneven pieces.
    plinthor::Sha256Hasher h;
    // 4097 is 64 * 64 + 1, so successive pieces start one byte further into SHA-256's 64-byte
    // block. The million-byte input takes 244 full pieces and a last one of 332 bytes; the empty
    // input makes no update call, so the digest comes from an untouched hasher.
    for (std::size_t off = 0; off < v.input.size(); off += 4097) h.update(v.input.substr(off, 4097));
    EXPECT_EQ(h.hexDigest(), v.digest);
    // A digest starts the hasher over.
    h.update("abc");
    // Index 1 is the "abc" vector, so reordering the table breaks this check.
    EXPECT_EQ(h.hexDigest(), kVectors[1].digest);
  }
}

TEST(Sha256, Files) {
  testsupport::TempDir dir;
  // Larger than one read, not a multiple of it.
  std::string content;
  // The running numbers keep the content from repeating, so a chunk lost, doubled or swapped would
  // change the digest.
  for (int i = 0; content.size() < (3u << 20) + 17; ++i) content += std::to_string(i) + ",";
  testsupport::writeFile(dir / "f", content);
  auto d = archive::sha256OfFile(dir / "f");
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(*d, plinthor::sha256Hex(content));

  auto missing = archive::sha256OfFile(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + dir / "nope" + ": no such file or directory");

  // Opening a directory read-only succeeds and only the read fails, which reaches the read error
  // rather than the open error above.
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  auto unreadable = archive::sha256OfFd(fd, dir.path());
  ::close(fd);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().message(), "read " + dir.path() + ": is a directory");
}

}  // namespace
