// The image commands against real loopback registries, skopeo and podman
// (tests/fixtures/image_e2e.sh); skipped where those programs are missing.
#include <gtest/gtest.h>

#include <regex>

#include "support/test_support.h"

namespace {

TEST(ImageEndToEnd, CheckDownloadPushGenerate) {
  auto r = testsupport::runProgram(
      {"bash", testsupport::sourceDir() + "/tests/fixtures/image_e2e.sh", testsupport::plinthorBin()});
  if (r.status == 77) GTEST_SKIP() << r.out;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("image e2e: ok"), std::string::npos) << r.out << r.err;
}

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
