// Progress lines: drawn in place on a terminal, absent otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "archive/sha256.h"
#include "core/byte_size.h"
#include "core/sha256.h"
#include "support/fake_runner.h"
#include "support/test_support.h"
#include "transfer/download.h"
#include "transfer/progress.h"

namespace {

// A disabled line stays silent even when update is called with true as its last argument and
// finish follows. The enabled one gets 3 of 6 MiB, hence the 50%.
TEST(ProgressLine, DrawsOnlyWhenEnabled) {
  std::ostringstream off, on;
  transfer::ProgressLine quiet(off, "archiving", false);
  quiet.update(1, 2, true);
  quiet.finish();
  EXPECT_EQ(off.str(), "");
  transfer::ProgressLine line(on, "archiving", true);
  line.update(3 << 20, 6 << 20, true);
  line.finish();
  // rfind with position 0 is a starts-with test. What follows the percentage is left unchecked,
  // because this line has no injected clock and its rate would depend on real time.
  EXPECT_EQ(on.str().rfind("\rarchiving 3.0 MiB / 6.0 MiB ( 50%)", 0), 0u) << on.str();
  EXPECT_EQ(on.str().back(), '\n');
  EXPECT_EQ(plinthor::bytesText(512), "512 B");
  EXPECT_EQ(plinthor::bytesText(1.5 * (1 << 30)), "1.5 GiB");
}

// Time left follows the rate so far; it is left out once nothing is left or
// while the total is unknown.
TEST(ProgressLine, TimeLeft) {
  // The test owns the clock: the lambda given to the line reads this variable by reference, so
  // assigning to it moves the line's time. It starts at zero, which makes atSecond the time
  // elapsed since the line was made.
  auto now = std::chrono::steady_clock::time_point{};
  std::ostringstream out;
  transfer::ProgressLine line(out, "archiving", true, [&now] { return now; });
  const std::uint64_t mib = 1 << 20;
  // Done grows by 1 MiB a second throughout, so the seconds left equal the MiB left: 400 - 10 =
  // 390 is 6m30s, and 20000 - 20 = 19980 is 5h33m with the seconds dropped.
  const struct {
    int atSecond;
    std::uint64_t done, total;
    std::string tail;
  } steps[] = {
      {2, 2 * mib, 8 * mib, ", 1.0 MiB/s, 6s left\x1b[K"},
      {10, 10 * mib, 400 * mib, ", 1.0 MiB/s, 6m30s left\x1b[K"},
      {20, 20 * mib, 20000 * mib, ", 1.0 MiB/s, 5h33m left\x1b[K"},
      {30, 30 * mib, 0, ", 1.0 MiB/s\x1b[K"},
      {40, 40 * mib, 40 * mib, ", 1.0 MiB/s\x1b[K"},
  };
  for (const auto& s : steps) {
    now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(s.atSecond);
    // Emptied so that text holds the output of this update alone.
    out.str("");
    line.update(s.done, s.total, true);
    const std::string text = out.str();
    // Must stop the test here, since the subtraction below would wrap around on a text shorter
    // than the tail.
    ASSERT_GE(text.size(), s.tail.size());
    EXPECT_EQ(text.substr(text.size() - s.tail.size()), s.tail) << text;
  }
  // Seconds are rounded before they are split into units, so 59.6 becomes 60 and prints as 1m00s,
  // not 60s. A negative duration is shown as zero.
  EXPECT_EQ(transfer::ProgressLine::durationText(59.4), "59s");
  EXPECT_EQ(transfer::ProgressLine::durationText(59.6), "1m00s");
  EXPECT_EQ(transfer::ProgressLine::durationText(-3), "0s");
}

// On a terminal the image in flight has a live line naming its step and
// attempt, and the bundle its progress line.
TEST(ProgressLine, DownloadShowsTheImageInFlightAndTheBundleOnATerminal) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "map.yaml", "- src: q.io/acme/api:1.4\n  dest: q.io/acme/api:1.4\n");
  const std::string image(3 << 20, 'i');
  testsupport::FakeRunner runner([&image](const testsupport::FakeRunner::Call& c) {
    if (c.cmd.args.at(1) != "save") return testsupport::FakeRunner::Reply{};
    // Keeps the save running long enough for a live line to be drawn while the image is in flight.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    return testsupport::FakeRunner::Reply{image, "", 0, {}};
  });
  transfer::DownloadOptions opts;
  opts.image.mappingFile = dir / "map.yaml";
  opts.workDir = dir / "w";
  // The output below is a string stream, not a terminal, so both switches are set by hand.
  opts.showProgress = true;
  opts.run.live = true;
  std::ostringstream out;
  ASSERT_TRUE(transfer::downloadImages(runner, opts, out));
  EXPECT_NE(out.str().find("  q.io/acme/api:1.4: attempt 1 of 3: saving"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\rarchiving "), std::string::npos);
  // Showing progress must not change the data: the info file carries the hash of the bytes the
  // runner delivered.
  EXPECT_NE(testsupport::readFile(dir / "w/images/acme--api--1.4.tar.info").find(plinthor::sha256Hex(image)),
            std::string::npos);
}

}  // namespace
