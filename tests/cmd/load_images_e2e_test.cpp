// load-images with the real ctr against a private containerd
// (tests/fixtures/load_images_e2e.sh); skipped where containerd is missing
// or the tests do not run as root.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

TEST(LoadImagesContainerd, ImportsArchivesInNameOrderAndStopsAtABrokenOne) {
  auto r = testsupport::runProgram({"bash", testsupport::sourceDir() + "/tests/fixtures/load_images_e2e.sh",
                                    testsupport::plinthorBin(), testsupport::sourceDir()});
  if (r.status == 77) GTEST_SKIP() << r.out;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("load-images e2e: ok"), std::string::npos) << r.out << r.err;
}

}  // namespace
