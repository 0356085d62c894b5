// The image commands against real loopback registries, skopeo and podman
// (the scripts in tests/fixtures/); skipped where those programs are missing.
#include <gtest/gtest.h>

#include <regex>

#include "support/test_support.h"

namespace {

// Runs a fixture script on the binary; its exit status 77 means a needed
// program is missing.
void runFixture(const std::string& script, const std::string& okLine) {
  auto r = testsupport::runProgram(
      {"bash", testsupport::sourceDir() + "/tests/fixtures/" + script, testsupport::plinthorBin()});
  if (r.status == 77) GTEST_SKIP() << r.out;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(okLine), std::string::npos) << r.out << r.err;
}

TEST(ImageEndToEnd, CheckDownloadPushGenerate) { runFixture("image_e2e.sh", "image e2e: ok"); }

// check and generate --exec several images at once through the test bed's
// slow link: the same output and files as one at a time, cut connections
// healed by retries (tests/fixtures/parallel_check_e2e.sh).
TEST(ImageEndToEnd, CheckAndGenerateManyAtOnceOverASlowLink) {
  runFixture("parallel_check_e2e.sh", "parallel check e2e: ok");
}

// image push from a download's bundle into plain, authenticated and TLS
// registries (tests/fixtures/push_e2e.sh).
TEST(ImageEndToEnd, PushIntoRegistries) { runFixture("push_e2e.sh", "push e2e: ok"); }

// Several images at once through the test bed's slow link relay, with podman
// and skopeo: the same text and files as one at a time, cut connections,
// an unknown tag, ctr and podman reading skopeo's tar, and SIGINT
// (tests/fixtures/parallel_download_e2e.sh).
TEST(ImageEndToEnd, ParallelDownloadOverASlowLink) {
  runFixture("parallel_download_e2e.sh", "parallel download e2e: ok");
}

// Both bundle formats from images sharing a base layer, read back by the
// zstd, gzip and tar programs (tests/fixtures/bundle_formats_e2e.sh).
TEST(ImageEndToEnd, BundleFormatsRoundTrip) { runFixture("bundle_formats_e2e.sh", "bundle formats e2e: ok"); }

// Bundles signed with keys made by openssl, checked by hand and by the tool,
// and a table of tampered bundles through verify, unpack and load-images
// (tests/fixtures/signed_bundle_e2e.sh).
TEST(ImageEndToEnd, SignedBundles) { runFixture("signed_bundle_e2e.sh", "signed bundle e2e: ok"); }
// A bundle split for the media, joined by cat and checked by sha256sum, read
// back from its parts; small tmpfs disks refusing work that does not fit
// (tests/fixtures/split_bundle_e2e.sh).
TEST(ImageEndToEnd, SplitBundleAndSmallDisks) { runFixture("split_bundle_e2e.sh", "split bundle e2e: ok"); }

}  // namespace

namespace {

// The two ways an image command ends on error, as the binary reports them.
TEST(ImageCommands, FatalAndAbortReports) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "bad.yaml", "src: not-a-list\n");
  testsupport::writeFile(dir / "ok.yaml", "- src: a/b:1\n  dest: a/b:1\n");
  testsupport::writeFile(dir / "blocker", "a file where a directory is wanted");
  const std::string bin = testsupport::plinthorBin();
  testsupport::ProcOptions opts;
  opts.cwd = dir.path();
  opts.env["TOP_DATA_PATH"] = dir / "data";

  auto abort = testsupport::runProgram({bin, "image", "download", "-f", "bad.yaml", "--script-only"}, opts);
  EXPECT_EQ(abort.status, 2);
  EXPECT_EQ(abort.err.rfind("error while parsing the file bad.yaml: ", 0), 0u) << abort.err;

  auto fatal = testsupport::runProgram({bin, "image", "download", "-f", "ok.yaml", "-d", "blocker/w"}, opts);
  EXPECT_EQ(fatal.status, 1);
  EXPECT_TRUE(std::regex_match(fatal.err, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d error while creating the dir blocker/w mkdir .*\n)")))
      << fatal.err;

  auto check = testsupport::runProgram({bin, "image", "check", "-f", "missing.yaml"}, opts);
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.err, "open missing.yaml: no such file or directory\n");
}

}  // namespace
