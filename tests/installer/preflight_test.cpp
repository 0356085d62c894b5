// Pre-flight checks against injected host facts, and once against this host.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "install_fixture.h"
#include "installer/preflight.h"
#include "installer/preflight_checks.h"
#include "json/lookup.h"
#include "support/fake_runner.h"
#include "support/json_values.h"

namespace {

using hostinfo::Partition;
using installtest::baseOpts;
using installtest::Bundle;
using installtest::LogCapture;
using testsupport::FakeRunner;
using V = std::vector<std::string>;

// Checks the pre-flight code against host facts held in plain fields, so a test decides which cpu
// counts, memory, mount table and free space the code sees. RunPreFlights is driven as a whole,
// and the cpu, memory and disk checks are also called directly with small tables of cases. Results
// are compared as exact error messages and as captured log lines, and the counters in the fake
// facts show which facts were asked for and in what order. The last test swaps in the real facts
// of the machine it runs on, with minimums tiny enough to pass there.
constexpr uint64_t GiB = uint64_t{1} << 30;

// Host facts from fields; a set error makes that fact fail. Counts queries.
struct FakeFacts : hostinfo::HostFacts {
  // The defaults describe a host that meets passingProfile(): 8 cpus against 2, 32 GiB of memory
  // against 16Gi, and 500 GiB free on the root disk. A test overrides just the fields it is about.
  int64_t logical = 8, physical = 4;
  uint64_t mem = 32 * GiB;
  std::vector<Partition> parts{{"/dev/sda1", "/", "ext4", "rw"}};
  std::map<std::string, uint64_t> free{{"/", 500 * GiB}};  // a mount point missing here fails
  std::optional<std::string> cpuError, memError, partsError;
  // Mutable because the HostFacts queries are const, yet each one has to leave a trace here.
  mutable int queries = 0;
  // Paths in the order they were asked, failed ones included. Tests use it to see where the disk
  // check stopped.
  mutable V freeAsked;

  plinthor::Result<int64_t> LogicalCpus() const override { return answer(logical, cpuError); }
  // Shares cpuError with the logical count, so setting that one error makes both cpu queries fail.
  plinthor::Result<int64_t> PhysicalCpus() const override { return answer(physical, cpuError); }
  plinthor::Result<uint64_t> MemTotal() const override { return answer(mem, memError); }
  plinthor::Result<std::vector<Partition>> Partitions() const override { return answer(parts, partsError); }
  plinthor::Result<uint64_t> FreeBytes(const std::string& path) const override {
    // This query does not go through answer(), so it counts itself. The path is recorded before
    // the lookup, which is why a mount point that fails still shows up in freeAsked.
    ++queries;
    freeAsked.push_back(path);
    auto it = free.find(path);
    if (it == free.end()) return plinthor::fail("statvfs " + path + ": permission denied");
    return it->second;
  }

