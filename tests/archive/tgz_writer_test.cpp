// The bundle archive: bytes against Go's archive/tar, round trips through GNU
// tar, gzip and zstd, and every way it can fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "archive/tgz_writer.h"
#include "core/sha256.h"
#include "support/test_support.h"

namespace {

using testsupport::runProgram;
using testsupport::TempDir;

// Opens `path` for the archive the way the bundle step does.
class OutFile {
 public:
  explicit OutFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666)) {}
  ~OutFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string gunzip(const std::string& path) {
  auto r = runProgram({"gzip", "-dc", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

void setMtime(const std::string& path, std::int64_t sec, long nsec) {
  timespec ts[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

// Small chunks and several threads, so that even small inputs cross members.
archive::TgzOptions smallChunks() {
  archive::TgzOptions o;
  o.gzip.chunkSize = 4096;
  o.gzip.threads = 3;
  return o;
}

// The files of files.tsv, made as regen.sh makes them, give the bytes that
// Go's archive/tar wrote for them. Owners must be settable (root), or be ours.
TEST(CreateTgz, MatchesGoArchiveTar) {
  const std::string data = testsupport::testdataDir() + "/archive/";
  TempDir dir;
  std::ifstream list(data + "files.tsv");
  std::vector<std::string> paths;
  std::string line;
  bool owned = true;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string name, size, mode, sec, nsec, uid, gid;
    std::getline(in, name, '\t');
    in >> size >> mode >> sec >> nsec >> uid >> gid;
    const std::string pattern = "plinthor archive test\n";
    std::string content;
    while (content.size() < std::stoul(size)) content += pattern;
    content.resize(std::stoul(size));
    const std::string path = dir / name;
    testsupport::writeFile(path, content);
    if (::chown(path.c_str(), std::stoul(uid), std::stoul(gid)) != 0) {
      struct stat st;
      ::stat(path.c_str(), &st);
      owned = owned && st.st_uid == std::stoul(uid) && st.st_gid == std::stoul(gid);
    }
    ASSERT_EQ(::chmod(path.c_str(), std::stoul(mode, nullptr, 8)), 0);
    setMtime(path, std::stoll(sec), std::stol(nsec));
    paths.push_back(path);
  }
  if (!owned) GTEST_SKIP() << "needs root to give the files the owners of the golden data";

  testsupport::writeFile(dir / "passwd", "root:x:0:0:root:/root:/bin/sh\n");
  testsupport::writeFile(dir / "group", "root:x:0:\n");
  archive::TgzOptions opts = smallChunks();
  opts.passwdPath = dir / "passwd";
  opts.groupPath = dir / "group";
  {
    OutFile out(dir / "out.tgz");
    auto s = archive::createTgz(paths, out.fd(), opts);
    ASSERT_TRUE(s) << s.error().message();
  }
  std::string golden = testsupport::readFile(data + "golden.tar");
  std::string ours = gunzip(dir / "out.tgz");
  ASSERT_EQ(ours.size(), golden.size());
  for (std::size_t off = 0; off < golden.size(); off += 512) {
    ASSERT_EQ(ours.substr(off, 512), golden.substr(off, 512)) << "block at " << off;
  }
}

// The tar program's option that reads a bundle of the given compression.
std::string tarFilter(archive::Compression c) {
  return c == archive::Compression::Zstd ? "--use-compress-program=zstd --long=31" : "--gzip";
}

// `tar -tv --full-time` lines, split into mode, owner, size, date, time, name.
std::vector<std::vector<std::string>> tarListing(const std::string& tgz,
                                                 archive::Compression compression = archive::Compression::Gzip) {
  auto r = runProgram({"tar", tarFilter(compression), "--full-time", "--quoting-style=literal", "-tvf", tgz});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::vector<std::string>> rows;
  for (const auto& l : testsupport::lines(r.out)) {
    std::istringstream in(l);
    std::vector<std::string> cols(5);
    for (auto& c : cols) in >> c;
    std::string name;
    std::getline(in, name);
    cols.push_back(name.substr(1));
    rows.push_back(cols);
  }
  return rows;
}

TEST(CreateTgz, RoundTripThroughGnuTar) {
  TempDir dir;
  ::mkdir((dir / "src").c_str(), 0755);
  ::mkdir((dir / "src/deeper").c_str(), 0755);
  struct File {
    std::string rel;
    std::string content;
    unsigned mode;
    std::int64_t mtime;
  };
  std::string random(300000, '\0');
  unsigned x = 12345;
  for (auto& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of a text-like layer\n";
  const std::vector<File> files = {
      {"src/z-first.tar", random, 0644, 1600000000},
      {"src/deeper/a-second.tar", text, 0600, 1700000123},
      {"src/empty", "", 0755, 1500000000},
      {"src/block", std::string(512, 'b'), 0640, 1650000000},
      {"src/" + std::string(140, 'n') + ".tar", "long", 0644, 1650000000},
      {"src/gr\xc3\xbc\xc3\x9f.tar", "non-ascii", 0644, 1650000000},
  };
  std::vector<std::string> paths;
  for (const auto& f : files) {
    testsupport::writeFile(dir / f.rel, f.content, f.mode);
    ASSERT_EQ(::chmod((dir / f.rel).c_str(), f.mode), 0);
    setMtime(dir / f.rel, f.mtime, 0);
    paths.push_back(dir / f.rel);
  }
  // A symbolic link is archived as the file it points to, under its own name.
  ASSERT_EQ(::symlink((dir / "src/block").c_str(), (dir / "src/link").c_str()), 0);
  paths.push_back(dir / "src/link");

  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  archive::TgzOptions opts = smallChunks();
  opts.progress = [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); };
  {
    OutFile out(dir / "b.tgz");
    auto s = archive::createTgz(paths, out.fd(), opts);
    ASSERT_TRUE(s) << s.error().message();
  }
  EXPECT_EQ(runProgram({"gzip", "-t", dir / "b.tgz"}).status, 0);

  auto rows = tarListing(dir / "b.tgz");
  ASSERT_EQ(rows.size(), files.size() + 1);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& f = files[i];
    const auto& row = rows[i];
    std::string base = f.rel.substr(f.rel.rfind('/') + 1);
    EXPECT_EQ(row[5], base) << "entries are flat and in list order";
    EXPECT_EQ(row[0][0], '-');
    EXPECT_EQ(row[2], std::to_string(f.content.size()));
  }
  EXPECT_EQ(rows.back()[5], "link");
  EXPECT_EQ(rows.back()[0], "-rw-r-----");

  ::mkdir((dir / "x").c_str(), 0755);
  auto r = runProgram({"tar", "-xzpf", dir / "b.tgz", "-C", dir / "x"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& f : files) {
    std::string out = dir / ("x/" + f.rel.substr(f.rel.rfind('/') + 1));
    EXPECT_EQ(testsupport::readFile(out), f.content) << out;
    struct stat st;
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, f.mode) << out;
    EXPECT_EQ(st.st_mtim.tv_sec, f.mtime) << out;
  }
  EXPECT_EQ(testsupport::readFile(dir / "x/link"), std::string(512, 'b'));

  std::uint64_t total = random.size() + text.size() + 512 + 4 + 9 + 512;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(total, total));
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1].first, progress[i].first);
}

