// image unpack and image verify: round trips of both formats (our writer,
// real tar with gzip and zstd), a table of damaged and hostile bundles each
// refused with its message and nothing half-written, and verification of
// bundles and directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "archive/tar_header.h"
#include "archive/tgz_writer.h"
#include "fs/atomic_file.h"
#include "core/sha256.h"
#include "fs/files.h"
#include "support/compress.h"
#include "support/test_support.h"
#include "transfer/stop.h"
#include "transfer/unpack.h"
#include "transfer/verify.h"

namespace {

using testsupport::padded;
using testsupport::RawHeader;
using testsupport::rawHeader;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::tarEnd;
using testsupport::tarFile;
using testsupport::TempDir;

// One member of a bundle. The same values serve to build the archive and to check what unpacking
// wrote.
struct File {
  std::string name;
  std::string data;
  unsigned mode;
};

// A work directory's outputs: two image tars, the push scripts, the index.
std::vector<File> bundleFiles() {
  // The marker "b-layer" occurs once in the finished archive, which lets damagedBundles find
  // b.tar's data by searching for it.
  const std::string a(70000, 'a'), b = "b-layer" + std::string(5000, 'b');
  // The digests are taken over the plain tar bytes, before the bundle is compressed, and are
  // looked up by file name.
  const std::string index = "a.tar:\n  fileName: a.tar\n  sha256Sum: " + plinthor::sha256Hex(a) +
                            "\nb.tar:\n  fileName: b.tar\n  sha256Sum: " + plinthor::sha256Hex(b) + "\n";
  // Other tests use these positions: files[0] is a.tar, files[1] is b.tar and files[4] is the
  // index. With the index last, the tars pass through before their expected digests are known.
  return {{"a.tar", a, 0644},
          {"b.tar", b, 0640},
          {"docker-push.sh", "#!/bin/sh\necho push\n", 0700},
          {"docker-push-mono-repo.sh", "#!/bin/sh\necho mono\n", 0700},
          {"index.yaml", index, 0700}};
}

std::string tarOf(const std::vector<File>& files) {
  std::string t;
  for (const auto& f : files) t += tarFile(f.name, f.data, f.mode);
  return t + tarEnd();
}

struct Unpacked {
  bool ok = false;
  std::string out;
  std::string error;
  int code = 0;
};

// Turns the returned status into plain fields: error stays empty and code 0 on success. On
// failure, out still holds what was printed before the stop.
Unpacked unpack(const std::string& bundle, const std::string& dir) {
  std::ostringstream out;
  auto st = transfer::unpackBundle({bundle, dir, false}, out);
  Unpacked u{static_cast<bool>(st), out.str(), st ? "" : st.error().message(), st ? 0 : st.error().code()};
  return u;
}

// An unreadable directory gives a made-up name, not an empty list, so that it cannot pass for an
// existing empty directory in the tests that expect nothing to be kept.
std::vector<std::string> listing(const std::string& dir) {
  auto names = fs::ReadDirNames(dir);
  return names ? *names : std::vector<std::string>{"<unreadable>"};
}

// Checks contents and modes file by file, then the directory's listing, so a file too many fails
// as well as one missing.
void expectUnpacked(const std::vector<File>& files, const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& f : files) {
    names.push_back(f.name);
    EXPECT_EQ(readFile(dir + "/" + f.name), f.data) << f.name;
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/" + f.name).c_str(), &st), 0);
    // The mask 07777 takes in the set-uid, set-gid and sticky bits, so a mode that gained one of
    // them would be noticed.
    EXPECT_EQ(st.st_mode & 07777, f.mode) << f.name;
  }
  // The listing is compared in sorted order, which differs from the bundle's: '-' comes before
  // '.', so docker-push-mono-repo.sh precedes docker-push.sh.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(listing(dir), names);
}

