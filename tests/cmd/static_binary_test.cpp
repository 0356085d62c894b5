// The shipped binary runs on a machine with no libraries at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "support/test_support.h"

namespace {

TEST(StaticBinary, RunsInAnEmptyChroot) {
  if (!PLINTHOR_STATIC_BUILD) GTEST_SKIP() << "this build links dynamically (sanitizers)";
  auto ldd = testsupport::runProgram({"ldd", testsupport::plinthorBin()});
  EXPECT_NE((ldd.out + ldd.err).find("not a dynamic executable"), std::string::npos) << ldd.out << ldd.err;

  if (::geteuid() != 0) GTEST_SKIP() << "chroot needs root";
  testsupport::TempDir root;
  std::filesystem::copy_file(testsupport::plinthorBin(), root / "plinthor");
  testsupport::ProcOptions o;
  o.env["HOME"] = "/home/op";
  o.env["TOP_DATA_PATH"] = std::nullopt;
  o.env["NO_COLOR"] = "1";
  auto help = testsupport::runProgram({"chroot", root.path(), "/plinthor", "--help"}, o);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("Nembrix Cluster Installer"), std::string::npos);
  EXPECT_TRUE(testsupport::exists(root / "home/op/.nembrix-installer"));
  // No helm in the chroot: the command fails in its own words, not the loader's.
  auto uninstall = testsupport::runProgram({"chroot", root.path(), "/plinthor", "uninstall-ni", "--dry-run"}, o);
  EXPECT_EQ(uninstall.status, 1);
  EXPECT_NE(uninstall.err.find("fork/exec ./tools/helm: no such file or directory"), std::string::npos) << uninstall.err;
}

}  // namespace
