// The kernel tables behind the host facts, read from fixed texts.
#include <gtest/gtest.h>

#include <cstring>

#include "hostinfo/proc_tables.h"

namespace {

using hostinfo::Partition;

// Two packages of two cores with two threads each (8 logical, 4 physical).
std::string cpuinfo8() {
  // Integer division puts logical CPUs 0 to 3 in package 0 and 4 to 7 in package 1. The remainder
  // alternates the core id, so CPUs 0 and 2 are two threads of the same core.
  std::string out;
  for (int cpu = 0; cpu < 8; ++cpu) {
    out += "processor\t: " + std::to_string(cpu) + "\nvendor_id\t: GenuineIntel\nphysical id\t: " +
           std::to_string(cpu / 4) + "\nsiblings\t: 4\ncore id\t\t: " + std::to_string(cpu % 2) +
           "\ncpu cores\t: 2\nflags\t\t: fpu vme\n\n";
  }
  return out;
}

TEST(CpuCounts, LogicalFromCpuinfoElseStat) {
  EXPECT_EQ(hostinfo::countLogicalCpus(cpuinfo8(), ""), 8);
  // Lines that only look like processor entries do not count.
  EXPECT_EQ(hostinfo::countLogicalCpus("processor : x\nProcessor : 3\nprocessors\nmodel name : processor 5\n", ""), 1);
  // The cpuinfo text passed with this table has no processor entry, so the count comes from here.
  // The summary line "cpu" has no number and is left out, which gives 3 rather than 4.
  const std::string stat = "cpu  1 2 3\ncpu0 1 2 3\ncpu1 1 2 3\ncpu2 4 5 6\nintr 1\nctxt 5\n";
  EXPECT_EQ(hostinfo::countLogicalCpus("model name : ARMv7\n", stat), 3);
  EXPECT_EQ(hostinfo::countLogicalCpus("", ""), 0);
}

// Equal sibling lists collapse into one: the six entries hold only two distinct usable lists,
// "0,4" and "1,5", hence 2.
TEST(CpuCounts, PhysicalFromSiblingListsElseCpuinfo) {
  // Each core's threads share one list; a list spread over lines is ignored.
  EXPECT_EQ(hostinfo::countPhysicalCpus({"0,4\n", "1,5\n", "0,4\n", "1,5\n", "2-3\n1\n", ""}, ""), 2);
  // With no lists, "cpu cores" is taken once for each physical id, not once for each section: 2 +
  // 2 = 4 although the text has eight sections. In the next check packages 0 and 2 give 6 + 5 =
  // 11.
  EXPECT_EQ(hostinfo::countPhysicalCpus({}, cpuinfo8()), 4);
  // Without a final blank line the last section still counts; sections
  // missing either key do not.
  EXPECT_EQ(hostinfo::countPhysicalCpus({}, "physical id : 0\ncpu cores : 6\n\nphysical id : 1\n\ncpu cores : 3\n\n"
                                            "physical id : 2\ncpu cores : 5"),
            11);
  EXPECT_EQ(hostinfo::countPhysicalCpus({}, "processor : 0\n"), 0);
}

TEST(MemTotal, KilobytesToBytes) {
  auto total = hostinfo::parseMemTotal("MemFree:  100 kB\nMemTotal:       24683544 kB\nSwapTotal: 0 kB\n");
  ASSERT_TRUE(total) << total.error().message();
  // 24683544 * 1024, so the unit counts as 1024 bytes; the value needs more than 32 bits.
  EXPECT_EQ(*total, 25275949056u);
  auto missing = hostinfo::parseMemTotal("MemFree: 1 kB\n");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "MemTotal not found in /proc/meminfo");
  // A line that is present but has no number is a different error from a missing one, and its
  // message quotes the whole line.
  auto bad = hostinfo::parseMemTotal("MemTotal: lots kB\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid MemTotal in /proc/meminfo: MemTotal: lots kB");
}