TEST(ImageUnpack, RoundTripsOurWriterAndRealTarWithGzipAndZstd) {
  TempDir tmp;
  const auto files = bundleFiles();
  std::vector<std::string> paths;
  ::mkdir((tmp / "work").c_str(), 0755);
  for (const auto& f : files) {
    // The chmod after the write sets the exact mode, whatever the umask took from it; the archives
    // record that mode and expectUnpacked compares it.
    testsupport::writeFile(tmp / ("work/" + f.name), f.data, f.mode);
    ::chmod((tmp / ("work/" + f.name)).c_str(), f.mode);
    paths.push_back(tmp / ("work/" + f.name));
  }
  {
    // Small members, so the stream has many of them.
    archive::TgzOptions o;
    o.gzip.chunkSize = 4096;
    auto out = fs::AtomicFile::Create(tmp / "ours.tgz", {0644});
    ASSERT_TRUE(out);
    ASSERT_TRUE(archive::createTgz(paths, out->fd(), o));
    ASSERT_TRUE(out->Commit());
  }
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  // The / binds tighter than +, so tmp / "work" is joined into a path first. With -C the members
  // are stored under their bare names, which matters because unpacking refuses names with a
  // directory part.
  auto tarCmd = [&](const std::string& compressor) {
    std::string cmd = "tar -C " + tmp / "work" + " -cf -";
    for (const auto& n : names) cmd += " " + n;
    return cmd + " | " + compressor;
  };
  // --long=30 allows a window of 1 GiB, above the 128 MiB that a zstd decoder accepts by default.
  // The input comes from a pipe, so its small size is not known to the compressor in advance.
  for (const auto& [bundle, make] : std::vector<std::pair<std::string, std::string>>{
           {"gnu.tgz", tarCmd("gzip -6 > " + tmp / "gnu.tgz")},
           {"gnu.tar.zst", tarCmd("zstd -q -3 --long=30 -T0 -o " + tmp / "gnu.tar.zst")},
           // Named like the other format: detection goes by content.
           {"zstd-named.tgz", tarCmd("zstd -q --long=30 -o " + tmp / "zstd-named.tgz")}}) {
    auto r = runProgram({"sh", "-c", make});
    // The status of a pipeline is that of its last command, here the compressor; a failure of tar
    // would show up only when the bundle is unpacked.
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const std::string bundle : {"ours.tgz", "gnu.tgz", "gnu.tar.zst", "zstd-named.tgz"}) {
    // None of these three directory levels exists yet, so unpacking has to create the whole path.
    const std::string dir = tmp / ("out-" + bundle + "/new/deeper");
    Unpacked u = unpack(tmp / bundle, dir);
    ASSERT_TRUE(u.ok) << bundle << ": " << u.error;
    expectUnpacked(files, dir);
    EXPECT_NE(u.out.find("Complete. 5 files unpacked into " + dir), std::string::npos) << u.out;
    // Both tars are named in the index with a checksum, so there is nothing to warn about.
    EXPECT_EQ(u.out.find("warning"), std::string::npos) << u.out;
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // Unpacking again over the same files replaces them.
    EXPECT_TRUE(unpack(tmp / bundle, dir).ok) << bundle;
  }
}

// A bundle that breaks somewhere: what the error says, and what is left.
struct Damaged {
  const char* what;
  std::string bundle;                 // compressed bytes
  std::string error;                  // part of the error's text; empty for a cut stream
  std::vector<std::string> kept;      // files that take their final names
};

