// image unpack and image verify as the operator runs them: real image
// archives packed by real tar and zstd, the tool's exit statuses and the
// lines it prints, and the same files as `zstd -d --long=31 | tar -x`.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using testsupport::runProgram;
using testsupport::TempDir;

// A download work directory's bundle files, with real docker-archive images.
void makeWork(const TempDir& tmp) {
  // The operator / binds tighter than +, so tmp / "work" is joined before it is added to the text.
  // set -e stops the script at the first failing command. index.yaml is written last because it
  // holds the checksums of the finished archives. "\\n" reaches the shell's printf as an escape,
  // while "\n" ends a line of the script itself.
  const std::string script =
      "set -e; w=" + tmp / "work" + "; mkdir -p $w; cd $w\n" +
      "for i in 1 2 3; do bash " + testsupport::sourceDir() +
      "/tests/fixtures/containerd.sh image plinthor-test/img$i:1.0 plinthor-test--img$i--1.0.tar; done\n"
      "printf '#!/bin/sh\\n' > docker-push.sh; cp docker-push.sh docker-push-mono-repo.sh; chmod 700 docker-push*.sh\n"
      "for f in *.tar; do printf '%s:\\n  fileName: %s\\n  sha256Sum: %s\\n' $f $f $(sha256sum $f | cut -d' ' -f1); "
      "done > index.yaml\n";
  auto r = runProgram({"bash", "-c", script});
  // ASSERT leaves only this helper; the calling test goes on with whatever was made.
  ASSERT_EQ(r.status, 0) << r.err;
}

// index.yaml goes in as the last entry, so a reader of the stream meets the images before their
// checksums. --long=30 allows a window of 2^30 bytes, 1 GiB, which is more than zstd accepts by
// default when unpacking; the plain command in the test therefore passes --long=31.
std::string packZstd(const TempDir& tmp, const std::string& name) {
  auto r = runProgram({"bash", "-c",
                       "cd " + tmp / "work" + " && tar -cf - *.tar docker-push.sh docker-push-mono-repo.sh index.yaml |"
                       " zstd -q -3 --long=30 -T0 -o " + tmp / name});
  EXPECT_EQ(r.status, 0) << r.err;
  return tmp / name;
}

TEST(ImageUnpackCommand, UnpacksRealImagesAsTarAndZstdDo) {
  TempDir tmp;
  makeWork(tmp);
  const std::string bundle = packZstd(tmp, "images.tar.zst");
  auto r = runProgram({testsupport::plinthorBin(), "image", "unpack", bundle, "--to", tmp / "site"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("created the file " + tmp / "site/plinthor-test--img2--1.0.tar\n"), std::string::npos) << r.out;
  // Six files are three images, two push scripts and index.yaml.
  EXPECT_NE(r.out.find("Complete. 6 files unpacked into " + tmp / "site\n"), std::string::npos) << r.out;
  auto same = runProgram({"bash", "-c",
                          "mkdir " + tmp / "plain" + " && zstd -q -d --long=31 -c " + bundle + " | tar -x -C " +
                              tmp / "plain" + " && diff -r " + tmp / "plain" + " " + tmp / "site" +
                              " && [ \"$(stat -c %a " + tmp / "site/docker-push.sh" + ")\" = 700 ]"});
  // `diff -r` compares names and contents but not permissions, so the shell line also checks that
  // docker-push.sh kept mode 700.
  EXPECT_EQ(same.status, 0) << same.out << same.err;

  r = runProgram({testsupport::plinthorBin(), "image", "verify", bundle});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("checked 6 files of " + bundle + ": 0 problems, 0 warnings\n"), std::string::npos) << r.out;
  r = runProgram({testsupport::plinthorBin(), "image", "verify", tmp / "site"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // For the bundle all six entries are counted, for the directory three, as many as the images in
  // index.yaml.
  EXPECT_NE(r.out.find("checked 3 files of " + tmp / "site" + ": 0 problems"), std::string::npos) << r.out;
}

TEST(ImageUnpackCommand, ReportsATamperedImageAndExitsOne) {
  TempDir tmp;
  makeWork(tmp);
  // img2's archive replaced by another image after the index was written.
  ASSERT_EQ(runProgram({"bash", testsupport::sourceDir() + "/tests/fixtures/containerd.sh", "image",
                        "plinthor-test/other:1.0", tmp / "work/plinthor-test--img2--1.0.tar"})
                .status,
            0);
  // Packed after the swap, so the bundle carries the new img2 archive with the checksum of the old
  // one.
  const std::string bundle = packZstd(tmp, "images.tar.zst");
  auto r = runProgram({testsupport::plinthorBin(), "image", "unpack", bundle, "--to", tmp / "site"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("error while unpacking the bundle [" + bundle + "]" +
                       " checksum mismatch for [plinthor-test--img2--1.0.tar]"),
            std::string::npos)
      << r.err;
  // The mismatching image must not stay under its final name, while img1, which matches, is kept.
  EXPECT_FALSE(testsupport::exists(tmp / "site/plinthor-test--img2--1.0.tar"));
  EXPECT_TRUE(testsupport::exists(tmp / "site/plinthor-test--img1--1.0.tar"));
  // `ls -A` also lists names that begin with a dot. `grep -c` prints 0 but exits with 1 when
  // nothing matches, hence the `|| true`.
  auto left = runProgram({"bash", "-c", "ls -A " + tmp / "site" + " | grep -c tmp || true"});
  EXPECT_EQ(left.out, "0\n");

  // Each target has exactly one problem: the bundle and work hold the wrong img2, and site has
  // none at all.
  for (const std::string& target : {bundle, tmp / "site", tmp / "work"}) {
    r = runProgram({testsupport::plinthorBin(), "image", "verify", target});
    EXPECT_EQ(r.status, 1) << target << r.out << r.err;
    EXPECT_NE(r.err.find("verification of " + target + " failed: 1 problems"), std::string::npos) << r.err;
  }

  r = runProgram({testsupport::plinthorBin(), "image", "unpack"});
  // Wrong usage gives status 2, which keeps it apart from the 1 of a failed check.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "image unpack takes one argument, the bundle file; got 0\n");
}

}  // namespace
