// The strict flat tar reader: what it accepts from our writer and GNU tar,
// and every entry it refuses, with its message.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "archive/tar_header.h"
#include "archive/tar_reader.h"
#include "support/compress.h"
#include "support/test_support.h"

namespace {

using testsupport::padded;
using testsupport::RawHeader;
using testsupport::rawHeader;
using testsupport::tarEnd;
using testsupport::tarFile;

// What one pass over an archive gave. An empty error means the end was reached normally. entries
// and data run in parallel, except that a failure inside an entry's data leaves that entry without
// its data.
struct Read {
  std::vector<archive::TarFileEntry> entries;
  std::vector<std::string> data;
  std::string error;
};

// Drives the reader as a caller would: next() for an entry, then read() until it returns 0, then
// next() again. It stops at the first error and keeps what was gathered before it, so a test can
// check both.
Read readAll(const std::string& tar, bool passOver = false) {
  archive::MemorySource src(tar);
  archive::TarReader reader(src, passOver);
  Read r;
  for (;;) {
    auto e = reader.next();
    if (!e) {
      r.error = e.error().message();
      return r;
    }
    // Success holding no entry is the end of the archive, which is different from a failed result.
    if (!*e) return r;
    r.entries.push_back(**e);
    std::string data;
    char buf[7];  // odd pieces cross block boundaries
    for (;;) {
      auto n = reader.read(buf, sizeof buf);
      if (!n) {
        r.error = n.error().message();
        return r;
      }
      if (*n == 0) break;
      data.append(buf, *n);
    }
    r.data.push_back(data);
  }
}

// Builds an extended header followed by its records. Type x applies to the next entry, g to the
// entries after it. The size field holds the unpadded length, while the records are padded to
// whole blocks; short records therefore put the next header at offset 1024.
std::string pax(const std::string& records, char type = 'x') {
  return rawHeader({.name = "PaxHeader", .type = type, .size = records.size()}) + padded(records);
}

TEST(TarReader, ReadsOurWritersEntriesWithModesAndData) {
  const std::string longName(150, 'n');  // PAX path record
  // 1500 bytes fill two blocks and part of a third, so the next header is found only if the 36
  // bytes of padding are passed over and kept out of the data.
  const std::string tar = tarFile("a.tar", "alpha", 0644) + tarFile("docker-push.sh", std::string(1500, 's'), 0700) +
                          tarFile(longName, "", 0600) + tarEnd();
  Read r = readAll(tar);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].name, "a.tar");
  EXPECT_EQ(r.entries[0].mode, 0644u);
  EXPECT_EQ(r.data[0], "alpha");
  EXPECT_EQ(r.entries[1].mode, 0700u);
  EXPECT_EQ(r.data[1], std::string(1500, 's'));
  EXPECT_EQ(r.entries[2].name, longName);
  EXPECT_EQ(r.entries[2].size, 0u);
}

TEST(TarReader, SkipsUnreadDataAndReadsGnuAndPaxForms) {
  // The explicit length keeps the final NUL, which is part of the GNU magic; without it the string
  // would end after 7 bytes.
  const std::string gnuMagic("ustar  \0", 8);
  const std::string longName = std::string(120, 'g') + ".tar";
  // The long name travels as data of an L entry, its size counting the closing NUL. It replaces
  // the name of the header that follows, so "ignored" must not show up.
  std::string tar = rawHeader({.name = "././@LongLink", .type = 'L', .size = longName.size() + 1, .magic = gnuMagic}) +
                    padded(longName + '\0') + rawHeader({.name = "ignored", .size = 3, .magic = gnuMagic}) +
                    padded("gnu");
  // A global header is taken in without becoming an entry of its own, which is why three entries
  // are expected below.
  tar += pax(archive::paxRecord("comment", "x"), 'g');
  // The PAX size of 4 overrides the 0 in the header block. Were the 0 used, the block holding
  // "four" would be taken for the next header.
  tar += pax(archive::paxRecord("size", "4")) + rawHeader({.name = "sized", .size = 0}) + padded("four");
  tar += rawHeader({.name = "b256", .size = 2, .base256 = true}) + padded("hi") + tarEnd();
  Read r = readAll(tar);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_EQ(r.entries[0].name, longName);
  EXPECT_EQ(r.data[0], "gnu");
  EXPECT_EQ(r.entries[1].name, "sized");
  EXPECT_EQ(r.data[1], "four");
  EXPECT_EQ(r.data[2], "hi");

  // Leaving data unread: next() skips it.
  const std::string two = tarFile("x", std::string(700, 'x')) + tarFile("y", "y") + tarEnd();
  // The 700 bytes of x take two blocks, so next() has to move on by 1024 bytes, not 700, to land
  // on the header of y.
  archive::MemorySource src(two);
  archive::TarReader reader(src);
  ASSERT_TRUE(*reader.next());
  auto y = reader.next();
  ASSERT_TRUE(y && *y);
  EXPECT_EQ((*y)->name, "y");
}

