// Bundles split for the media and the room they need: parts written while
// compressing, rebuilt by cat and checked by sha256sum, read back as one
// stream by unpack and verify; missing, extra, swapped and damaged parts
// refused by name; and the free-space checks before work, against faked
// figures and against a real small tmpfs that fills up.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "archive/part_names.h"
#include "core/sha256.h"
#include "fs/files.h"
#include "fs/free_space.h"
#include "support/test_support.h"
#include "transfer/bundle_copy.h"
#include "transfer/split_size.h"
#include "transfer/stop.h"
#include "transfer/unpack.h"
#include "transfer/verify.h"

namespace {

using archive::Compression;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

std::string noise(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// A work directory with two image tars (incompressible, like image layers),
// the push scripts and the index, and the list of files to bundle.
struct Work {
  TempDir tmp;
  std::vector<std::string> files;
  std::map<std::string, std::string> content;

  explicit Work(std::size_t tarSize = 40000) {
    ::mkdir((tmp / "work").c_str(), 0755);
    const std::string a = noise(tarSize, 1), b = noise(tarSize / 2, 2);
    add("a.tar", a);
    add("b.tar", b);
    add("docker-push.sh", "#!/bin/sh\necho push\n");
    add("docker-push-mono-repo.sh", "#!/bin/sh\necho mono\n");
    add("index.yaml", "a.tar:\n  fileName: a.tar\n  sha256Sum: " + plinthor::sha256Hex(a) +
                          "\nb.tar:\n  fileName: b.tar\n  sha256Sum: " + plinthor::sha256Hex(b) + "\n");
  }
  void add(const std::string& name, const std::string& data) {
    writeFile(tmp / ("work/" + name), data);
    files.push_back(tmp / ("work/" + name));
    content[name] = data;
  }
  std::string w(const std::string& rel) const { return tmp / ("work/" + rel); }
  plinthor::Status write(Compression c, std::uint64_t split, const fs::SpaceQuery* space = nullptr) {
    std::ostringstream out;
    auto st = transfer::writeBundle(tmp / "work", files, out, false, c, {split, space});
    log = out.str();
    return st;
  }
  std::string log;
};

std::vector<std::string> listing(const std::string& dir) {
  auto names = fs::ReadDirNames(dir);
  return names ? *names : std::vector<std::string>{"<unreadable>"};
}

std::vector<std::string> bundleNames(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& n : listing(dir)) {
    if (n.rfind("images.", 0) == 0) out.push_back(n);
  }
  return out;
}

std::string partsOf(const std::string& whole, unsigned count) {
  std::string cat;
  for (unsigned i = 1; i <= count; ++i) cat += readFile(archive::partName(whole, i));
  return cat;
}

struct Outcome {
  bool ok = false;
  std::string out;
  std::string error;
};

Outcome unpack(const std::string& bundle, const std::string& dir, const fs::SpaceQuery* space = nullptr) {
  std::ostringstream out;
  transfer::UnpackOptions o;
  o.bundle = bundle;
  o.dir = dir;
  o.space = space;
  auto st = transfer::unpackBundle(o, out);
  return {static_cast<bool>(st), out.str(), st ? "" : st.error().message()};
}

Outcome verify(const std::string& path) {
  std::ostringstream out;
  auto st = transfer::verifyImages(path, out, false);
  return {static_cast<bool>(st), out.str(), st ? "" : st.error().message()};
}

// Free space as a test says: `free` bytes everywhere, blocks of 4 KiB.
class FakeSpace : public fs::SpaceQuery {
 public:
  explicit FakeSpace(std::uint64_t free) : free_(free) {}
  plinthor::Result<fs::DiskSpace> space(const std::string& path) const override {
    asked.push_back(path);
    return fs::DiskSpace{free_, 4096};
  }
  mutable std::vector<std::string> asked;

