// Tar header blocks and the account-file name lookups behind them.
#include <gtest/gtest.h>

#include "archive/owner_names.h"
#include "archive/tar_header.h"
#include "support/test_support.h"

namespace {

using archive::encodeTarHeader;
using archive::TarEntry;

std::string field(const std::string& block, std::size_t offset, std::size_t width) {
  std::string s = block.substr(offset, width);
  return s.substr(0, s.find('\0'));
}

// The header Go's archive/tar writes for an 8 GiB + 1 file: its size only
// fits a PAX record, and the ustar block holds 0 in the size field.
TEST(TarHeader, SizeOfEightGibibytesGoesToPax) {
  TarEntry e{.name = "huge.tar", .mode = 0644, .uid = 0, .gid = 0, .uname = "root", .gname = "root",
             .size = 8589934593, .mtime = 1700000000};
  std::string golden = testsupport::readFile(testsupport::testdataDir() + "/archive/big-header.bin");
  EXPECT_EQ(encodeTarHeader(e), golden);
  // One byte less still fits the 11 octal digits.
  e.size = 8589934591;
  std::string h = encodeTarHeader(e);
  ASSERT_EQ(h.size(), 512u);
  EXPECT_EQ(field(h, 124, 12), "77777777777");
}

TEST(TarHeader, UstarFieldsAndChecksum) {
  TarEntry e{.name = "a.tar", .mode = 04755, .uid = 1000, .gid = 100, .uname = "dev", .gname = "users",
             .size = 1234, .mtime = 1700000000};
  std::string h = encodeTarHeader(e);
  ASSERT_EQ(h.size(), 512u);
  EXPECT_EQ(field(h, 0, 100), "a.tar");
  EXPECT_EQ(field(h, 100, 8), "0004755");
  EXPECT_EQ(field(h, 108, 8), "0001750");
  EXPECT_EQ(field(h, 116, 8), "0000144");
  EXPECT_EQ(field(h, 124, 12), "00000002322");
  EXPECT_EQ(field(h, 136, 12), "14524770400");
  EXPECT_EQ(h[156], '0');
  EXPECT_EQ(h.substr(257, 8), std::string("ustar\0" "00", 8));
  EXPECT_EQ(field(h, 265, 32), "dev");
  EXPECT_EQ(field(h, 297, 32), "users");
  unsigned sum = 0;
  for (std::size_t i = 0; i < h.size(); ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(h[i]);
  EXPECT_EQ(std::stoul(h.substr(148, 6), nullptr, 8), sum);
  EXPECT_EQ(h.substr(154, 2), std::string("\0 ", 2));
}

// Which values leave ustar, and the records they become.
TEST(TarHeader, PaxRecordsForWhatDoesNotFit) {
  struct Case {
    const char* what;
    TarEntry entry;
    std::string records;  // empty: plain ustar
  };
  const std::string longUser(33, 'u');
  const Case cases[] = {
      {"user name of 32 bytes fits", {.name = "f", .uname = std::string(32, 'u')}, ""},
      {"user name of 33 bytes", {.name = "f", .uname = longUser}, "43 uname=" + longUser + "\n"},
      {"non-ASCII group name", {.name = "f", .gname = "gr\xc3\xbcn"}, "15 gname=gr\xc3\xbcn\n"},
      {"uid 2097151 fits", {.name = "f", .uid = 2097151}, ""},
      {"uid 2097152", {.name = "f", .uid = 2097152}, "15 uid=2097152\n"},
      {"negative mtime", {.name = "f", .mtime = -1}, "12 mtime=-1\n"},
      {"mtime of 12 octal digits", {.name = "f", .mtime = 8589934592}, "20 mtime=8589934592\n"},
      {"records sorted by key", {.name = "f", .uid = 1 << 22, .gid = 1 << 22, .size = 1LL << 33},
       "15 gid=4194304\n19 size=8589934592\n15 uid=4194304\n"},
  };
  for (const auto& c : cases) {
    std::string h = encodeTarHeader(c.entry);
    if (c.records.empty()) {
      EXPECT_EQ(h.size(), 512u) << c.what;
      continue;
    }
    ASSERT_EQ(h.size(), 512u * 3) << c.what;
    EXPECT_EQ(h[156], 'x') << c.what;
    EXPECT_EQ(field(h, 0, 100), "PaxHeaders.0/f") << c.what;
    EXPECT_EQ(std::stoul(field(h, 124, 12), nullptr, 8), c.records.size()) << c.what;
    EXPECT_EQ(h.substr(512, c.records.size()), c.records) << c.what;
    EXPECT_EQ(h[1024 + 156], '0') << c.what;
  }
}

TEST(TarHeader, LongNames) {
  // A long name with a '/' at a usable place is split into prefix and name.
  std::string dir(120, 'd');
  std::string name = dir + "/image.tar";
  std::string h = encodeTarHeader({.name = name});
  ASSERT_EQ(h.size(), 512u);
  EXPECT_EQ(field(h, 0, 100), "image.tar");
  EXPECT_EQ(field(h, 345, 155), dir);

  // A base name over 100 bytes cannot be split: PAX path, the ustar name cut
  // to 100 bytes, the extended header named in the entry's directory.
  std::string base(130, 'b');
  h = encodeTarHeader({.name = "sub/" + base});
  ASSERT_EQ(h.size(), 512u * 3);
  EXPECT_EQ(field(h, 0, 100), "sub/PaxHeaders.0/" + base.substr(0, 83));
  EXPECT_EQ(h.substr(512, 144), "144 path=sub/" + base + "\n");
  EXPECT_EQ(field(h, 1024, 100), ("sub/" + base).substr(0, 100));
  EXPECT_EQ(field(h, 1024 + 345, 155), "");
}

TEST(TarHeader, PaxRecordLengthCountsItsOwnDigits) {
  EXPECT_EQ(archive::paxRecord("path", "x"), "9 path=x\n");
  // 9 bytes of body plus one digit would be 10, which has two digits.
  EXPECT_EQ(archive::paxRecord("a", std::string(5, 'v')), "11 a=vvvvv\n");
  EXPECT_EQ(archive::paxRecord("a", std::string(94, 'v')), "101 a=" + std::string(94, 'v') + "\n");
  EXPECT_EQ(archive::paxRecord("a", std::string(93, 'v')), "99 a=" + std::string(93, 'v') + "\n");
}

TEST(OwnerNames, AccountFileLines) {
  const std::string passwd =
      "# comment 5:x:5:5:::\n"
      "root:x:0:0:root:/root:/bin/bash\n"
      "  spaced:x:7:7::/:/bin/sh  \n"
      "short:x:8:8:/\n"
      "+nis:x:9:9:::\n"
      "bad:x:10:notnum:::\n"
      "first:x:11:11:::\n"
      "second:x:11:11:::\n"
      "noeol:x:12:12:::";
  struct Case {
    std::uint32_t uid;
    const char* name;
  } cases[] = {{0, "root"}, {5, ""}, {7, "spaced"}, {8, ""}, {9, ""}, {10, ""}, {11, "first"}, {12, "noeol"}, {99, ""}};
  for (const auto& c : cases) EXPECT_EQ(archive::userNameIn(passwd, c.uid), c.name) << c.uid;

  const std::string group = "root:x:0:\nwheel:x:10:alice,bob\n-neg:x:11:\nfew:x:12\n";
  EXPECT_EQ(archive::groupNameIn(group, 0), "root");
  EXPECT_EQ(archive::groupNameIn(group, 10), "wheel");
  EXPECT_EQ(archive::groupNameIn(group, 11), "");
  EXPECT_EQ(archive::groupNameIn(group, 12), "");
}

TEST(OwnerNames, UnreadableFilesGiveEmptyNames) {
  archive::OwnerNames names("/nonexistent/passwd", "/nonexistent/group");
  EXPECT_EQ(names.user(0), "");
  EXPECT_EQ(names.group(0), "");
}

}  // namespace