TEST(TarReader, RefusesEveryEntryThatIsNotAFlatRegularFile) {
  struct Case {
    const char* what;
    std::string tar;
    std::string error;
  };
  // The messages also fix the order of the checks: the entry type comes before the name, and an
  // absolute name or a .. component is reported ahead of a directory part. Names from a ustar
  // prefix, a PAX path or a GNU long name are judged in their final form, so fine.tar does not
  // hide ../../root/x. Control bytes are escaped in the message.
  const std::vector<Case> cases = {
      {"symlink", rawHeader({.name = "a.tar", .type = '2', .linkName = "/etc/passwd"}),
       "entry [a.tar]: a symbolic link is refused"},
      {"hard link", rawHeader({.name = "b.tar", .type = '1', .linkName = "a.tar"}),
       "entry [b.tar]: a hard link is refused"},
      {"directory", rawHeader({.name = "d/", .type = '5'}), "entry [d/]: a directory is refused"},
      {"char device", rawHeader({.name = "null", .type = '3'}), "entry [null]: a character device is refused"},
      {"block device", rawHeader({.name = "sda", .type = '4'}), "entry [sda]: a block device is refused"},
      {"fifo", rawHeader({.name = "p", .type = '6'}), "entry [p]: a FIFO is refused"},
      {"gnu sparse", rawHeader({.name = "s", .type = 'S'}), "entry [s]: an entry of type 'S' is refused"},
      {"dot-dot", tarFile("../evil.tar", "x"), "entry [../evil.tar]: a name with a .. component is refused"},
      {"dot-dot inside", tarFile("a/../../b", "x"), "entry [a/../../b]: a name with a .. component is refused"},
      {"bare dot-dot", tarFile("..", "x"), "entry [..]: the name .. is refused"},
      {"absolute", tarFile("/etc/cron.d/x", "x"), "entry [/etc/cron.d/x]: an absolute name is refused"},
      {"directory part", tarFile("images/a.tar", "x"), "entry [images/a.tar]: a name with a directory part is refused"},
      {"dot slash", tarFile("./a.tar", "x"), "entry [./a.tar]: a name with a directory part is refused"},
      {"ustar prefix", rawHeader({.name = "a.tar", .prefix = "sub"}) + padded(""),
       "entry [sub/a.tar]: a name with a directory part is refused"},
      {"pax path", pax(archive::paxRecord("path", "../../root/x")) + tarFile("fine.tar", "x"),
       "entry [../../root/x]: a name with a .. component is refused"},
      {"gnu long name",
       rawHeader({.name = "././@LongLink", .type = 'L', .size = 8, .magic = std::string("ustar  \0", 8)}) +
           padded("/x/y/z\0\0") + rawHeader({.name = "z", .magic = std::string("ustar  \0", 8)}),
       "entry [/x/y/z]: an absolute name is refused"},
      {"empty name", tarFile("", "x"), "entry []: an empty name is refused"},
      {"control bytes", tarFile("a\x1b[2Jb/c", "x"), "entry [a\\x1b[2Jb/c]: a name with a directory part is refused"},
  };
  // Each case runs twice: in strict mode the entry ends the reading with an error and nothing is
  // returned; with passOver set only the ok.tar after it comes back.
  for (const auto& c : cases) {
    Read r = readAll(c.tar + tarEnd());
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_TRUE(r.entries.empty()) << c.what;
    // A reader that only reads passes over such an entry, data and all.
    Read over = readAll(c.tar + tarFile("ok.tar", "data") + tarEnd(), true);
    EXPECT_EQ(over.error, "") << c.what;
    ASSERT_EQ(over.entries.size(), 1u) << c.what;
    EXPECT_EQ(over.entries[0].name, "ok.tar") << c.what;
    EXPECT_EQ(over.data[0], "data") << c.what;
  }
}