 private:
  std::uint64_t free_;
};

TEST(SplitBundle, SizeTexts) {
  EXPECT_EQ(*transfer::parseSplitSize("fat32"), 4294967295ull);
  EXPECT_EQ(*transfer::parseSplitSize("FAT32"), 4294967295ull);
  EXPECT_EQ(*transfer::parseSplitSize("700MB"), 700000000ull);
  EXPECT_EQ(*transfer::parseSplitSize("4G"), 4ull << 30);
  EXPECT_EQ(transfer::parseSplitSize("0").error().message(), "invalid --split-size \"0\": must be more than 0 bytes");
  EXPECT_EQ(transfer::parseSplitSize("-1").error().message(),
            "invalid --split-size \"-1\": want a number of bytes, optionally followed by K, M, G, KB, MB or GB, or "
            "fat32");
  EXPECT_EQ(transfer::parseSplitSize("99999999999G").error().message(),
            "invalid --split-size \"99999999999G\": is too large");
}

TEST(SplitBundle, PartsRebuildTheUnsplitBytesAndReadBackAsOneStream) {
  for (Compression c : {Compression::Gzip, Compression::Zstd}) {
    Work work;
    const std::string name = transfer::bundleFileName(c);
    ASSERT_TRUE(work.write(c, 0)) << work.log;
    const std::string whole = readFile(work.w(name));
    ASSERT_GT(whole.size(), 20000u);
    EXPECT_EQ(bundleNames(work.w("")), std::vector<std::string>{name});
    // Tiny parts, parts that divide the stream exactly (when it has a small
    // factor), one part that is the
    // whole stream (no empty second part), one part larger than the stream.
    std::vector<std::uint64_t> sizes = {1000, whole.size(), whole.size() + 1};
    for (std::uint64_t k = 2; k < 200; ++k) {
      if (whole.size() % k == 0) {
        sizes.push_back(whole.size() / k);
        break;
      }
    }
    int round = 0;
    for (std::uint64_t size : sizes) {
      SCOPED_TRACE(name + " in parts of " + std::to_string(size));
      ASSERT_TRUE(work.write(c, size)) << work.log;
      const unsigned count = static_cast<unsigned>((whole.size() + size - 1) / size);
      std::vector<std::string> expected;
      std::string sums;
      for (unsigned i = 1; i <= count; ++i) {
        const std::string part = archive::partName(name, i);
        expected.push_back(part);
        const std::string bytes = readFile(work.w(part));
        EXPECT_EQ(bytes.size(), i < count ? size : whole.size() - (count - 1) * size) << part;
        sums += plinthor::sha256Hex(bytes) + "  " + part + "\n";
      }
      expected.push_back(name + ".sha256");
      EXPECT_EQ(bundleNames(work.w("")), expected) << "the unsplit bundle and temporary files are gone";
      EXPECT_EQ(readFile(work.w(name + ".sha256")), sums + plinthor::sha256Hex(whole) + "  " + name + "\n");
      EXPECT_NE(work.log.find("Complete. The file is written as " + std::to_string(count) +
                              (count == 1 ? " part: " : " parts: ") +
                              work.w(archive::partName(name, 1))),
                std::string::npos)
          << work.log;
      // The real programs: the parts check out, cat rebuilds the same bytes,
      // and with the rebuilt file present every line checks out.
      const std::string cd = "cd " + work.w("") + " && ";
      auto r = runProgram({"sh", "-c", cd + "sha256sum --quiet -c --ignore-missing " + name + ".sha256"});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      r = runProgram(
          {"sh", "-c", cd + "cat " + name + ".0* > " + name + " && sha256sum --quiet -c " + name + ".sha256"});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(readFile(work.w(name)), whole);

      // The tool reads the rebuilt file, then the parts by either name.
      for (const std::string& arg : {work.w(name), work.w(archive::partName(name, 1)), work.w(name)}) {
        const std::string dir = work.tmp / ("site-" + std::to_string(++round));
        Outcome u = unpack(arg, dir);
        ASSERT_TRUE(u.ok) << arg << ": " << u.error;
        for (const auto& [file, data] : work.content) EXPECT_EQ(readFile(dir + "/" + file), data) << file;
        EXPECT_EQ(listing(dir).size(), work.content.size());
        Outcome v = verify(arg);
        EXPECT_TRUE(v.ok) << arg << ": " << v.out;
        EXPECT_NE(v.out.find("checked 5 files of " + arg + ": 0 problems, 0 warnings"), std::string::npos) << v.out;
        ::unlink(work.w(name).c_str());  // the second and third rounds have the parts only
      }
    }
    // An unsplit run removes the parts and their sums of the earlier one.
    ASSERT_TRUE(work.write(c, 0));
    EXPECT_EQ(bundleNames(work.w("")), std::vector<std::string>{name});
    EXPECT_EQ(readFile(work.w(name)), whole);
  }
}

TEST(SplitBundle, AnEarlierRunLeavesNoPartBehind) {
  Work work;
  const std::string name = "images.tgz";
  for (const std::string stale : {"images.tgz", "images.tgz.tmp", "images.tgz.sha256", "images.tgz.sha256.tmp",
                                  "images.tgz.004", "images.tgz.004.tmp", "images.tgz.002"}) {
    writeFile(work.w(stale), "old");
  }
  writeFile(work.w("images.tgz.keep"), "not a part");
  writeFile(work.w("images.tar.zst.002"), "the other format's part");
  ASSERT_TRUE(work.write(Compression::Gzip, 50000)) << work.log;
  EXPECT_EQ(bundleNames(work.w("")),
            (std::vector<std::string>{"images.tar.zst.002", "images.tgz.001", "images.tgz.002", "images.tgz.keep",
                                      "images.tgz.sha256"}));
  EXPECT_TRUE(verify(work.w(name)).ok);
}

TEST(SplitBundle, MoreThan999PartsIsRefusedAndNothingStays) {
  // Found while writing (zstd has no least size), and before anything is
  // written when even gzip's best ratio leaves too many parts.
  for (auto [c, files] : {std::pair{Compression::Zstd, std::size_t{3000}},
                          std::pair{Compression::Gzip, std::size_t{3000}},
                          std::pair{Compression::Gzip, std::size_t{6 << 20}}}) {
    Work work(files);
    FakeSpace plenty(1ull << 40);
    auto st = work.write(c, 4, &plenty);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code(), transfer::kFatalCode);
    EXPECT_EQ(st.error().message(), "the stream needs more than 999 parts of 4 bytes");
    EXPECT_EQ(bundleNames(work.w("")), std::vector<std::string>{});
    EXPECT_EQ(plenty.asked.empty(), files > 3000) << "no part begun";
  }
}