TEST(MountInfo, EscapesBindMountsAndOrder) {
  // Fields before the " - " are ids, device number, root, mount point, options and a varying
  // number of optional fields such as "shared:5 master:1"; type, source and filesystem options
  // follow it. The optional fields mean that the later ones can only be located from the
  // separator.
  const std::string table =
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
      "66 46 0:40 / /tmp/m/a\\040b rw,relatime shared:5 master:1 - tmpfs my\\040dev rw\n"
      "67 46 0:41 / /tmp/m/back\\134sl rw,noexec,relatime - tmpfs tmpfs rw,size=1024k\n"
      "68 46 0:42 / /tmp/m/tab\\011x\\012y rw - tmpfs tmpfs rw\n"
      "69 46 0:43 / /tmp/m/dash\\040-\\040x rw - tmpfs tmpfs rw\n"
      "71 46 254:0 /tmp/m/src/sub /tmp/m/bindt rw,relatime - ext4 /dev/vda rw\n"
      "72 46 0:44 / /tmp/m/empty rw - tmpfs  rw\n";
  auto entries = hostinfo::parseMountInfo(table, "/proc/self/mountinfo");
  ASSERT_TRUE(entries) << entries.error().message();
  // Only the mount point is unescaped; the device keeps its "\040". Splitting has to come before
  // unescaping, or "dash - x" would supply a false separator. Opts holds the options of the mount,
  // not those after the separator, and gains ",bind" where the root field is not "/", as for
  // /tmp/m/bindt. Two spaces in a row mean an empty device.
  const std::vector<Partition> want{
      {"proc", "/proc", "proc", "rw,relatime"},
      {"/dev/vda", "/", "ext4", "rw,relatime"},
      {"my\\040dev", "/tmp/m/a b", "tmpfs", "rw,relatime"},
      {"tmpfs", "/tmp/m/back\\sl", "tmpfs", "rw,noexec,relatime"},
      {"tmpfs", "/tmp/m/tab\tx\ny", "tmpfs", "rw"},
      {"tmpfs", "/tmp/m/dash - x", "tmpfs", "rw"},
      {"/dev/vda", "/tmp/m/bindt", "ext4", "rw,relatime,bind"},
      {"", "/tmp/m/empty", "tmpfs", "rw"},
  };
  // The loop indexes entries by the size of want, so a length mismatch has to stop the test here.
  ASSERT_EQ(entries->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& got = (*entries)[i].partition;
    EXPECT_EQ(got.Device, want[i].Device) << i;
    EXPECT_EQ(got.Mountpoint, want[i].Mountpoint) << i;
    EXPECT_EQ(got.Fstype, want[i].Fstype) << i;
    EXPECT_EQ(got.Opts, want[i].Opts) << i;
  }
  EXPECT_EQ((*entries)[1].deviceNumber, "254:0");

  // In turn: no separator, no mount point before the separator, and too few fields after it. One
  // bad line fails the whole parse.
  for (const char* bad : {"21 27 0:20 / /proc rw proc proc rw\n", "21 27 0:20 / - proc proc rw\n",
                          "21 27 0:20 / /proc rw - proc\n"}) {
    auto st = hostinfo::parseMountInfo(bad, "T");
    ASSERT_FALSE(st) << bad;
    // The message quotes the line without its line break, so the last character is cut from the
    // expected text.
    EXPECT_EQ(st.error().message(), "invalid mountinfo line in T: " + std::string(bad).substr(0, strlen(bad) - 1));
  }
}

TEST(MountInfo, OctalEscapesOnly) {
  // An escape is a backslash and three octal digits that fit in a byte. "\04" is too short, "\089"
  // has digits outside 0 to 7, and "\400" would be 256, so these stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"a\\040b", "a b"}, {"\\134\\011", "\\\t"}, {"a\\04", "a\\04"}, {"a\\089", "a\\089"},
      {"\\400", "\\400"}, {"\\n", "\\n"},        {"", ""},           {"trail\\", "trail\\"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(hostinfo::unescapeOctal(in), want) << in;
}

}  // namespace