TEST(TarReader, ReportsDamagedAndTruncatedArchives) {
  struct Case {
    const char* what;
    std::string tar;
    std::string error;
  };
  // One header block plus 600 bytes padded to 1024 makes 1536 bytes, the offset expected for a
  // second header.
  const std::string good = tarFile("a.tar", std::string(600, 'a'));
  // Offsets name the block at fault. Malformed records are blamed on the extended header at 0, but
  // a bad PAX size on the entry it belongs to, at 1024. The record "99 path=x" claims 99 bytes and
  // has 10.
  const std::vector<Case> cases = {
      {"bad checksum", rawHeader({.name = "a.tar", .badChecksum = true}),
       "damaged tar header at offset 0: checksum mismatch"},
      {"no magic", rawHeader({.name = "a.tar", .magic = std::string(8, '\0')}),
       "damaged tar header at offset 0: not a ustar header"},
      {"second header bad", good + rawHeader({.name = "b.tar", .badChecksum = true}),
       "damaged tar header at offset 1536: checksum mismatch"},
      {"pax without entry", pax(archive::paxRecord("size", "4")) + tarEnd(), "damaged tar header at offset 1024: an extended header without its entry"},
      {"malformed pax", pax("99 path=x\n") + tarFile("a", ""), "damaged tar header at offset 0: malformed PAX records"},
      {"pax size not a number", pax(archive::paxRecord("size", "-4")) + tarFile("a", ""), "damaged tar header at offset 1024: a malformed PAX size"},
      {"huge extended header", rawHeader({.name = "x", .type = 'x', .size = 1 << 21}),
       "damaged tar header at offset 0: an extended header of 2097152 bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readAll(c.tar + tarEnd()).error, c.error) << c.what;
  }
  // Cut inside the data, inside a header, and before the end blocks.
  EXPECT_EQ(readAll(good.substr(0, 700)).error, "the archive ends unexpectedly");
  // Only 100 of the 512 header bytes are there.
  EXPECT_EQ(readAll(good + tarFile("b", "b").substr(0, 100)).error, "the archive ends unexpectedly");
  // Running out exactly on a block boundary is still an error, since the end blocks are missing.
  EXPECT_EQ(readAll(good).error, "the archive ends unexpectedly");
}

}  // namespace

namespace {

// A source over a file that counts the bytes it hands out.
class CountingFdSource : public archive::FdSource {
 public:
  using FdSource::FdSource;
  // Only bytes that pass through read() are counted, so data skipped by other means leaves the
  // total unchanged. A failed read adds nothing.
  plinthor::Result<std::size_t> read(char* buf, std::size_t cap) override {
    auto n = FdSource::read(buf, cap);
    if (n) handedOut += *n;
    return n;
  }
  std::uint64_t handedOut = 0;
};

// Entry data the caller does not read is passed over in a file without
// being read (a 64 MiB hole here), and a file that ends inside it is still
// a truncated archive.
TEST(TarReader, PassesOverUnreadDataOfAFileWithoutReadingIt) {
  testsupport::TempDir dir;
  // 64 MiB is a whole number of 512-byte blocks, so the tail can follow the data directly, with no
  // padding.
  const std::uint64_t big = 64ull << 20;
  const std::string head = rawHeader({.name = "layer.tar", .size = big});
  const std::string tail = tarFile("manifest.json", "[]") + tarEnd();
  struct Case {
    const char* name;
    bool whole;
  } cases[] = {{"whole", true}, {"cut", false}};
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    const int wfd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(wfd, 0);
    ASSERT_EQ(::write(wfd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    if (c.whole) {
      // Writing beyond the current end leaves a hole that reads as zeros, so the file has its full
      // length without 64 MiB being written.
      ASSERT_EQ(::pwrite(wfd, tail.data(), tail.size(), static_cast<off_t>(head.size() + big)),
                static_cast<ssize_t>(tail.size()));
    } else {
      // The file is stretched to half the promised data, 32 MiB, and so ends inside the entry.
      ASSERT_EQ(::ftruncate(wfd, static_cast<off_t>(head.size() + big / 2)), 0);
    }
    ::close(wfd);
    // A new descriptor starts at offset 0, whereas the one used for writing stands after the
    // header.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CountingFdSource src(fd, path);
    archive::TarReader reader(src);
    auto first = reader.next();
    // The header is complete in both files, so even the cut one yields its first entry; the damage
    // shows at the following next().
    ASSERT_TRUE(first && *first) << c.name;
    EXPECT_EQ((*first)->name, "layer.tar");
    // Nothing was read in between, so this call has to pass over the data. Seeking past the end of
    // a file succeeds by itself, so the cut file is reported only if the reader checks the data
    // against the file's real length.
    auto second = reader.next();
    if (c.whole) {
      ASSERT_TRUE(second && *second) << (second ? "" : second.error().message());
      EXPECT_EQ((*second)->name, "manifest.json");
    } else {
      ASSERT_FALSE(second);
      EXPECT_EQ(second.error().message(), "the archive ends unexpectedly");
    }
    // The headers and the small tail stay far below 1 MiB, while reading through the data would
    // hand out at least 32 MiB, even for the cut file.
    EXPECT_LT(src.handedOut, 1u << 20) << c.name;
    ::close(fd);
  }
}

}  // namespace