TEST(CreateTgz, RelativePathPrefixesTheEntryName) {
  TempDir dir;
  testsupport::writeFile(dir / "f.tar", "x");
  {
    OutFile out(dir / "r.tgz");
    archive::TgzWriter tw(out.fd());
    ASSERT_TRUE(archive::addToTgz(tw, dir / "f.tar", "some//dir/"));
    ASSERT_TRUE(tw.finish());
  }
  auto rows = tarListing(dir / "r.tgz");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][5], "some/dir/f.tar");
}

// Go's gzip.Writer header: no name, no time, no extra flags, OS unknown; and
// an empty list still makes a whole archive (the two end blocks).
TEST(CreateTgz, EmptyListAndGzipHeader) {
  TempDir dir;
  {
    OutFile out(dir / "e.tgz");
    ASSERT_TRUE(archive::createTgz({}, out.fd()));
  }
  std::string gz = testsupport::readFile(dir / "e.tgz");
  ASSERT_GE(gz.size(), 18u);
  EXPECT_EQ(gz.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
  EXPECT_EQ(gunzip(dir / "e.tgz"), std::string(1024, '\0'));
  auto r = runProgram({"tar", "-tzf", dir / "e.tgz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(CreateTgz, FailuresNameTheFile) {
  TempDir dir;
  testsupport::writeFile(dir / "ok.tar", "fine");
  ::mkdir((dir / "adir").c_str(), 0755);
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir / "missing.tar", "open " + dir / "missing.tar" + ": no such file or directory"},
      {dir / "adir", dir / "adir" + " is not a regular file"},
  };
  for (auto compression : {archive::Compression::Gzip, archive::Compression::Zstd}) {
    archive::TgzOptions opts;
    opts.compression = compression;
    for (const auto& c : cases) {
      {
        OutFile out(dir / "f.tgz");
        auto s = archive::createTgz({dir / "ok.tar", c.path, dir / "ok.tar"}, out.fd(), opts);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().message(), c.message);
      }
      // The files before the failing one make a whole archive.
      auto rows = tarListing(dir / "f.tgz", compression);
      ASSERT_EQ(rows.size(), 1u) << c.path;
      EXPECT_EQ(rows[0][5], "ok.tar");
    }
  }
}

