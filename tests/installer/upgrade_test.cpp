// The upgrade: the current values file and its removal on every way out,
// the argument list, dry run and the wait without notes; and the image load
// that precedes it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "install_fixture.h"
#include "installer/helm_args.h"
#include "installer/image_loader.h"
#include "installer/upgrade.h"
#include "support/fake_runner.h"

namespace {

using installtest::baseOpts;
using installtest::Bundle;
using installtest::LogCapture;
using testsupport::FakeRunner;
using V = std::vector<std::string>;

// helm get values answers `current`; commands whose argv[1] is `failVerb` fail.
FakeRunner helm(std::string failVerb = "", std::string current = "cluster:\n  version: 1.3.2\n") {
  // The lambda copies failVerb and current, so the returned runner does not depend on helm()'s
  // parameters. With the default failVerb of "", no command fails, as argv[1] is a real word in
  // the helm calls made here.
  return FakeRunner([=](const FakeRunner::Call& c) {
    FakeRunner::Reply r;
    const V& a = c.cmd.args;
    if (a.size() > 1 && a[1] == "get") r.out = current;
    // This check comes after the "get" reply so that helm("get") can undo it: the output is
    // cleared, and stderr and exit code 1 take its place. Both of these turn up in the message
    // expected for a failed get.
    if (a.size() > 1 && a[1] == failVerb) {
      r.out.clear();
      r.code = 1;
      r.err = "Error: release: not found";
    }
    return r;
  });
}

// Later helm arguments override earlier ones, so the order is part of the contract. The current
// values come first, the user's files next, then the user's --set pairs. The Version option
// follows the user's cluster.version=0.1, which makes 1.4.0 the version in force.
TEST(UpgradeArgs, OrderAndTrigger) {
  Bundle b;
  testsupport::writeFile(b.values + "/current.yaml", "a: 1\n");
  auto o = baseOpts();
  o.HelmValues = {"/v.yaml"};
  o.HelmSet = {"a=1", "cluster.version=0.1"};
  o.HelmSetFile = {"f=/x"};
  o.Version = "1.4.0";
  // The current values file has to exist here: it gets a "-f" because it is on disk, while the
  // absent.yaml passed further down is left out without an error.
  auto args = installer::buildNiHelmArgsForUpgrade(b.base, o, b.values + "/current.yaml");
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (V{"upgrade", "nembrix-installer", b.chart(), "--namespace", "nembrix", "-f",
                      b.values + "/current.yaml", "-f", "/v.yaml", "--set", "a=1", "--set", "cluster.version=0.1",
                      "--set-file", "f=/x", "--set", "cluster.version=1.4.0", "--set", "cluster.triggerUpgrade=true"}));
  // With no Version there is no cluster.version argument, but cluster.triggerUpgrade is still
  // passed; SkipWorkflowExec turns it to false. The dry run flags go straight after the verb,
  // before the release name.
  o = baseOpts();
  o.DryRun = true;
  o.SkipWorkflowExec = true;
  args = installer::buildNiHelmArgsForUpgrade(b.base, o, b.values + "/absent.yaml");
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, (V{"upgrade", "--dry-run", "--debug", "nembrix-installer", b.chart(), "--namespace", "nembrix",
                      "--set", "cluster.triggerUpgrade=false"}));
}

// The argument after "-f" that is not the chart's own values ("" if none).
std::string currentValuesArg(const V& argv) {
  // Starting at 1 keeps argv[i - 1] in range and makes an empty argv fall through to "".
  for (std::size_t i = 1; i < argv.size(); ++i) {
    // The file is recognised by its name, because the tests know only the prefix of the directory
    // that holds it.
    if (argv[i - 1] == "-f" && argv[i].find(installer::kCurrentValuesName) != std::string::npos) return argv[i];
  }
  return "";
}