// A set of parts spoiled after it was written: what unpack and verify say.
TEST(SplitBundle, MissingExtraSwappedAndDamagedPartsAreNamed) {
  Work work;
  ASSERT_TRUE(work.write(Compression::Gzip, 25000)) << work.log;
  const std::string p1 = work.w("images.tgz.001"), p2 = work.w("images.tgz.002"), p3 = work.w("images.tgz.003"),
                    p4 = work.w("images.tgz.004"), sums = work.w("images.tgz.sha256");
  ASSERT_TRUE(testsupport::exists(p3));
  ASSERT_FALSE(testsupport::exists(p4));
  const std::string b1 = readFile(p1), b2 = readFile(p2), b3 = readFile(p3), listed = readFile(sums);
  auto restore = [&] {
    writeFile(p1, b1);
    writeFile(p2, b2);
    writeFile(p3, b3);
    writeFile(sums, listed);
    ::unlink(p4.c_str());
  };
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string error;  // part of the error's text
  };
  std::string flipped = b2;
  flipped[100] = static_cast<char>(flipped[100] ^ 1);
  const std::vector<Case> cases = {
      {"missing middle part", [&] { ::unlink(p2.c_str()); },
       "part images.tgz.002 is missing (images.tgz.sha256 lists 3 parts)"},
      {"missing last part", [&] { ::unlink(p3.c_str()); },
       "part images.tgz.003 is missing (images.tgz.sha256 lists 3 parts)"},
      {"extra part", [&] { writeFile(p4, "more"); }, "part images.tgz.004 is not listed in images.tgz.sha256"},
      {"swapped parts",
       [&] {
         writeFile(p2, b3);
         writeFile(p3, b2);
       },
       "part images.tgz.002 is damaged or out of place: its SHA-256 is " + plinthor::sha256Hex(b3) +
           ", images.tgz.sha256 lists " + plinthor::sha256Hex(b2)},
      {"damaged part", [&] { writeFile(p2, flipped); },
       "part images.tgz.002 is damaged or out of place: its SHA-256 is " + plinthor::sha256Hex(flipped) +
           ", images.tgz.sha256 lists " + plinthor::sha256Hex(b2)},
      // Without the listing the parts' numbering and the stream decide.
      {"gap without sums",
       [&] {
         ::unlink(sums.c_str());
         ::unlink(p2.c_str());
       },
       "part images.tgz.002 is missing (images.tgz.003 exists)"},
      {"cut without sums",
       [&] {
         ::unlink(sums.c_str());
         ::unlink(p3.c_str());
       },
       "after the last part images.tgz.002: entry [b.tar]: gzip stream ends unexpectedly"},
      {"swapped without sums",
       [&] {
         ::unlink(sums.c_str());
         writeFile(p2, b3);
         writeFile(p3, b2);
       },
       "in part images.tgz.00"},
      {"damaged sums", [&] { writeFile(sums, "junk\n"); }, "images.tgz.sha256: line 1: want <64 hex digits>  <name>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restore();
    c.spoil();
    for (const std::string& arg : {p1, work.w("images.tgz")}) {
      if (!testsupport::exists(p1) && arg == p1) continue;
      const std::string dir = work.tmp / "site";
      Outcome u = unpack(arg, dir);
      ASSERT_FALSE(u.ok) << arg;
      EXPECT_NE(u.error.find("error while unpacking the bundle [" + arg + "]: "), std::string::npos) << u.error;
      EXPECT_NE(u.error.find(c.error), std::string::npos) << u.error;
      EXPECT_EQ(listing(dir), std::vector<std::string>{}) << "nothing half-written";
      Outcome v = verify(arg);
      EXPECT_FALSE(v.ok);
      EXPECT_NE(v.out.find(c.error), std::string::npos) << v.out;
    }
  }
  // A later part named: the first one is asked for.
  restore();
  Outcome v = verify(p2);
  EXPECT_NE(v.out.find("images.tgz.002 is part 2 of a split bundle: name its first part images.tgz.001"),
            std::string::npos)
      << v.out;
}