 private:
  // Counts the query before looking at the error, so a failing fact is counted like one that
  // succeeds and `queries == 0` really means nothing was asked.
  template <class T>
  plinthor::Result<T> answer(const T& v, const std::optional<std::string>& err) const {
    ++queries;
    if (err) return plinthor::fail(*err);
    return v;
  }
};

// The captured log as "LEVEL message" lines, " | error" appended when the
// entry carries one.
V entries(const LogCapture& log) {
  V out;
  for (const auto& line : log.lines()) {
    const auto v = testsupport::jsonValue(line);
    std::string e = json::GetByKeyAsStr(v, {"level"}) + " " + json::GetByKeyAsStr(v, {"message"});
    // An entry without an error and one whose error is empty come out the same, with no " | "
    // part.
    if (auto err = json::GetByKeyAsStr(v, {"error"}); !err.empty()) e += " | " + err;
    out.push_back(e);
  }
  return out;
}
// Only the entries at the given levels.
V entries(const LogCapture& log, std::set<std::string> levels) {
  V out;
  for (auto& e : entries(log)) {
    // The level is the text before the first blank, so "error FAILED: the cpu ..." is matched as
    // "error". This relies on the overload above putting the level first.
    if (levels.count(e.substr(0, e.find(' ')))) out.push_back(e);
  }
  return out;
}

// Files the profile under "small", the name the Bundle defaults select through cluster.profile.
// Any other selected profile name therefore finds no checks in this configuration.
installer::PlinthorCfg config(installer::PfProfile profile, std::vector<installer::MountPointCfg> points = {},
                              bool ignoreErrors = false) {
  installer::PlinthorCfg cfg;
  cfg.Preflights.Enabled = true;
  cfg.Preflights.IgnoreErrors = ignoreErrors;
  cfg.Preflights.Profiles["small"] = std::move(profile);
  cfg.Mount.Points = std::move(points);
  return cfg;
}

// Sets no disk minimums, so a test that wants the disk check to measure something adds MinDiskSize
// and mount points itself.
installer::PfProfile passingProfile() {
  installer::PfProfile p;
  p.MinCpu = 2;
  p.MinMemory = "16Gi";
  return p;
}

// Starts with the level because it is compared with the strings entries() builds, not with the
// bare message.
const char* const kHint =
    "info HINT: use the `--mount-to=/nembrix-data` option to use a different mounted directory eg. `/nembrix-data` "
    "instead";

// Turning the checks off must succeed without side effects: no fact queried, no command run,
// nothing rendered.
TEST(PreflightRun, DisabledQueriesNothing) {
  Bundle b;
  FakeFacts facts;
  FakeRunner runner;
  LogCapture log;
  auto cfg = config(passingProfile());
  cfg.Preflights.Enabled = false;
  ASSERT_TRUE(installer::RunPreFlights(runner, facts, b.base, cfg, baseOpts(), {}));
  EXPECT_EQ(entries(log), V{"info skipping the pre-flight checks as they are not enabled"});
  EXPECT_EQ(facts.queries, 0);
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_FALSE(testsupport::exists(b.resolved()));  // no values file rendered for the profile
}

// Having no checks for the selected profile is a success with a note in the log, whereas an empty
// profile name is an error.
TEST(PreflightRun, ProfileWithoutChecksOrEmpty) {
  Bundle b;  // its defaults say cluster.profile: small
  FakeFacts facts;
  FakeRunner runner;
  {
    // One capture spans both runs below, hence one line for "small" and one for "large" in the
    // comparison.
    LogCapture log;
    installer::PlinthorCfg cfg;
    cfg.Preflights.Enabled = true;  // no profiles at all
    ASSERT_TRUE(installer::RunPreFlights(runner, facts, b.base, cfg, baseOpts(), {}));
    auto opts = baseOpts();
    // The override selects a name that is not in the Profiles map, which holds "small" alone.
    opts.HelmSet = {"cluster.profile=large"};
    ASSERT_TRUE(installer::RunPreFlights(runner, facts, b.base, config(passingProfile()), opts, {}));
    EXPECT_EQ(entries(log, {"info", "warn", "error"}),
              (V{"info there are no pre-flights defined for the profile [small]",
                 "info there are no pre-flights defined for the profile [large]"}));
    EXPECT_EQ(facts.queries, 0);
  }
  auto opts = baseOpts();
  opts.HelmSet = {"cluster.profile="};
  auto st = installer::RunPreFlights(runner, facts, b.base, config(passingProfile()), opts, {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "unable to compulte the cluster.profile for running the pre-flights");
  // A values file that does not render is returned as it is.
  Bundle broken("cluster:\n  profile: {{ .nope.x.y }\n");
  // The template action in this values text closes with one brace instead of two, so rendering
  // fails. The error has to name the values file so that the operator can find it.
  auto bad = installer::RunPreFlights(runner, facts, broken.base, config(passingProfile()), baseOpts(), {});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("ni-values.yaml"), std::string::npos) << bad.error().message();
  // Covers all four runs above, since they share the same facts object.
  EXPECT_EQ(facts.queries, 0);
}

// A failed check does not stop the ones after it: disk, cpu and memory are all reported in that
// order, and only then is the outcome decided. IgnoreErrors changes that outcome and adds a
// warning, but leaves the reported failures the same.
TEST(PreflightRun, EveryFailureLoggedInOrderThenAbortOrIgnore) {
  Bundle b;
  FakeFacts facts;
  facts.free["/"] = 100 * GiB;
  facts.logical = 2;
  facts.physical = 1;
  facts.mem = 8 * GiB;
  installer::PfProfile profile;
  profile.MinCpu = 4;
  profile.MinMemory = "16Gi";
  // Both directories lie on the root mount in the default table, so their minimums add up: 50Gi +
  // 60Gi = 110Gi against 100Gi free. Taken one at a time, each would have fitted.
  profile.MinDiskSize = {{"data", "50Gi"}, {"logs", "60Gi"}};
  const std::vector<installer::MountPointCfg> points{{"/var/lib/db", "data"}, {"/var/log", "logs"}};
  const V failures{
      "error FAILED: the disk size pre-flights failed for directories [/var/lib/db, /var/log] mounted at "
      "[/dev/sda1]; required=110Gi, free=100Gi",
      "error FAILED: the cpu pre-flights failed; required=4, total=2",
      "error FAILED: the memory pre-flights failed; required=16Gi, total=8Gi"};
  for (bool ignore : {false, true}) {
    FakeRunner runner;
    LogCapture log;
    auto st = installer::RunPreFlights(runner, facts, b.base, config(profile, points, ignore), baseOpts(), {});
    // The hint comes before the first failure line because the disk check logs it while running,
    // and its failure is logged once it has returned.
    V want{"info running the pre-flight checks", kHint};
    want.insert(want.end(), failures.begin(), failures.end());
    if (ignore) {
      want.push_back("warn the pre-flights have errors, ignoring it since the `ignoreErrors` is set");
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), "aborting the installation due to pre-flight errors");
    }
    EXPECT_EQ(entries(log, {"info", "warn", "error"}), want);
  }
}

