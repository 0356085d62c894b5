// The uninstall engine in process, with a scripted runner: which commands it
// runs for each listing, from where, and how failures travel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "installer/uninstall.h"
#include "log/logger.h"
#include "support/fake_runner.h"

namespace {

using testsupport::FakeRunner;
using V = std::vector<std::string>;

// Calls the uninstall engine directly with a runner that replies from fixed JSON listings and
// records every command. The engine lists the releases, deletes the selected ones, and with
// Volumes set does the same for the claims; the tests compare the recorded commands, their
// directory and their kind. A failed deletion is logged and passed over, while a listing that
// fails or cannot be decoded ends the run with an error. The entries in the namespace "elsewhere"
// must stay untouched in every test.
constexpr const char* kReleases =
    R"([{"name":"nembrix-installer","namespace":"nembrix"},{"name":"db","namespace":"nembrix"},)"
    R"({"name":"nembrix-installer","namespace":"monitoring"},{"name":"x","namespace":"elsewhere"}])";
constexpr const char* kClaims =
    R"({"items":[{"metadata":{"name":"data-nembrix-installer-0","namespace":"nembrix"},"kind":"PersistentVolumeClaim"},)"
    R"({"metadata":{"name":"data-db-0","namespace":"nembrix"}},{"metadata":{"name":"y","namespace":"elsewhere"}}]})";

// Answers the two listings; every deletion succeeds unless named in failing.
FakeRunner::Handler cluster(std::string releases, std::string claims, V failing = {}) {
  // Captures by copy, so the handler keeps its own listings and stays valid after cluster() has
  // returned.
  return [=](const FakeRunner::Call& c) {
    FakeRunner::Reply r;
    const auto& a = c.cmd.args;
    if (a.size() > 1 && a[1] == "list") r.out = releases;
    if (a.size() > 2 && a[1] == "get" && a[2] == "pvc") r.out = claims;
    // Compares whole arguments: "nembrix-installer" fails that release's deletion in both
    // namespaces, but not the deletion of the claim data-nembrix-installer-0.
    for (const auto& f : failing) {
      if (a[1] == "delete" && std::find(a.begin(), a.end(), f) != a.end()) r.code = 1;
    }
    return r;
  };
}

installer::UninstallNiOpts opts(bool all, bool volumes, bool dryRun = false, std::string ns = "nembrix") {
  installer::UninstallNiOpts o;
  o.All = all;
  o.Volumes = volumes;
  o.DryRun = dryRun;
  o.Namespace = std::move(ns);
  o.ReleaseName = "nembrix-installer";
  return o;
}

// Without All, only releases with the given name go, in the chosen namespace and also in
// monitoring. Claims are not listed until the release deletions are done, and of the two in
// nembrix only one is selected.
TEST(UninstallEngine, RunsTheBundleToolsFromTheBaseDirectory) {
  FakeRunner runner(cluster(kReleases, kClaims));
  ASSERT_TRUE(installer::Uninstall(runner, "/opt/bundle", opts(false, true)));
  const std::vector<V> want = {
      {"./tools/helm", "list", "-a", "-A", "-o=json"},
      {"./tools/helm", "delete", "nembrix-installer", "--namespace", "nembrix"},
      {"./tools/helm", "delete", "nembrix-installer", "--namespace", "monitoring"},
      {"./tools/kubectl", "get", "pvc", "-A", "-o=json"},
      {"./tools/kubectl", "delete", "pvc", "data-nembrix-installer-0", "--namespace", "nembrix", "--wait=false"},
  };
  EXPECT_EQ(runner.argvs(), want);
  // The tools are named by relative path, so each command depends on running from the base
  // directory.
  for (const auto& c : runner.calls()) EXPECT_EQ(c.cmd.dir, "/opt/bundle");
  // Listings are captured, deletions attached to the terminal.
  EXPECT_EQ(runner.calls()[0].kind, FakeRunner::Kind::ExecAndGet);
  EXPECT_EQ(runner.calls()[1].kind, FakeRunner::Kind::ExecOnly);
}

// With the same options and no dry run there would be seven calls; the two left are the captured
// listings.
TEST(UninstallEngine, DryRunOnlyLists) {
  FakeRunner runner(cluster(kReleases, kClaims));
  ASSERT_TRUE(installer::Uninstall(runner, ".", opts(true, true, true)));
  for (const auto& c : runner.calls()) EXPECT_EQ(c.kind, FakeRunner::Kind::ExecAndGet);
  EXPECT_EQ(runner.calls().size(), 2u);
}

TEST(UninstallEngine, FailedDeletionsAreLoggedAndTheRestGoesOn) {
  std::vector<std::string> logged;
  logging::setSink([&](std::string_view l) { logged.emplace_back(l); });
  FakeRunner runner(cluster(kReleases, kClaims, {"nembrix-installer", "data-db-0"}));
  auto st = installer::Uninstall(runner, ".", opts(true, true));
  // Restored before the first ASSERT, which returns from the test on failure and would leave the
  // sink holding a reference to a dead vector.
  logging::resetSink();
  ASSERT_TRUE(st);
  EXPECT_EQ(runner.calls().size(), 7u);  // two listings, three releases, two claims
  int errors = 0;
  for (const auto& l : logged) errors += l.find("error while deleting the") != std::string::npos;
  // Two releases named nembrix-installer plus the claim data-db-0.
  EXPECT_EQ(errors, 3);
}

TEST(UninstallEngine, ListingFailuresStopWithTheirCause) {
  struct Case {
    FakeRunner::Handler handler;
    bool volumes;
    std::string want;
    std::size_t calls;
  };
  // The call count shows how far the run got: 1 means the claims were never listed. In "not json"
  // the decoder takes the n as the start of null and stops at the o, where it expects a u. A
  // command that exits with 1 ends in "exit status 1", while one that could not start carries the
  // start error instead.
  const Case cases[] = {
      {[](const FakeRunner::Call&) { return FakeRunner::Reply{"", "no cluster", 1, {}}; }, false,
       "error while listing the helm releases: . no cluster: exit status 1", 1},
      {cluster("not json", kClaims), false,
       "error while parsing the helm releases. not json: invalid character 'o' in literal null (expecting 'u')", 1},
      {[](const FakeRunner::Call& c) {
         FakeRunner::Reply r;
         if (c.cmd.args[1] == "list") r.out = "[]";
         if (c.cmd.args[1] == "get") r.startError = "fork/exec ./tools/kubectl: no such file or directory";
         return r;
       },
       true, "error while listing the kubernetes pvc: . : fork/exec ./tools/kubectl: no such file or directory", 2},
      {cluster("[]", R"({"items":"no"})"), true,
       "error while parsing the kubernetes pvc response: json: cannot unmarshal string into Go struct field "
       "GenericKubeApiResponse.items of type []installer.GenericKubeApiItem",
       2},
  };
  for (const auto& c : cases) {
    FakeRunner runner(c.handler);
    auto st = installer::Uninstall(runner, ".", opts(true, c.volumes));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), c.want);
    EXPECT_EQ(runner.calls().size(), c.calls);
  }
}

}  // namespace