TEST(CreateTgz, ReadErrorNamesTheFile) {
  TempDir dir;
  OutFile out(dir / "f.tgz");
  // /proc/self/mem is a regular file of size 0 whose first byte cannot be read.
  auto s = archive::createTgz({"/proc/self/mem"}, out.fd());
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message().find("/proc/self/mem"), std::string::npos) << s.error().message();
}

// Every write error comes back, also from the last writes of the streams; a
// full disk reads as such, with the system's words.
TEST(CreateTgz, WriteErrorsAreReturned) {
  TempDir dir;
  testsupport::writeFile(dir / "small.tar", "tiny");
  std::string big(3 << 20, 'z');
  testsupport::writeFile(dir / "big.tar", big);
  archive::TgzOptions gzip = smallChunks();
  archive::TgzOptions zstd;
  zstd.compression = archive::Compression::Zstd;
  zstd.zstd.bufferSize = 1 << 20;
  for (const auto& opts : {gzip, zstd}) {
    for (const auto& files : {std::vector<std::string>{}, std::vector<std::string>{dir / "small.tar"},
                              std::vector<std::string>{dir / "big.tar", dir / "small.tar"}}) {
      int fd = ::open("/dev/full", O_WRONLY);
      ASSERT_GE(fd, 0);
      auto s = archive::createTgz(files, fd, opts);
      ::close(fd);
      ASSERT_FALSE(s) << files.size();
      EXPECT_EQ(s.error().message().rfind("not enough space at /dev: ", 0), 0u) << s.error().message();
      EXPECT_TRUE(s.error().message().ends_with(" free (write /dev/full: no space left on device)"))
          << s.error().message();
    }
    // The name given for messages replaces the descriptor's path.
    int fd = ::open("/dev/full", O_WRONLY);
    archive::TgzOptions named = opts;
    named.gzip.outputName = named.zstd.outputName = "images.tgz.tmp";
    auto s = archive::createTgz({dir / "small.tar"}, fd, named);
    ::close(fd);
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().message().ends_with(" free (write images.tgz.tmp: no space left on device)"))
        << s.error().message();
  }
}

// Many members, written in order by several threads, decompress to the input.
TEST(ParallelGzip, MembersKeepTheirOrder) {
  TempDir dir;
  std::string input;
  for (int i = 0; i < 200000; ++i) input += std::to_string(i * 7919 % 100003) + (i % 13 ? " " : "\n");
  {
    OutFile out(dir / "p.gz");
    archive::ParallelGzipWriter gz(out.fd(), {.chunkSize = 5000, .threads = 4, .chunksInFlight = 5});
    for (std::size_t off = 0; off < input.size(); off += 777) {
      ASSERT_TRUE(gz.write(input.data() + off, std::min<std::size_t>(777, input.size() - off)));
    }
    ASSERT_TRUE(gz.finish());
    EXPECT_EQ(gz.bytesIn(), input.size());
    EXPECT_EQ(gz.bytesOut(), testsupport::readFile(dir / "p.gz").size());
  }
  EXPECT_EQ(gunzip(dir / "p.gz"), input);
}

// Bytes that are the same on every run: a pseudo-random mix of binary and
// text, so the gzip stream spans several members.
std::string mixedContent(std::size_t size, unsigned seed) {
  std::string out;
  unsigned x = seed;
  for (int i = 0; out.size() < size; ++i) {
    if (i % 3 == 0) {
      for (int k = 0; k < 700; ++k) out += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    } else {
      out += "layer line " + std::to_string(i) + " of a base image\n";
    }
  }
  return out;
}