// When everything passes, the figures appear at debug level only, and info carries just the
// opening line. Even the root disk gives no hint here, since 10Gi fits into 500Gi.
TEST(PreflightRun, PassesQuietlyAtInfoLevel) {
  Bundle b;
  FakeFacts facts;
  FakeRunner runner;
  LogCapture log;
  auto profile = passingProfile();
  profile.MinDiskSize = {{"data", "10Gi"}};
  ASSERT_TRUE(installer::RunPreFlights(runner, facts, b.base, config(profile, {{"/var/lib/db", "data"}}),
                                       baseOpts(), {}));
  EXPECT_EQ(entries(log, {"info", "warn", "error"}), V{"info running the pre-flight checks"});
  EXPECT_EQ(entries(log, {"debug"}),
            (V{"debug checking the disk size for [/var/lib/db]",
               "debug using the dir [/var/lib/db] for the disk label data",
               "debug the free space available at [/] of device [/dev/sda1] is 536870912000 / 500Gi",
               "debug the disk space ok for directories [/var/lib/db] mounted at [/dev/sda1]. required=10Gi, "
               "free=500Gi",
               "debug the cpu counts are logical=8, physical=4 and required=2",
               "debug the total memory available is 34359738368 / 32Gi"}));
}

// The larger count is compared, not the logical one and not the sum. With 2 logical and 4 physical
// a minimum of 4 passes, while 8 and 4 fail a minimum of 12 and report total=8.
TEST(PreflightCpu, LargerOfTheTwoCounts) {
  struct Case {
    int64_t logical, physical, min;
    std::string failure;  // empty: passes
  } cases[] = {
      {8, 4, 8, ""},
      {8, 4, 12, "the cpu pre-flights failed; required=12, total=8"},
      {2, 4, 4, ""},
      {1, 1, 0, ""},
      {0, 0, 1, "the cpu pre-flights failed; required=1, total=0"},
  };
  for (const auto& c : cases) {
    FakeFacts facts;
    facts.logical = c.logical;
    facts.physical = c.physical;
    installer::PfProfile p;
    p.MinCpu = c.min;
    auto st = installer::cpuPreflights(facts, p);
    // An empty string stands for success, so one comparison covers passing and failing cases.
    EXPECT_EQ(st ? "" : st.error().message(), c.failure) << c.logical << "/" << c.physical << " >= " << c.min;
  }
  FakeFacts broken;
  // Both counts fail here, and the expected text names the logical one, so that is the failure
  // reported.
  broken.cpuError = "open /proc/cpuinfo: no such file or directory";
  auto st = installer::cpuPreflights(broken, installer::PfProfile{});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "cannot get the logical cpu count for pre-flights: open /proc/cpuinfo: no such file or directory");
}

