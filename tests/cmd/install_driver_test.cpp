// The install and load-images drivers in process, with a recording runner:
// the order of the steps, every skip, and the first error ending the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "cmd/install_opts.h"
#include "hostinfo/facts.h"
#include "installer/host_config.h"
#include "installer/install_fixture.h"
#include "support/fake_runner.h"
#include "support/test_support.h"

namespace {

using installtest::LogCapture;
using testsupport::FakeRunner;
using testsupport::TempDir;
using V = std::vector<std::string>;

// A machine that answers nothing: pre-flight checks that are not enabled
// must not ask.
class NoFacts : public hostinfo::HostFacts {
 public:
  // Each query fails with the same text, so a check that does run gets an error and never figures
  // from the build machine.
  plinthor::Result<int64_t> LogicalCpus() const override { return plinthor::fail("asked"); }
  plinthor::Result<int64_t> PhysicalCpus() const override { return plinthor::fail("asked"); }
  plinthor::Result<uint64_t> MemTotal() const override { return plinthor::fail("asked"); }
  plinthor::Result<std::vector<hostinfo::Partition>> Partitions() const override { return plinthor::fail("asked"); }
  plinthor::Result<uint64_t> FreeBytes(const std::string&) const override { return plinthor::fail("asked"); }
};

// A private copy of the example bundle for one run of a driver. tmp is declared before base
// because members are initialised in that order and makeBundle needs the directory.
struct Driver {
  TempDir tmp;
  std::string base = testsupport::makeBundle(tmp);
  NoFacts facts;

  Driver() {
    // The example configuration's pre-flight checks would query this machine.
    ::unlink((base + "/config.yaml").c_str());
    ::mkdir((base + "/images").c_str(), 0755);
    // Two archives and one other file, written out of alphabetical order, so the tests can see
    // that the names are filtered and sorted.
    for (const char* f : {"c.tar", "b.txt", "a.tar"}) testsupport::writeFile(base + "/images/" + f, "x");
  }
  std::string resolved() const { return base + "/nembrix/ni-values.resolved.yaml"; }
};

// The starting point for the install tests. It does not set the air gap, dry-run, multi-node or
// skip fields; each test sets the ones it is about.
cmd::installCmdOpts installFlags() {
  cmd::installCmdOpts o;
  o.dns = "ni.lab.example.com";
  o.version = "1.4.0";
  o.password = "S3cret-pw";
  o.namespace_ = "nembrix";
  o.releaseName = "nembrix-installer";
  o.registryHost = cmd::kRegistryUnset;
  o.registryPrefix = cmd::kRegistryUnset;
  o.kurlHash = "5c8f2e1";
  return o;
}

// "PROGRAM FIRST-ARG" of every call, the program's directory dropped.
V steps(const FakeRunner& r) {
  V out;
  for (const auto& a : r.argvs()) {
    // Without a slash rfind gives npos, and npos + 1 wraps round to 0, so a bare "ctr" stays whole
    // while a path is cut to its last part.
    std::string p = a[0].substr(a[0].rfind('/') + 1);
    // The archive is the last argument of an import, so a call that ends in /images/a.tar becomes
    // "ctr a.tar". That shows the order of the imports, which the first argument would not.
    if (p == "ctr") p += " " + a.back().substr(a.back().rfind('/') + 1);
    else if (a.size() > 1) p += " " + a[1];
    out.push_back(p);
  }
  return out;
}

// Gives the index of the first log line that holds part, so two results can be compared to check
// order. A missing line is reported as a failure here and the number of lines is returned, which
// is past each valid index. Some callers drop the result and use the call only to check that the
// line exists.
std::size_t at(const LogCapture& log, const std::string& part) {
  const auto& l = log.lines();
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i].find(part) != std::string::npos) return i;
  }
  ADD_FAILURE() << "no log line with [" << part << "] in\n" << log.text();
  return l.size();
}