// The listing's whole-stream line checks a rebuilt file too.
TEST(SplitBundle, RebuiltFileIsCheckedAgainstTheWholeLine) {
  Work work;
  ASSERT_TRUE(work.write(Compression::Zstd, 30000)) << work.log;
  std::string rebuilt = partsOf(work.w("images.tar.zst"), 2);
  rebuilt += std::string(8, '\0');  // still a good stream (zero padding is refused later), not the listed bytes
  writeFile(work.w("images.tar.zst"), rebuilt);
  Outcome v = verify(work.w("images.tar.zst"));
  EXPECT_FALSE(v.ok);
  EXPECT_NE(v.out.find("the images.tar.zst has SHA-256 " + plinthor::sha256Hex(rebuilt) +
                       ", images.tar.zst.sha256 lists "),
            std::string::npos)
      << v.out;
}

TEST(SpaceBeforeWork, UnpackIsRefusedBeforeItStartsAndBeforeEachFile) {
  Work work;
  ASSERT_TRUE(work.write(Compression::Gzip, 0));
  const std::string bundle = work.w("images.tgz");
  const std::string dir = work.tmp / "site";
  // The bundle's compressed size already exceeds the room: nothing is read.
  {
    FakeSpace small(8192);
    Outcome u = unpack(bundle, dir, &small);
    ASSERT_FALSE(u.ok);
    EXPECT_NE(u.error.find("error while unpacking the bundle [" + bundle + "]: not enough space at " + dir + ": "),
              std::string::npos)
        << u.error;
    EXPECT_NE(u.error.find(" needed, 8.0 KiB (8192 bytes) free"), std::string::npos) << u.error;
    EXPECT_EQ(listing(dir), std::vector<std::string>{});
  }
  // Room for the bundle's least content but not for a.tar (40000 bytes).
  Work big;
  big.add("c.tar", std::string(3 << 20, 'c'));  // compresses to almost nothing
  ASSERT_TRUE(big.write(Compression::Zstd, 0));
  FakeSpace some(36864);
  Outcome u = unpack(big.w("images.tar.zst"), dir, &some);
  ASSERT_FALSE(u.ok);
  EXPECT_NE(u.error.find("not enough space at " + dir + ": 39.1 KiB (40000 bytes) needed, 36.0 KiB (36864 bytes) free"),
            std::string::npos)
      << u.error;
  EXPECT_EQ(listing(dir), std::vector<std::string>{});
}