// The comparison is made in bytes: 16Gi is 17179869184, so one byte less fails even though the
// rounded message then shows 16Gi on both sides. Blanks around the value are accepted, a blank
// inside it is not, and a minimum that cannot be parsed is an error of its own whatever the total
// is.
TEST(PreflightMemory, MinimumAgainstTotal) {
  struct Case {
    uint64_t total;
    std::string min, failure;
  } cases[] = {
      {17179869184, "16Gi", ""},
      {17179869183, "16Gi", "the memory pre-flights failed; required=16Gi, total=16Gi"},
      {17179869184, "17179869184", ""},
      {16 * GiB, " 16G ", ""},
      {16 * GiB, "", "error while parsing the memory unit : invalid value []"},
      {16 * GiB, "10 Gi", "error while parsing the memory unit 10 Gi: invalid value [10 Gi]"},
      {1000, "2K", "error while parsing the memory unit 2K: invalid value [2K]"},
  };
  for (const auto& c : cases) {
    FakeFacts facts;
    facts.mem = c.total;
    installer::PfProfile p;
    p.MinMemory = c.min;
    auto st = installer::memoryPreflights(facts, p);
    EXPECT_EQ(st ? "" : st.error().message(), c.failure) << c.total << " >= " << c.min;
  }
  FakeFacts broken;
  broken.memError = "MemTotal not found in /proc/meminfo";
  auto st = installer::memoryPreflights(broken, passingProfile());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "cannot get the logical virtial memory for pre-flights: MemTotal not found in /proc/meminfo");
}

// A host with its root on sda1, /var/log on its own disk, /mnt/big and
// /mnt/db on two more, and a mount below /mnt/big that must not be mistaken
// for it.
FakeFacts diskHost() {
  FakeFacts f;
  // Listed in mount table order, with /mnt/big/var after /mnt/big, so code that simply took the
  // last path starting with /mnt/big would pick the wrong device.
  f.parts = {{"/dev/sda1", "/", "ext4", "rw"},         {"proc", "/proc", "proc", "rw"},
             {"/dev/sdd1", "/var/log", "xfs", "rw"},   {"/dev/sdb1", "/mnt/big", "xfs", "rw"},
             {"/dev/sdc1", "/mnt/big/var", "xfs", "rw"}, {"/dev/sde1", "/mnt/db", "xfs", "rw"}};
  // The sizes separate the outcomes: two data directories need 60Gi, which neither the root disk
  // (40) nor /mnt/db (45) has but /mnt/big does. With 1 GiB, /mnt/big/var would fail if it were
  // chosen by mistake.
  f.free = {{"/", 40 * GiB}, {"/var/log", 40 * GiB}, {"/mnt/big", 1000 * GiB}, {"/mnt/big/var", GiB},
            {"/mnt/db", 45 * GiB}};
  return f;
}