TEST(InstallDriver, StepsInOrder) {
  Driver d;
  auto flags = installFlags();
  flags.airgap = true;
  flags.kurlOpts = "ha";
  // The values are resolved before kURL runs.
  bool resolvedBeforeKurl = false;
  FakeRunner runner([&](const FakeRunner::Call& c) {
    // Looks for the resolved file at the moment the shell is called. A check after RunInstall
    // could not tell which of the two came first.
    if (c.cmd.args[0] == "sh") resolvedBeforeKurl = testsupport::exists(d.resolved());
    return FakeRunner::Reply{};
  });
  LogCapture log;
  ASSERT_TRUE(cmd::RunInstall(runner, d.facts, d.base, flags)) << log.text();
  EXPECT_EQ(steps(runner), (V{"sh -c", "ctr a.tar", "ctr c.tar", "helm upgrade", "kubectl -n"}));
  EXPECT_TRUE(resolvedBeforeKurl);
  // Items 0 and 1 are "sh" and "-c", so item 2 is the command itself. The given options come
  // before airgap.
  EXPECT_EQ(runner.calls()[0].cmd.args[2], "cat install.sh | bash -s ha airgap");
  // The command names install.sh without a path, so it depends on this working directory.
  EXPECT_EQ(runner.calls()[0].cmd.dir, d.base + "/kurl");

  const std::size_t baseLine = at(log, "the base dir initialized to " + d.base);
  // Driver removed config.yaml, so this entry also shows that a missing configuration is logged
  // and does not end the run.
  const std::size_t config = at(log, "the file [" + d.base + "/config.yaml] is missing");
  const std::size_t preflights = at(log, "skipping the pre-flight checks as they are not enabled");
  const std::size_t mounts = at(log, "not mounting any directories");
  const std::size_t kurl = at(log, "Running the kurl installer [cat install.sh | bash -s ha airgap]");
  const std::size_t images = at(log, "loading the images from the directory [" + d.base + "/images]");
  const std::size_t helm = at(log, "the helm install args are");
  EXPECT_TRUE(baseLine < config && config < preflights && preflights < mounts && mounts < kurl && kurl < images &&
              images < helm)
      << log.text();
  EXPECT_FALSE(log.has("dry-run"));
}

TEST(InstallDriver, ImageLoadAndOtherSkips) {
  // The rows fix which reason wins when several apply: no air gap comes first, then multi-node,
  // then the skip flag. With all three in play, as in the second row, the message is about the air
  // gap. Only the last row loads images.
  struct Case {
    bool airgap, skipImageLoad, multiNode;
    std::string message;  // empty: the images are loaded
  } cases[] = {
      {false, false, false, "skipping the image loading since the cluster is not airgapped"},
      {false, true, true, "skipping the image loading since the cluster is not airgapped"},
      {true, false, true, "image load is not yet supported for multi node installations"},
      {true, true, true, "image load is not yet supported for multi node installations"},
      {true, true, false, "skipping the image loading"},
      {true, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.airgap << c.skipImageLoad << c.multiNode);
    Driver d;
    auto flags = installFlags();
    flags.airgap = c.airgap;
    flags.skipImageLoad = c.skipImageLoad;
    flags.multiNode = c.multiNode;
    // With kURL and the installer both skipped, the image imports are the only calls left that
    // steps can show.
    flags.skipKurl = true;
    flags.skipNi = true;
    FakeRunner runner;
    LogCapture log;
    ASSERT_TRUE(cmd::RunInstall(runner, d.facts, d.base, flags)) << log.text();
    const V loaded = c.message.empty() ? V{"ctr a.tar", "ctr c.tar"} : V{};
    EXPECT_EQ(steps(runner), loaded);
    if (!c.message.empty()) {
      // The closing quote and brace require the message to end the entry. Without them "skipping
      // the image loading" would also match the longer message that goes on with "since the
      // cluster is not airgapped".
      EXPECT_NE(log.lines()[at(log, c.message)].find(c.message + "\"}"), std::string::npos);
    }
    EXPECT_LT(at(log, "skipping the kurl cluster installation"), log.lines().size());
    // Without the installer no values are resolved and the last entry says so.
    EXPECT_FALSE(testsupport::exists(d.resolved()));
    EXPECT_NE(log.lines().back().find("skipping nembrix installer helm install"), std::string::npos) << log.text();
  }
}

TEST(InstallDriver, DryRunChangesNothing) {
  Driver d;
  auto flags = installFlags();
  flags.airgap = true;
  flags.dryRun = true;
  FakeRunner runner;
  LogCapture log;
  ASSERT_TRUE(cmd::RunInstall(runner, d.facts, d.base, flags)) << log.text();
  // Only helm's rendering runs; every archive is named, none imported.
  EXPECT_EQ(steps(runner), (V{"helm template"}));
  EXPECT_LT(at(log, "starting the installation in dry-run mode"), at(log, "the base dir initialized to"));
  EXPECT_LT(at(log, "Loading the image from " + d.base + "/images/a.tar"),
            at(log, "Loading the image from " + d.base + "/images/c.tar"));
  EXPECT_FALSE(log.has("b.txt"));
  // Without extra options the command has airgap alone after -s. The kURL step is logged although
  // steps shows no sh call.
  at(log, "Running the kurl installer [cat install.sh | bash -s airgap]");
}