TEST(Upgrade, UpgradesWaitsAndRemovesTheCurrentValues) {
  Bundle b;
  // This has to be set up before the upgrade, which makes its directory under tmp.path(). The
  // entries() check at the end then sees whatever was left behind.
  testsupport::TmpDirEnv tmp;
  LogCapture log;
  FakeRunner runner = helm();
  // Standard output is captured so that the test can show that an upgrade does not print the
  // deployment notes.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(installer::UpgradeInstaller(runner, b.base, baseOpts()));
  const std::string out = testing::internal::GetCapturedStdout();
  const auto argvs = runner.argvs();
  // The count is asserted, not just expected, because argvs[0] to argvs[2] are indexed below. The
  // three commands are get values, upgrade and the rollout wait, in that order.
  ASSERT_EQ(argvs.size(), 3u);
  EXPECT_EQ(argvs[0], (V{"./tools/helm", "get", "values", "nembrix-installer", "-n", "nembrix"}));
  EXPECT_EQ(runner.calls()[0].kind, FakeRunner::Kind::ExecAndGet);
  // The current values live in a private directory of their own.
  const std::string current = currentValuesArg(argvs[1]);
  // rfind with position 0 can match only at the start, so a result of 0 means "starts with". The
  // same idiom checks error messages in the later tests.
  EXPECT_EQ(current.rfind(tmp.path() + "/" + installer::kHelmFilesPrefix, 0), 0u) << current;
  EXPECT_EQ(argvs[1], (V{"./tools/helm", "upgrade", "nembrix-installer", b.chart(), "--namespace", "nembrix", "-f",
                         current, "--set", "cluster.triggerUpgrade=true"}));
  EXPECT_EQ(runner.calls()[1].kind, FakeRunner::Kind::ExecOnly);
  EXPECT_EQ(argvs[2][3], "rollout");
  EXPECT_TRUE(tmp.entries().empty());
  EXPECT_TRUE(log.has("Nembrix Installer is upgraded. Please login to installer to upgrade the platform"));
  EXPECT_EQ(out.find("The nembrix installer is deployed!"), std::string::npos);
}

// The file is gone by the time UpgradeInstaller returns, so its mode, its directory's mode and its
// text are read inside the fake "upgrade" command, while helm would be using it.
TEST(Upgrade, CurrentValuesAreWrittenPrivately) {
  Bundle b;
  testsupport::TmpDirEnv tmp;
  unsigned seenMode = 0, seenDirMode = 0;
  std::string seenText;
  FakeRunner runner([&](const FakeRunner::Call& c) {
    FakeRunner::Reply r;
    if (c.cmd.args[1] == "get") r.out = "secret: values\n";
    if (c.cmd.args[1] == "upgrade") {
      const std::string current = currentValuesArg(c.cmd.args);
      seenMode = installtest::modeOf(current);
      // Cutting at the last slash leaves the directory: "/t/d/f" becomes "/t/d".
      seenDirMode = installtest::modeOf(current.substr(0, current.rfind('/')));
      seenText = testsupport::readFile(current);
    }
    return r;
  });
  ::umask(0);
  // The umask is 0 during the call, so the modes seen are those the installer asks for. Under a
  // mask of 077, a file created with 0666 would also show 0600 and the test would prove nothing.
  auto o = baseOpts();
  o.DryRun = true;
  auto st = installer::UpgradeInstaller(runner, b.base, o, b.base + "/template.yaml");
  ::umask(022);
  ASSERT_TRUE(st);
  EXPECT_EQ(seenMode, 0600u);
  EXPECT_EQ(seenDirMode, 0700u);
  EXPECT_EQ(seenText, "secret: values\n");
  EXPECT_TRUE(tmp.entries().empty());
  EXPECT_EQ(runner.calls().size(), 2u);  // no wait after a dry run
  EXPECT_EQ(runner.argvs()[1][1], "upgrade");
  EXPECT_EQ(runner.argvs()[1][2], "--dry-run");
}

// Each row stops the upgrade at a different step, and the temporary directory must be empty after
// each one. The chart is looked up after the get, which is why a missing chart still costs one
// command.
TEST(Upgrade, FailuresAndTheCurrentValuesFile) {
  struct Case {
    std::string name;
    std::string failVerb;
    bool dryRun;
    std::function<void(Bundle&)> prepare;
    // The expected text is built by a function because it can contain paths of a Bundle that
    // exists only inside the loop. It is compared as a prefix, so a row may stop before the
    // variable tail.
    std::function<std::string(const Bundle&)> want;
    // The number of commands run, counting the one that failed.
    std::size_t calls;
  } cases[] = {
      {"get values", "get", false, nullptr,
       [](const Bundle&) {
         return std::string("error while running the command [./tools/helm [./tools/helm get values nembrix-installer -n "
                            "nembrix]] to get the current helm values for nembrix-installer in ns nembrix: . Error: "
                            "release: not found: exit status 1");
       },
       1},
      {"no chart", "", false, [](Bundle& b) { ::unlink(b.chart().c_str()); },
       [](const Bundle& b) { return "cannot locate the nembrix installer helm package in " + b.values; }, 1},
      {"upgrade", "upgrade", false, nullptr,
       [](const Bundle&) { return std::string("error while helm command to upgrade the installer: exit status 1"); }, 2},
      {"dry run", "upgrade", true, nullptr,
       [](const Bundle&) { return std::string("error while helm command to deploy the installer: "); }, 2},
  };
  for (const auto& c : cases) {
    // A fresh bundle and temporary directory for each row keep one row's damage, such as the
    // unlinked chart, out of the next.
    Bundle b;
    testsupport::TmpDirEnv tmp;
    if (c.prepare) c.prepare(b);
    FakeRunner runner = helm(c.failVerb);
    auto o = baseOpts();
    o.DryRun = c.dryRun;
    auto st = installer::UpgradeInstaller(runner, b.base, o, b.base + "/template.yaml");
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().message().rfind(c.want(b), 0), 0u) << c.name << ": " << st.error().message();
    EXPECT_EQ(runner.calls().size(), c.calls) << c.name;
    EXPECT_TRUE(tmp.entries().empty()) << c.name;
  }
}