// Builds the cases shared by the unpack and the verify tests. Each one yields a single problem,
// which the verify test relies on when it expects "1 problems". The root is the caller's temporary
// directory, so the absolute name and the symbolic link's target point to a place that can be
// checked afterwards.
std::vector<Damaged> damagedBundles(const std::string& root) {
  auto files = bundleFiles();
  const std::string whole = tarOf(files);
  std::vector<Damaged> cases;
  // A flipped byte inside b.tar's data: the stream is fine, the digest is not.
  {
    std::string tar = whole;
    // A tar header's checksum covers the header alone, so changing a data byte leaves the archive
    // well formed and only the digest from the index can tell. The other four files are still
    // kept.
    const std::size_t at = tar.find("b-layer");
    tar[at] = 'B';
    cases.push_back({"flipped layer byte", testsupport::zstdBytes(tar),
                     "checksum mismatch for [b.tar]: index.yaml has " + plinthor::sha256Hex(files[1].data) +
                         ", the file has " + plinthor::sha256Hex("B" + files[1].data.substr(1)),
                     {"a.tar", "docker-push-mono-repo.sh", "docker-push.sh", "index.yaml"}});
  }
  // A flipped byte in the compressed stream: nothing can be trusted.
  for (const auto& [fmt, compressed] : {std::pair{"gzip", testsupport::gzipBytes(whole)},
                                        std::pair{"zstd", testsupport::zstdBytes(whole)}}) {
    std::string bad = compressed;
    // A gzip stream ends with a 4-byte CRC-32 and a 4-byte length, so the sixth byte from the end
    // belongs to the CRC. The damage comes to light after all the members have been read, and
    // still none of them may be kept.
    bad[bad.size() - 6] = static_cast<char>(bad[bad.size() - 6] ^ 0x10);
    cases.push_back({"flipped stream byte", bad, std::string("damaged ") + fmt + " stream: ", {}});
    // The empty text makes the unpack test look for "stream ends unexpectedly", while the verify
    // test then checks just the number of problems.
    cases.push_back({"cut stream", compressed.substr(0, compressed.size() * 2 / 3), "", {}});
  }
  // The index names a tar the bundle lacks.
  {
    // The index stays as it was and still names b.tar. The files that are present pass their
    // checks and are kept.
    std::vector<File> noB;
    for (const auto& f : files) {
      if (f.name != "b.tar") noB.push_back(f);
    }
    cases.push_back({"missing tar", testsupport::gzipBytes(tarOf(noB)),
                     "[b.tar] is named in index.yaml but missing from the bundle",
                     {"a.tar", "docker-push-mono-repo.sh", "docker-push.sh", "index.yaml"}});
  }
  // No index at all.
  cases.push_back({"no index", testsupport::zstdBytes(tarFile("a.tar", "a") + tarEnd()),
                   "the bundle holds no index.yaml", {}});
  // Hostile entries after a good one: the good one must not stay either.
  const std::string first = tarFile("a.tar", files[0].data);
  // A pax record begins with its own total length, here "22 path=../../escaped" and a newline. Its
  // path replaces the name of the member that follows, so the harmless name "ok" in that header
  // must not be the one that is judged.
  const std::string paxPath = archive::paxRecord("path", "../../escaped");
  for (const auto& [what, entry, error] : std::vector<std::tuple<const char*, std::string, std::string>>{
           {"dot-dot name", tarFile("../escaped", "x"), "entry [../escaped]: a name with a .. component is refused"},
           {"absolute name", tarFile(root + "/escaped", "x"),
            "entry [" + root + "/escaped]: an absolute name is refused"},
           {"directory part", tarFile("sub/escaped", "x"), "entry [sub/escaped]: a name with a directory part is refused"},
           {"symlink", rawHeader({.name = "escaped", .type = '2', .linkName = root + "/escaped"}),
            "entry [escaped]: a symbolic link is refused"},
           {"hard link", rawHeader({.name = "escaped", .type = '1', .linkName = "/etc/passwd"}),
            "entry [escaped]: a hard link is refused"},
           {"pax path", rawHeader({.name = "PaxHeader", .type = 'x', .size = paxPath.size()}) + padded(paxPath) +
                            tarFile("ok", "x"),
            "entry [../../escaped]: a name with a .. component is refused"},
       }) {
    // These bundles have no index either, so the expected error shows that the entry is refused
    // when it is met, before the check for index.yaml. The a.tar read ahead of it must be gone
    // too.
    cases.push_back({what, testsupport::zstdBytes(first + entry + tarEnd()), error, {}});
  }
  return cases;
}