// Directories are grouped by the device they end up on, and the group's summed minimum is compared
// with that device's free space.
TEST(PreflightDisk, MountOptionsChooseTheDeviceChecked) {
  installer::PfProfile profile;
  // A minimum belongs to a label but counts once per directory. The two data directories need 2 x
  // 30Gi = 60Gi, and with the logs on the same device 80Gi.
  profile.MinDiskSize = {{"data", "30Gi"}, {"logs", "20Gi"}};
  const std::vector<installer::MountPointCfg> points{
      {"/var/lib/db", "data"}, {"/var/lib/db2", "data"}, {"/var/log/app", "logs"}};
  struct Case {
    installer::MountOpts opts;
    V freeAsked;
    std::string failure;
    bool hint;
  } cases[] = {
      // Both data directories on the root disk: 60Gi wanted, 40Gi free.
      {{},
       {"/"},
       "the disk size pre-flights failed for directories [/var/lib/db, /var/lib/db2] mounted at [/dev/sda1]; "
       "required=60Gi, free=40Gi",
       true},
      // Everything on /mnt/big itself, not on the mount below it.
      {{"/mnt/big", "", false, false}, {"/mnt/big"}, "", false},
      {{"/mnt/big/", "", false, false}, {"/mnt/big"}, "", false},
      // Only the data directories move; the logs stay on their own disk.
      {{"", "/mnt/db", false, false},
       {"/mnt/db"},
       "the disk size pre-flights failed for directories [/var/lib/db, /var/lib/db2] mounted at [/dev/sde1]; "
       "required=60Gi, free=45Gi",
       false},
  };
  for (const auto& c : cases) {
    FakeFacts facts = diskHost();
    LogCapture log;
    auto st = installer::diskPreflights(facts, profile, config(profile, points), c.opts);
    EXPECT_EQ(st ? "" : st.error().message(), c.failure) << c.opts.MountAllTo << c.opts.MountDataTo;
    // In the failing cases a single path is asked for: the check ends at the first device that is
    // too small and never gets to /var/log.
    EXPECT_EQ(facts.freeAsked, c.freeAsked) << c.opts.MountAllTo << c.opts.MountDataTo;
    const V info = entries(log, {"info"});
    // The hint is expected for the shortage on the root disk, but not for the one on /mnt/db,
    // where a mount option was already in use.
    EXPECT_EQ(std::find(info.begin(), info.end(), kHint) != info.end(), c.hint);
  }
  // With the data directories on /mnt/db and room there, the logs device is
  // checked next, against its own minimum only.
  FakeFacts facts = diskHost();
  // With 100 GiB the 60Gi fit, so the check moves on to the next device instead of returning
  // early.
  facts.free["/mnt/db"] = 100 * GiB;
  LogCapture log;
  ASSERT_TRUE(installer::diskPreflights(facts, profile, config(profile, points), {"", "/mnt/db", false, false}));
  EXPECT_EQ(facts.freeAsked, (V{"/mnt/db", "/var/log"}));
  EXPECT_EQ(entries(log, {"debug"}).back(),
            "debug the disk space ok for directories [/var/log/app] mounted at [/dev/sdd1]. required=20Gi, "
            "free=40Gi");
}

// A size that does not parse, an empty size, a label without a minimum and a path no mount covers
// each drop their directory from the check. Two of them are logged as errors, yet the result is
// still a success.
TEST(PreflightDisk, SkippedPointsDoNotFail) {
  installer::PfProfile profile;
  profile.MinDiskSize = {{"data", "10 Gi"}, {"cache", ""}, {"logs", "1Gi"}};
  const std::vector<installer::MountPointCfg> points{
      {"/var/lib/db", "data"}, {"/var/cache/x", "cache"}, {"/var/tmp", "other"}, {"var/rel", "logs"}};
  FakeFacts facts = diskHost();
  LogCapture log;
  ASSERT_TRUE(installer::diskPreflights(facts, profile, config(profile, points), {}));
  EXPECT_EQ(entries(log, {"info", "error"}),
            (V{"error cannot parse size unit [10 Gi] | invalid value [10 Gi]",
               "info Ignoring the [/var/cache/x] from pre-flights since the min size is not set",
               "info Ignoring the [/var/tmp] from pre-flights since the min size is not set",
               "error cannot locate a mount device for [var/rel]"}));
  // With every directory dropped there is no device left to measure.
  EXPECT_TRUE(facts.freeAsked.empty());
}

