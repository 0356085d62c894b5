// Progress lines: drawn in place on a terminal, absent otherwise.
#include <gtest/gtest.h>

#include <sstream>

#include "archive/sha256.h"
#include "core/sha256.h"
#include "support/fake_runner.h"
#include "support/test_support.h"
#include "transfer/download.h"
#include "transfer/progress.h"

namespace {

TEST(ProgressLine, DrawsOnlyWhenEnabled) {
  std::ostringstream off, on;
  transfer::ProgressLine quiet(off, "archiving", false);
  quiet.update(1, 2, true);
  quiet.finish();
  EXPECT_EQ(off.str(), "");
  transfer::ProgressLine line(on, "archiving", true);
  line.update(3 << 20, 6 << 20, true);
  line.finish();
  EXPECT_EQ(on.str().rfind("\rarchiving 3.0 MiB / 6.0 MiB ( 50%)", 0), 0u) << on.str();
  EXPECT_EQ(on.str().back(), '\n');
  EXPECT_EQ(transfer::ProgressLine::bytesText(512), "512 B");
  EXPECT_EQ(transfer::ProgressLine::bytesText(1.5 * (1 << 30)), "1.5 GiB");
}

TEST(ProgressLine, DownloadShowsSaveHashAndBundleOnATerminal) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "map.yaml", "- src: q.io/acme/api:1.4\n  dest: q.io/acme/api:1.4\n");
  const std::string image(3 << 20, 'i');
  testsupport::FakeRunner runner([&image](const testsupport::FakeRunner::Call& c) {
    return testsupport::FakeRunner::Reply{c.cmd.args.at(1) == "save" ? image : "", "", 0, {}};
  });
  transfer::DownloadOptions opts;
  opts.image.mappingFile = dir / "map.yaml";
  opts.workDir = dir / "w";
  opts.showProgress = true;
  std::ostringstream out;
  ASSERT_TRUE(transfer::downloadImages(runner, opts, out));
  EXPECT_NE(out.str().find("\rhashing 3.0 MiB / 3.0 MiB (100%)"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\rarchiving "), std::string::npos);
  EXPECT_NE(testsupport::readFile(dir / "w/images/acme--api--1.4.tar.info").find(plinthor::sha256Hex(image)),
            std::string::npos);
}

}  // namespace