// The default bundle stays what it has always been, byte for byte: the digest
// was taken from the writer before zstd bundles existed.
TEST(CreateTgz, DefaultGzipBytesAreUnchanged) {
  TempDir dir;
  std::string mixed = mixedContent(5u << 19, 42);
  struct File {
    std::string name, content;
    unsigned mode;
    std::int64_t mtime;
  } files[] = {{"a.tar", mixed, 0644, 1700000000}, {"b.sh", "echo hello\n", 0700, 1700000001}};
  std::vector<std::string> paths;
  for (const auto& f : files) {
    testsupport::writeFile(dir / f.name, f.content);
    ASSERT_EQ(::chmod((dir / f.name).c_str(), f.mode), 0);
    if (::chown((dir / f.name).c_str(), 0, 0) != 0) GTEST_SKIP() << "needs root to give the files owner 0";
    setMtime(dir / f.name, f.mtime, 0);
    paths.push_back(dir / f.name);
  }
  testsupport::writeFile(dir / "passwd", "root:x:0:0:root:/root:/bin/sh\n");
  testsupport::writeFile(dir / "group", "root:x:0:\n");
  archive::TgzOptions opts;
  opts.passwdPath = dir / "passwd";
  opts.groupPath = dir / "group";
  {
    OutFile out(dir / "out.tgz");
    ASSERT_TRUE(archive::createTgz(paths, out.fd(), opts));
  }
  EXPECT_EQ(plinthor::sha256Hex(testsupport::readFile(dir / "out.tgz")),
            "20192b367367ebd3d084716abe1341f996fce12fb9d8db1cd511c2ed8191685c");
}

// A zstd bundle holds the very tar bytes of the gzip one, is read by the zstd
// program, and stores a file repeated later in the archive about once.
TEST(ZstdBundle, SameTarAsGzipAndRepeatsStoredOnce) {
  TempDir dir;
  const std::string base = mixedContent(3 << 20, 7);  // a shared layer
  testsupport::writeFile(dir / "one.tar", base + "one");
  testsupport::writeFile(dir / "two.tar", "two" + base);
  testsupport::writeFile(dir / "three.tar", base);
  testsupport::writeFile(dir / "index.yaml", "one.tar: {}\n");
  const std::vector<std::string> paths = {dir / "one.tar", dir / "two.tar", dir / "three.tar", dir / "index.yaml"};
  {
    OutFile out(dir / "b.tgz");
    ASSERT_TRUE(archive::createTgz(paths, out.fd()));
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  archive::TgzOptions opts;
  opts.compression = archive::Compression::Zstd;
  opts.zstd.bufferSize = 100000;  // many hand-overs, none aligned to a block
  opts.zstd.threads = 2;
  opts.progress = [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); };
  {
    OutFile out(dir / "b.tar.zst");
    auto s = archive::createTgz(paths, out.fd(), opts);
    ASSERT_TRUE(s) << s.error().message();
  }
  auto tar = runProgram({"zstd", "-dc", "--long=31", dir / "b.tar.zst"});
  ASSERT_EQ(tar.status, 0) << tar.err;
  EXPECT_TRUE(tar.out == gunzip(dir / "b.tgz")) << "zstd and gzip bundles hold different tar bytes";
  const std::uint64_t total = 3 * base.size() + 6 + 12;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(total, total));

  const auto zstdSize = testsupport::readFile(dir / "b.tar.zst").size();
  const auto gzipSize = testsupport::readFile(dir / "b.tgz").size();
  EXPECT_LT(zstdSize, base.size());            // three copies, stored about once
  EXPECT_GT(gzipSize, 2 * base.size() * 0.8);  // gzip sees only 32 KiB back
  // The window fits the archive, so a small bundle needs no --long to be read.
  EXPECT_EQ(runProgram({"zstd", "-t", dir / "b.tar.zst"}).status, 0);
  ::mkdir((dir / "x").c_str(), 0755);
  auto x = runProgram({"tar", tarFilter(archive::Compression::Zstd), "-xf", dir / "b.tar.zst", "-C", dir / "x"});
  ASSERT_EQ(x.status, 0) << x.err;
  EXPECT_TRUE(testsupport::readFile(dir / "x/two.tar") == "two" + base);
}

TEST(ZstdBundle, WindowFollowsTheInputSize) {
  const struct {
    std::uint64_t size;
    int log;
  } cases[] = {{0, 30}, {1, 20}, {1 << 20, 20}, {(1 << 20) + 1, 21}, {300'000'000, 29},
               {std::uint64_t{1} << 30, 30}, {std::uint64_t{5} << 30, 30}};
  for (const auto& c : cases) EXPECT_EQ(archive::zstdWindowLog(c.size), c.log) << c.size;
}

}  // namespace