// The deepest mount point containing the directory wins, compared by whole path components:
// /variable belongs to "/" and not to /var. A trailing slash makes no difference, and a relative
// or empty path yields an empty device name.
TEST(PreflightDisk, DeepestAndLatestMountDecides) {
  std::map<std::string, Partition> byMount{
      {"/", {"/dev/sda1", "/", "ext4", ""}},
      {"/var", {"/dev/sdc1", "/var", "ext4", ""}},
  };
  struct Case {
    std::string dir, device;
  } cases[] = {
      {"/var/lib/db", "/dev/sdc1"}, {"/var", "/dev/sdc1"},  {"/var/", "/dev/sdc1"}, {"/variable", "/dev/sda1"},
      {"/", "/dev/sda1"},           {"relative/x", ""},    {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installer::getMountDevice({c.dir, "data"}, byMount, {}), c.device) << c.dir;
  }
  // A mount point listed twice: the later entry of the table covers the other.
  FakeFacts facts;
  facts.parts = {{"/dev/sda1", "/", "ext4", ""}, {"/dev/sdb1", "/var", "ext4", ""}, {"/dev/sdc1", "/var", "ext4", ""}};
  // Only /var has a figure, so the 5Gi in the message can come from no other mount point.
  facts.free = {{"/var", 5 * GiB}};
  installer::PfProfile profile;
  profile.MinDiskSize = {{"data", "10Gi"}};
  LogCapture log;
  auto st = installer::diskPreflights(facts, profile, config(profile, {{"/var/lib/db", "data"}}), {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "the disk size pre-flights failed for directories [/var/lib/db] mounted at [/dev/sdc1]; required=10Gi, "
            "free=5Gi");
}

// One device may be mounted in several places. They are tried in table order until one answers, so
// /b's 7 GiB is returned and /c is never asked, although it would report more.
TEST(PreflightDisk, FreeSpaceFromTheFirstMountPointThatAnswers) {
  const std::vector<Partition> parts{{"/dev/sda1", "/", "ext4", ""},
                                     {"/dev/sdb1", "/a", "ext4", ""},
                                     {"/dev/sdb1", "/b", "ext4", ""},
                                     {"/dev/sdb1", "/c", "ext4", ""}};
  FakeFacts facts;
  facts.free = {{"/b", 7 * GiB}, {"/c", 9 * GiB}};  // /a fails
  LogCapture log;
  auto free = installer::getFreeDiskSpaceByDevice(facts, "/dev/sdb1", parts);
  ASSERT_TRUE(free) << free.error().message();
  EXPECT_EQ(*free, 7 * GiB);
  EXPECT_EQ(facts.freeAsked, (V{"/a", "/b"}));
  // The failure on /a is logged even though the call as a whole succeeds; 7 GiB is 7 x 1073741824
  // = 7516192768 bytes.
  EXPECT_EQ(entries(log),
            (V{"error cannot compute the free space of the mount point [/a] of device [/dev/sdb1] | statvfs /a: "
               "permission denied",
               "debug the free space available at [/b] of device [/dev/sdb1] is 7516192768 / 7Gi"}));

  // Now all three mount points fail. The returned error only refers to the earlier ones, whose
  // causes are in the log.
  facts.free.clear();
  auto none = installer::getFreeDiskSpaceByDevice(facts, "/dev/sdb1", parts);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "cannot compute the free space available for the device [/dev/sdb1], due to previous errors");

  // Inside the disk check that failure ends the check; a listing failure too.
  installer::PfProfile profile;
  profile.MinDiskSize = {{"data", "1Gi"}};
  // The disk check reads its table from the facts, unlike the direct calls above, which were
  // handed the list.
  facts.parts = parts;
  auto st = installer::diskPreflights(facts, profile, config(profile, {{"/a/x", "data"}}), {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "cannot compute the free space available for the device [/dev/sdb1], due to previous errors");
  // Listing the mounts comes before any free space query, so this error replaces the one seen just
  // before.
  facts.partsError = "open /proc/self/mountinfo: permission denied";
  st = installer::diskPreflights(facts, profile, config(profile, {{"/a/x", "data"}}), {});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "error while listing the mounts for pre-flights: open /proc/self/mountinfo: permission denied");
}

// Depends on the machine running it: both directories must resolve to a mounted device whose free
// space can be read.
TEST(PreflightHost, TinyMinimumsPassOnThisMachine) {
  Bundle b;
  FakeRunner runner;
  installer::PfProfile profile;
  profile.MinCpu = 1;
  profile.MinMemory = "1Mi";
  profile.MinDiskSize = {{"data", "1Ki"}, {"logs", "1Ki"}};
  LogCapture log;
  auto st = installer::RunPreFlights(runner, hostinfo::systemFacts(), b.base,
                                     config(profile, {{b.base, "data"}, {"/tmp", "logs"}}), baseOpts(), {});
  ASSERT_TRUE(st) << st.error().message() << "\n" << log.text();
  // Also rules out directories that were passed over, since that would be logged at info or error
  // level.
  EXPECT_EQ(entries(log, {"info", "warn", "error"}), V{"info running the pre-flight checks"});
  const V debug = entries(log, {"debug"});
  // Success alone proves little, because a run that skips every directory succeeds too. This line
  // shows that at least one device was measured.
  EXPECT_TRUE(std::any_of(debug.begin(), debug.end(),
                          [](const std::string& e) { return e.rfind("debug the disk space ok for directories", 0) == 0; }))
      << log.text();
}

}  // namespace