TEST(ImageUnpack, RefusesDamagedAndHostileBundlesLeavingNothingHalfWritten) {
  TempDir tmp;
  const auto files = bundleFiles();
  for (const auto& c : damagedBundles(tmp.path())) {
    SCOPED_TRACE(c.what);
    const std::string bundle = tmp / "bundle";
    testsupport::writeFile(bundle, c.bundle);
    const std::string dir = tmp / "out";
    Unpacked u = unpack(bundle, dir);
    ASSERT_FALSE(u.ok) << u.out;
    EXPECT_EQ(u.code, transfer::kFatalCode);
    const std::string lead = "error while unpacking the bundle [" + bundle + "]: ";
    ASSERT_EQ(u.error.rfind(lead, 0), 0u) << u.error;
    // The lead was checked to stand at the very start; the reason may be anywhere after it.
    EXPECT_NE(u.error.find(c.error.empty() ? "stream ends unexpectedly" : c.error), std::string::npos) << u.error;
    // Only the files that passed keep their names; no temporary file stays.
    EXPECT_EQ(listing(dir), c.kept);
    for (const auto& k : c.kept) {
      for (const auto& f : files) {
        if (f.name == k) {
          EXPECT_EQ(readFile(dir + "/" + k), f.data) << k;
        }
      }
    }
    // Seen from out, ../escaped would land here, and ../../escaped one level higher, beside the
    // temporary directory; the next line looks there.
    EXPECT_FALSE(testsupport::exists(tmp / "escaped"));
    EXPECT_FALSE(testsupport::exists(tmp.path().substr(0, tmp.path().rfind('/')) + "/escaped"));
    EXPECT_EQ(listing(tmp.path()), (std::vector<std::string>{"bundle", "out"}));
    // The next case must start without the directory, or files kept from this one would appear in
    // its listing.
    ASSERT_EQ(runProgram({"rm", "-rf", dir}).status, 0);
  }
}

TEST(ImageUnpack, WarnsAboutFilesTheIndexDoesNotCheck) {
  TempDir tmp;
  auto files = bundleFiles();
  // b.tar recorded without a checksum (an index from a resumed download),
  // and an extra tar the index does not name.
  files[4].data = "a.tar:\n  sha256Sum: " + plinthor::sha256Hex(files[0].data) + "\nb.tar:\n  sha256Sum: \"\"\n";
  // This tar follows index.yaml in the bundle, so it arrives when the index has already been read.
  files.push_back({"extra.tar", "extra", 0600});
  testsupport::writeFile(tmp / "b.tar.zst", testsupport::zstdBytes(tarOf(files)));
  Unpacked u = unpack(tmp / "b.tar.zst", tmp / "out");
  // A missing checksum and an unnamed tar are warnings and do not make unpacking fail.
  ASSERT_TRUE(u.ok) << u.error;
  EXPECT_NE(u.out.find("warning: index.yaml has no checksum for [b.tar]; it is not verified\n"), std::string::npos)
      << u.out;
  EXPECT_NE(u.out.find("warning: [extra.tar] is not named in index.yaml; it is not verified\n"), std::string::npos)
      << u.out;
  // All six files are in place, the two unverified tars included.
  expectUnpacked(files, tmp / "out");
}

// The single problems are described in out; error holds the closing line with their number.
struct Verified {
  bool ok;
  std::string out;
  std::string error;
};

Verified verify(const std::string& path) {
  std::ostringstream out;
  auto st = transfer::verifyImages(path, out, false);
  return {static_cast<bool>(st), out.str(), st ? "" : st.error().message()};
}

TEST(ImageVerify, ChecksBundlesWithoutExtracting) {
  TempDir tmp;
  const auto files = bundleFiles();
  testsupport::writeFile(tmp / "good.tgz", testsupport::gzipBytes(tarOf(files)));
  Verified good = verify(tmp / "good.tgz");
  EXPECT_TRUE(good.ok) << good.out;
  // For a bundle the count takes in every member, scripts and index too; for a directory, in the
  // test below, it covers the tars alone.
  EXPECT_EQ(good.out, "verifying the bundle " + tmp / "good.tgz" + "\nchecked 5 files of " + tmp / "good.tgz" +
                          ": 0 problems, 0 warnings\n");
  // Verification has read the whole bundle without writing a file next to it.
  EXPECT_EQ(listing(tmp.path()), std::vector<std::string>{"good.tgz"});

  for (const auto& c : damagedBundles(tmp.path())) {
    SCOPED_TRACE(c.what);
    testsupport::writeFile(tmp / "bad", c.bundle);
    Verified v = verify(tmp / "bad");
    EXPECT_FALSE(v.ok);
    // The number must be exactly one, so a fault may not set off further reports, such as a
    // missing index after a cut stream.
    EXPECT_EQ(v.error, "verification of " + tmp / "bad" + " failed: 1 problems");
    if (!c.error.empty()) {
      EXPECT_NE(v.out.find(c.error), std::string::npos) << v.out;
    }
  }
  EXPECT_EQ(listing(tmp.path()), (std::vector<std::string>{"bad", "good.tgz"}));
}