// A current values file that cannot be written whole (here: over the file
// size limit) fails the upgrade before helm upgrade, and leaves nothing.
TEST(Upgrade, UnwritableCurrentValues) {
  Bundle b;
  testsupport::TmpDirEnv tmp;
  FakeRunner runner = helm("", std::string(100, 'v'));
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit again, so
  // that one is kept to let the old limit be restored.
  const rlimit small{10, saved.rlim_max};
  // Going over the file size limit raises SIGXFSZ, which by default kills the process. When it is
  // ignored, the write fails with an error that the installer can report.
  const auto oldXfsz = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit holds for the whole process, so it is lifted again before any assertion can write
  // output.
  auto st = installer::UpgradeInstaller(runner, b.base, baseOpts());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldXfsz);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message().rfind("cannot write the existign helm values to " + tmp.path() + "/" +
                                           installer::kHelmFilesPrefix,
                                       0),
            0u)
      << st.error().message();
  // The directory name between the prefix and the file name is not fixed, so the message is
  // checked in two pieces. "write " shows that the failure came from writing and not from creating
  // the file.
  EXPECT_NE(st.error().message().find("/ni-values-current.yaml: write "), std::string::npos) << st.error().message();
  EXPECT_EQ(runner.calls().size(), 1u);
  EXPECT_TRUE(tmp.entries().empty());
}

TEST(Upgrade, NotReadyIsNotAnError) {
  Bundle b;
  LogCapture log;
  FakeRunner runner([](const FakeRunner::Call& c) {
    FakeRunner::Reply r;
    // Only the rollout wait fails. The other commands get the default reply, so the get yields
    // empty values and the upgrade still goes ahead.
    if (c.cmd.args.size() > 3 && c.cmd.args[3] == "rollout") r.code = 1;
    return r;
  });
  testing::internal::CaptureStdout();
  // A wait that fails changes what is logged, not the result: helm has already accepted the
  // upgrade.
  ASSERT_TRUE(installer::UpgradeInstaller(runner, b.base, baseOpts()));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(log.has("Nembrix Installer is upgraded"));
  EXPECT_TRUE(log.has("The nembrix installer didn't start even after the given time range."));
}

TEST(ImageLoad, ImportsTarArchivesByName) {
  testsupport::TempDir dir;
  LogCapture log;
  FakeRunner none;
  // A missing images directory counts as success, with a log line to say so.
  ASSERT_TRUE(installer::LoadImages(none, baseOpts(), dir.path()));
  EXPECT_TRUE(log.has("The image directory [" + (dir / "images") + "] doesn't exist, skipping the image load"));

  ::mkdir((dir / "images").c_str(), 0755);
  // The files are created out of order on purpose: a.tar must still be imported before b.tar, and
  // c.tgz is skipped for its extension.
  for (const char* f : {"b.tar", "a.tar", "c.tgz"}) testsupport::writeFile(dir / (std::string("images/") + f), "x");
  FakeRunner runner;
  ASSERT_TRUE(installer::LoadImages(runner, baseOpts(), dir.path()));
  EXPECT_EQ(runner.argvs(), (std::vector<V>{{"ctr", "-n=k8s.io", "images", "import", dir / "images/a.tar"},
                                            {"ctr", "-n=k8s.io", "images", "import", dir / "images/b.tar"}}));
  FakeRunner failing([](const FakeRunner::Call&) { return FakeRunner::Reply{"", "", 1, {}}; });
  auto st = installer::LoadImages(failing, baseOpts(), dir.path());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "error while loading the image [" + (dir / "images/a.tar") + "]: exit status 1");
  // Loading stops at the first failure, so b.tar is not tried after a.tar fails.
  EXPECT_EQ(failing.calls().size(), 1u);
  auto o = baseOpts();
  o.DryRun = true;
  FakeRunner dry;
  // The archives are still there, so the empty call list is due to DryRun alone.
  ASSERT_TRUE(installer::LoadImages(dry, o, dir.path()));
  EXPECT_TRUE(dry.calls().empty());
}

}  // namespace