TEST(SpaceBeforeWork, DownloadChecksTheWorkDirectoryBeforeTheBundleAndEachPart) {
  // gzip: the image tars' size is needed before the bundle is created.
  {
    Work work;
    writeFile(work.w("images.tgz"), "old");
    FakeSpace small(16384);
    auto st = work.write(Compression::Gzip, 0, &small);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code(), transfer::kFatalCode);
    EXPECT_EQ(st.error().message(),
              "not enough space at " + work.tmp / "work" +
                  ": 64.5 KiB (66048 bytes) needed, 16.0 KiB (16384 bytes) free");
    EXPECT_EQ(bundleNames(work.w("")), std::vector<std::string>{});
  }
  // Parts: a full part is needed before each one.
  {
    Work work;
    FakeSpace small(16384);
    auto st = work.write(Compression::Gzip, 20000, &small);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message().find("19.5 KiB (20000 bytes) needed, 16.0 KiB (16384 bytes) free"),
              std::string::npos)
        << st.error().message();
    EXPECT_EQ(bundleNames(work.w("")), std::vector<std::string>{});
  }
  // zstd's size is unknown before it is written; a part is checked for
  // what is on its way to it, here already a full part with the first
  // output.
  {
    Work work(3 << 20);
    FakeSpace small(512 << 10);
    auto st = work.write(Compression::Zstd, 1 << 20, &small);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message().find("1.0 MiB (1048576 bytes) needed, 512.0 KiB (524288 bytes) free"),
              std::string::npos)
        << st.error().message();
    EXPECT_EQ(small.asked.size(), 1u);
    EXPECT_EQ(bundleNames(work.w("")), std::vector<std::string>{});
  }
  // Enough room: the figures are asked about the work directory.
  Work work;
  FakeSpace plenty(1ull << 40);
  ASSERT_TRUE(work.write(Compression::Gzip, 20000, &plenty)) << work.log;
  EXPECT_EQ(plenty.asked, std::vector<std::string>(4, work.tmp / "work")) << "before each of the 4 parts";
}

// Runs `body` in a child process with a private mount namespace in which
// `dir` is a tmpfs of `bytes`; the child's exit status is the result (77:
// skipped, as without root or namespaces).
int inSmallTmpfs(const std::string& dir, std::size_t bytes, const std::function<bool()>& body) {
  if (::geteuid() != 0) return 77;
  ::mkdir(dir.c_str(), 0755);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    const std::string opts = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0) ::_exit(77);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The disk fills although the figures said there was room: the write's
// ENOSPC reads like the check's message and nothing stays.
TEST(SpaceBeforeWork, ADiskThatFillsAnywayIsReportedCleanly) {
  FakeSpace plenty(1ull << 40);
  Work work(300000);
  ASSERT_TRUE(work.write(Compression::Gzip, 0));
  const std::string bundle = work.w("images.tgz");
  const std::string small = work.tmp / "small";
  int status = inSmallTmpfs(small, 256 << 10, [&] {
    Outcome u = unpack(bundle, small + "/site", &plenty);
    const bool ok = !u.ok && u.error.find("not enough space at " + small + "/site: ") != std::string::npos &&
                    u.error.find("(write " + small + "/site/.a.tar.tmp-") != std::string::npos &&
                    u.error.find(": no space left on device)") != std::string::npos &&
                    listing(small + "/site").empty();
    if (!ok) std::fprintf(stderr, "unpack: %s; left %zu\n", u.error.c_str(), listing(small + "/site").size());
    return ok;
  });
  if (status == 77) GTEST_SKIP() << "needs root and mount namespaces";
  EXPECT_EQ(status, 0);

  // The same for the bundle's parts in a work directory that fills.
  status = inSmallTmpfs(small, 256 << 10, [&] {
    ::mkdir((small + "/work").c_str(), 0755);
    // The inputs live outside the small disk.
    std::ostringstream out;
    auto st = transfer::writeBundle(small + "/work", work.files, out, false, Compression::Zstd, {100000, &plenty});
    const std::string msg = st ? "" : st.error().message();
    const bool ok = !st && msg.find("not enough space at " + small + "/work: ") != std::string::npos &&
                    msg.find(": no space left on device)") != std::string::npos && listing(small + "/work").empty();
    if (!ok) std::fprintf(stderr, "download: %s; left %zu\n", msg.c_str(), listing(small + "/work").size());
    return ok;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