TEST(ImageVerify, ChecksWorkDirectoriesAndUnpackedBundles) {
  TempDir tmp;
  const auto files = bundleFiles();
  // Work directory: tars under images/ (with .info files), the index beside it.
  ::mkdir((tmp / "work").c_str(), 0755);
  ::mkdir((tmp / "work/images").c_str(), 0755);
  for (const auto& f : files) {
    const bool tar = f.name.ends_with(".tar");
    testsupport::writeFile(tmp / ("work/" + std::string(tar ? "images/" : "") + f.name), f.data);
    // The .info files must be neither counted nor warned about, as the totals below show.
    if (tar) testsupport::writeFile(tmp / ("work/images/" + f.name + ".info"), "info");
  }
  Verified v = verify(tmp / "work");
  EXPECT_TRUE(v.ok) << v.out;
  EXPECT_NE(v.out.find("checked 2 files of " + tmp / "work" + ": 0 problems, 0 warnings"), std::string::npos) << v.out;

  // A tar with other bytes of the same size, a missing one, an unnamed one.
  testsupport::writeFile(tmp / "work/images/a.tar", std::string(70000, 'A'));
  ::unlink((tmp / "work/images/b.tar").c_str());
  testsupport::writeFile(tmp / "work/images/new.tar", "n");
  // Two problems are expected from three changes, since the unnamed new.tar is just a warning.
  v = verify(tmp / "work");
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.error, "verification of " + tmp / "work" + " failed: 2 problems");
  EXPECT_NE(v.out.find("checksum mismatch for [a.tar]"), std::string::npos) << v.out;
  EXPECT_NE(v.out.find("[b.tar] is named in index.yaml but missing from " + tmp / "work/images"), std::string::npos)
      << v.out;
  EXPECT_NE(v.out.find("warning: [new.tar] is not named in index.yaml"), std::string::npos) << v.out;

  // Unpacked bundle: everything flat.
  testsupport::writeFile(tmp / "b.tar.zst", testsupport::zstdBytes(tarOf(files)));
  // Here the tars lie beside the index and there is no images directory, so the same check has to
  // find them in the other layout.
  ASSERT_TRUE(unpack(tmp / "b.tar.zst", tmp / "flat").ok);
  v = verify(tmp / "flat");
  EXPECT_TRUE(v.ok) << v.out;
  EXPECT_NE(v.out.find("checked 2 files"), std::string::npos) << v.out;

  // No index; an index naming a path outside the directory; nothing there.
  ::unlink((tmp / "flat/index.yaml").c_str());
  v = verify(tmp / "flat");
  EXPECT_NE(v.out.find("there is no index.yaml in " + tmp / "flat"), std::string::npos) << v.out;
  // The file b.tar.zst does exist one level up, so the message must come from the name itself and
  // not from a failed lookup.
  testsupport::writeFile(tmp / "flat/index.yaml", "../b.tar.zst:\n  sha256Sum: x\n");
  v = verify(tmp / "flat");
  EXPECT_NE(v.out.find("index.yaml names [../b.tar.zst], a name with a .. component"), std::string::npos) << v.out;
  v = verify(tmp / "nothing");
  EXPECT_FALSE(v.ok);
  // A path that cannot be read is reported as an error of its own, without a count of problems.
  EXPECT_EQ(v.error, "error while reading " + tmp / "nothing" + ": stat " + tmp / "nothing" +
                         ": no such file or directory");
}

}  // namespace