TEST(InstallDriver, FirstErrorEndsTheRun) {
  // ran holds the steps up to and including the one that fails. The first row has both a bad
  // configuration and a missing values file, so its error text shows which of them is checked
  // first.
  struct Case {
    std::string name;
    std::string config;   // config.yaml, when not empty
    V valuesFiles;        // --ni-values
    std::string failing;  // program whose call fails
    std::string want;     // the error text
    V ran;                // the steps that ran
  } cases[] = {
      {"bad config before the values check", "preflights:\n  profiles:\n    small: {minCpu: many}\n", {"/missing.yaml"}, "",
       "error while unmarshalling yaml file", {}},
      {"missing values file", "", {"/missing.yaml"}, "", "The helm values file [/missing.yaml] is not found", {}},
      {"kurl fails", "", {}, "sh", "error while running the kurl install with args [sh -c cat install.sh | bash -s airgap]: exit status 1", {"sh -c"}},
      {"image import fails", "", {}, "ctr", "error while loading the image [", {"sh -c", "ctr a.tar"}},
      {"helm fails", "", {}, "helm", "error while helm command to deploy the installer", {"sh -c", "ctr a.tar", "ctr c.tar", "helm upgrade"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    // An empty config leaves the file missing, which the drivers accept, so those rows get past
    // this point.
    if (!c.config.empty()) testsupport::writeFile(d.base + "/config.yaml", c.config);
    auto flags = installFlags();
    flags.airgap = true;
    flags.helmValuesFile = c.valuesFiles;
    FakeRunner runner([&](const FakeRunner::Call& call) {
      const std::string p = call.cmd.args[0].substr(call.cmd.args[0].rfind('/') + 1);
      // Only the named program exits with 1. An empty failing matches no program name, so in those
      // rows each call succeeds and the error has to come from the driver's own checks.
      return FakeRunner::Reply{"", "", p == c.failing ? 1 : 0};
    });
    LogCapture log;
    auto st = cmd::RunInstall(runner, d.facts, d.base, flags);
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message().find(c.want), std::string::npos) << st.error().message();
    EXPECT_EQ(steps(runner), c.ran);
    // The bundle's path differs from run to run, so only the end of the message is compared. It
    // names a.tar, and c.tar was not tried after it.
    if (c.failing == "ctr") {
      EXPECT_NE(st.error().message().find("/images/a.tar]: exit status 1"), std::string::npos);
    }
  }
}

TEST(LoadImagesDriver, ImportsByNameOrDryRun) {
  Driver d;
  cmd::installCmdOpts flags;
  {
    FakeRunner runner;
    LogCapture log;
    ASSERT_TRUE(cmd::RunLoadImages(runner, d.base, flags));
    // The whole argument list is compared: one call for each archive, in name order, into k8s.io,
    // the containerd namespace Kubernetes takes its images from.
    EXPECT_EQ(runner.argvs(), (std::vector<V>{{"ctr", "-n=k8s.io", "images", "import", d.base + "/images/a.tar"},
                                              {"ctr", "-n=k8s.io", "images", "import", d.base + "/images/c.tar"}}));
    EXPECT_FALSE(log.has("dry-run"));
  }
  flags.dryRun = true;
  // A new runner and log, so the two imports made above cannot count against the dry run.
  FakeRunner runner;
  LogCapture log;
  ASSERT_TRUE(cmd::RunLoadImages(runner, d.base, flags));
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_LT(at(log, "starting in dry-run mode"), at(log, "the base dir initialized to " + d.base));
  at(log, "Loading the image from " + d.base + "/images/c.tar");
}

}  // namespace

namespace {

// The example bundle's host configuration decodes into what the demo shows.
TEST(ExampleBundle, HostConfiguration) {
  // Reads the example directory in the source tree itself, not a copy, so an edit to its
  // configuration has to be matched here.
  auto cfg = installer::LoadConfig(testsupport::sourceDir() + "/examples/bundle");
  ASSERT_TRUE(cfg) << cfg.error().message();
  // ASSERT, because index 2 is read next and would be out of range in a shorter list.
  ASSERT_EQ(cfg->Mount.Points.size(), 4u);
  EXPECT_EQ(cfg->Mount.Points[2].Dir, "/var/lib/nembrix/db");
  EXPECT_EQ(cfg->Mount.Points[2].Label, "data");
  EXPECT_TRUE(cfg->Preflights.Enabled);
  // The count is checked first because at() throws when the key is missing.
  ASSERT_EQ(cfg->Preflights.Profiles.count("small"), 1u);
  const auto& small = cfg->Preflights.Profiles.at("small");
  EXPECT_EQ(small.MinCpu, 1);
  // Sizes stay as the text in the file, unit included, while the CPU count is decoded to a number.
  EXPECT_EQ(small.MinMemory, "2Gi");
  EXPECT_EQ(small.MinDiskSize.at("data"), "4Gi");
}

}  // namespace
