// uninstall-ni end to end, against the bundle's stand-in helm and kubectl,
// which record every call (working directory, KUBECONFIG, arguments).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "installer/uninstall.h"
#include "support/test_support.h"

namespace {

using testsupport::ProcOptions;
using testsupport::runProgram;
using testsupport::TempDir;

const char* kReleases =
    R"([{"name":"nembrix-installer","namespace":"nembrix","status":"deployed"},)"
    R"({"name":"platform-db","namespace":"nembrix"},)"
    R"({"name":"nembrix-installer","namespace":"monitoring"},)"
    R"({"name":"prometheus","namespace":"monitoring"},)"
    R"({"name":"nembrix-installer","namespace":"default"},)"
    R"({"name":"other","namespace":"nembrix"}])";

// data-nembrix-installer-0 exists in two namespaces, so a test can tell whether a claim was
// selected by its namespace as well as by its name.
const char* kClaims =
    R"({"items":[{"kind":"PersistentVolumeClaim","metadata":{"name":"data-nembrix-installer-0","namespace":"nembrix"}},)"
    R"({"kind":"PersistentVolumeClaim","metadata":{"name":"data-platform-db-0","namespace":"nembrix"}},)"
    R"({"kind":"PersistentVolumeClaim","metadata":{"name":"prometheus-db","namespace":"monitoring"}},)"
    R"({"kind":"PersistentVolumeClaim","metadata":{"name":"data-nembrix-installer-0","namespace":"default"}}]})";

// Members initialise in the order they are declared, so tmp has to stay first: dir and log are
// built from it. Each object has its own tree and therefore its own call log.
struct Bundle {
  TempDir tmp;
  std::string dir = testsupport::makeBundle(tmp);
  std::string realDir;
  std::string log = tmp / "calls.log";

  Bundle(const std::string& releases = kReleases, const std::string& claims = kClaims) {
    testsupport::writeFile(dir + "/standin-data/helm-list.json", releases);
    testsupport::writeFile(dir + "/standin-data/pvc-list.json", claims);
    char real[PATH_MAX];
    // A child reports its working directory with symbolic links resolved, so a temporary directory
    // reached through a link would not match dir. The unresolved path is the fallback when
    // realpath fails.
    realDir = realpath(dir.c_str(), real) ? real : dir;
  }

  // Each call starts one process and returns its exit status and output. The call log is not
  // cleared, so a second run on the same Bundle would add to the first one's calls.
  testsupport::ProcResult run(std::vector<std::string> flags, bool verbose = false) {
    ProcOptions o;
    o.env["TOP_DATA_PATH"] = tmp / "data";
    // Keeps colour codes out of the log, which the tests compare as plain text.
    o.env["NO_COLOR"] = "1";
    // An arbitrary path that calls() looks for in every record, which proves the setting reaches
    // the tools.
    o.env["KUBECONFIG"] = "/cluster/kubeconfig";
    o.env["STANDIN_LOG"] = log;
    o.env["STANDIN_EXPECT_CWD"] = dir;
    o.cwd = tmp.path();  // the operator's directory is not the bundle
    std::vector<std::string> args = {dir + "/plinthor", "uninstall-ni"};
    args.insert(args.end(), flags.begin(), flags.end());
    if (verbose) args.push_back("--verbosity=debug");
    return runProgram(args, o);
  }

  // The calls made, as "program args", after checking each one's directory and cluster.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const auto& line : testsupport::lines(testsupport::readFile(log))) {
      // A record has the form program|directory|kubeconfig|arguments. From
      // "helm|/x|/cluster/kubeconfig|list -a" the three bars give "/x" and the kubeconfig to
      // check, and "helm list -a" is returned.
      const auto a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
      // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
      // a mismatch is reported and the remaining records are still read.
      EXPECT_EQ(line.substr(a + 1, b - a - 1), realDir) << line;
      EXPECT_EQ(line.substr(b + 1, c - b - 1), "/cluster/kubeconfig") << line;
      out.push_back(line.substr(0, a) + " " + line.substr(c + 1));
    }
    return out;
  }
};

// The two listings as calls() renders them, with the bare program name instead of the ./tools
// path.
const std::string kList = "helm list -a -A -o=json";
const std::string kPvcList = "kubectl get pvc -A -o=json";

// Each row gives the complete and ordered list of calls, so a deletion too many fails as surely as
// a missing one.
TEST(UninstallNi, WhatEachFlagCombinationDeletes) {
  using V = std::vector<std::string>;
  struct Case {
    V flags;
    V calls;
  };
  // Releases are taken from the chosen namespace and from monitoring, in listing order, and
  // choosing monitoring itself does not delete anything twice. --all drops the name filter but not
  // the namespace one, so the release in default survives. --release-name changes which releases
  // go, but the claim deleted is still data-nembrix-installer-0. Without --volumes the claims are
  // not even listed.
  const Case cases[] = {
      {{}, {kList, "helm delete nembrix-installer --namespace nembrix", "helm delete nembrix-installer --namespace monitoring"}},
      {{"--all"},
       {kList, "helm delete nembrix-installer --namespace nembrix", "helm delete platform-db --namespace nembrix",
        "helm delete nembrix-installer --namespace monitoring", "helm delete prometheus --namespace monitoring",
        "helm delete other --namespace nembrix"}},
      {{"--volumes", "--release-name", "other"},
       {kList, "helm delete other --namespace nembrix", kPvcList,
        "kubectl delete pvc data-nembrix-installer-0 --namespace nembrix --wait=false"}},
      {{"--volumes", "--all"},
       {kList, "helm delete nembrix-installer --namespace nembrix", "helm delete platform-db --namespace nembrix",
        "helm delete nembrix-installer --namespace monitoring", "helm delete prometheus --namespace monitoring",
        "helm delete other --namespace nembrix", kPvcList,
        "kubectl delete pvc data-nembrix-installer-0 --namespace nembrix --wait=false",
        "kubectl delete pvc data-platform-db-0 --namespace nembrix --wait=false",
        "kubectl delete pvc prometheus-db --namespace monitoring --wait=false"}},
      {{"-n", "monitoring", "--all"},
       {kList, "helm delete nembrix-installer --namespace monitoring", "helm delete prometheus --namespace monitoring"}},
      {{"--namespace=default", "--volumes"},
       {kList, "helm delete nembrix-installer --namespace monitoring", "helm delete nembrix-installer --namespace default",
        kPvcList, "kubectl delete pvc data-nembrix-installer-0 --namespace default --wait=false"}},
      {{"--dry-run", "--all", "--volumes"}, {kList, kPvcList}},
  };
  for (const auto& c : cases) {
    // A new bundle for each row starts with an empty call log.
    Bundle b;
    auto r = b.run(c.flags);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(b.calls(), c.calls) << testing::PrintToString(c.flags);
  }
}

// A dry run logs the same "deleting" lines with the full command, so the operator can see what
// would happen. The skipped entries appear at debug level.
TEST(UninstallNi, LogLines) {
  Bundle b;
  auto r = b.run({"--dry-run", "--volumes"}, true);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> msgs;
  // Cuts each line after its first blank, so the comparison starts at the level and ignores the
  // varying text before it.
  for (const auto& l : testsupport::lines(r.err)) msgs.push_back(l.substr(l.find(' ') + 1));
  const std::string h = b.realDir + "/tools/helm", k = b.realDir + "/tools/kubectl";
  (void)h;
  (void)k;
  // One line per release and per claim, in listing order, with all releases before the first
  // claim.
  const std::vector<std::string> want = {
      "INF starting the uninstallation in dry-run mode",
      "INF the base dir initialized to " + b.realDir,
      "INF deleting the helm release namespace=nembrix, release=nembrix-installer, [./tools/helm delete nembrix-installer --namespace nembrix]",
      "DBG skipping the helm release namespace=nembrix, release=platform-db",
      "INF deleting the helm release namespace=monitoring, release=nembrix-installer, [./tools/helm delete nembrix-installer --namespace monitoring]",
      "DBG skipping the helm release namespace=monitoring, release=prometheus",
      "DBG skipping the helm release namespace=default, release=nembrix-installer",
      "DBG skipping the helm release namespace=nembrix, release=other",
      "INF deleting the PVC namespace=nembrix, pvc=data-nembrix-installer-0. [./tools/kubectl delete pvc data-nembrix-installer-0 --namespace nembrix --wait=false]",
      "DBG skipping the PVC namespace=nembrix, pvc=data-platform-db-0",
      "DBG skipping the PVC namespace=monitoring, pvc=prometheus-db",
      "DBG skipping the PVC namespace=default, pvc=data-nembrix-installer-0",
  };
  EXPECT_EQ(msgs, want);
  // The temporary Bundle lives until the end of this statement, long enough for the process to
  // finish, and the result holds its own copy of the output.
  auto plain = Bundle().run({});
  EXPECT_NE(plain.err.find("INF skipping the volumes\n"), std::string::npos) << plain.err;
}

// Deletions that fail are reported, but they neither stop the run nor change its exit status.
TEST(UninstallNi, FailedDeletionsAreLoggedAndTheRunGoesOn) {
  Bundle b;
  // Entries are namespace/name, so the release of the same name in monitoring is still deleted
  // normally.
  testsupport::writeFile(b.dir + "/standin-data/helm-delete-fail", "nembrix/nembrix-installer\n");
  testsupport::writeFile(b.dir + "/standin-data/pvc-delete-fail", "nembrix/data-nembrix-installer-0\n");
  auto r = b.run({"--volumes"});
  EXPECT_EQ(r.status, 0);
  // The failure text carries the tool path twice, while the "deleting" lines in LogLines carry it
  // once.
  EXPECT_NE(r.err.find("ERR error while deleting the helm release [./tools/helm ./tools/helm delete nembrix-installer "
                       "--namespace nembrix] error=\"exit status 1\""),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ERR error while deleting the PVC [./tools/kubectl ./tools/kubectl delete pvc "
                       "data-nembrix-installer-0 --namespace nembrix --wait=false] error=\"exit status 1\""),
            std::string::npos)
      << r.err;
  // The stand-ins' own messages reach the operator's terminal.
  EXPECT_NE(r.err.find("Error: uninstall: Release not loaded: nembrix-installer"), std::string::npos);
  EXPECT_EQ(b.calls().size(), 5u);  // list, two deletes, list, one delete
}

// An empty listing is not an error: both listings are still made, each one is noted in the log,
// and nothing is deleted.
TEST(UninstallNi, EmptyListings) {
  Bundle b("[]", R"({"items":[]})");
  auto r = b.run({"--volumes"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("INF There are no helm releases in the cluster\n"), std::string::npos);
  EXPECT_NE(r.err.find("INF There are no persistent volumes in the cluster\n"), std::string::npos);
  EXPECT_EQ(b.calls(), (std::vector<std::string>{kList, kPvcList}));
}

// A failure to list or to decode is fatal, unlike a failed deletion: exit status 1 and an FTL line
// that holds the cause.
TEST(UninstallNi, ListingAndDecodingFailuresAbort) {
  {
    Bundle b("this is not json");
    auto r = b.run({"--volumes"});
    EXPECT_EQ(r.status, 1);
    // The expected text ends before the decoder's own message, so this only pins the prefix and
    // the quoted input.
    EXPECT_NE(r.err.find("FTL Aborting the uninstallation... error=\"error while parsing the helm releases. this is not json: "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(b.calls(), (std::vector<std::string>{kList}));  // claims untouched
  }
  {
    // Valid JSON of the wrong shape, an object where a list is wanted, must be refused as well.
    Bundle b(R"({"name":"x"})");
    auto r = b.run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("json: cannot unmarshal object into Go value of type []installer.HelmReleaseInfo"), std::string::npos)
        << r.err;
  }
  {
    // The release listing is good here, so the run gets past the release deletions and fails only
    // when it reads the claims.
    Bundle b(kReleases, "[1,2]");
    auto r = b.run({"--volumes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error=\"error while parsing the kubernetes pvc response: json: cannot unmarshal array into Go "
                         "value of type installer.GenericKubeApiResponse\""),
              std::string::npos)
        << r.err;
  }
  {
    Bundle b;
    ::unlink((b.dir + "/standin-data/pvc-list.json").c_str());
    // A dry run still performs the listings, so a listing that fails aborts it too. The tool's
    // stderr becomes part of the error, and its line break appears as \n inside the quoted log
    // value.
    auto r = b.run({"--volumes", "--dry-run"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error=\"error while listing the kubernetes pvc: . The connection to the server localhost:8080 "
                         "was refused - did you specify the right host or port?\\n: exit status 1\""),
              std::string::npos)
        << r.err;
  }
  {
    Bundle b;
    // With the tools gone the command never starts, so the error holds the start failure instead
    // of an exit status, and the places for its output stay empty.
    testsupport::runProgram({"rm", "-rf", b.dir + "/tools"});
    auto r = b.run({"--dry-run"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error=\"error while listing the helm releases: . : fork/exec ./tools/helm: no such file or directory\""),
              std::string::npos)
        << r.err;
  }
}

// Keys match regardless of case, unknown keys are ignored, and null leaves a field or a whole
// element at its empty value.
TEST(Decoders, FollowTheStandardDecoderRules) {
  auto releases = installer::decodeHelmReleases(R"([{"NAME":"a","Namespace":"n","extra":{"x":1}},null,{"name":null}])");
  ASSERT_TRUE(releases) << releases.error().message();
  // The null in the middle counts as an element with empty fields, which is why the third object
  // is found at index 2.
  ASSERT_EQ(releases->size(), 3u);
  EXPECT_EQ((*releases)[0].Name, "a");
  EXPECT_EQ((*releases)[0].Namespace, "n");
  EXPECT_EQ((*releases)[2].Name, "");
  // A top-level null decodes to an empty list, whereas empty input, checked further down, is an
  // error.
  EXPECT_TRUE(installer::decodeHelmReleases("null")->empty());

  auto wrongField = installer::decodeHelmReleases(R"([{"name":5}])");
  ASSERT_FALSE(wrongField);
  EXPECT_EQ(wrongField.error().message(),
            "json: cannot unmarshal number into Go struct field HelmReleaseInfo.name of type string");
  EXPECT_FALSE(installer::decodeHelmReleases(""));
  // A number cannot become a release, so one bad element fails the whole list.
  EXPECT_FALSE(installer::decodeHelmReleases("[1]"));

  auto claims = installer::decodeKubeApiResponse(
      R"({"kind":"List","items":[{"kind":"PersistentVolumeClaim","metadata":{"name":"a","namespace":"b"}}]})");
  ASSERT_TRUE(claims);
  ASSERT_EQ(claims->Items.size(), 1u);
  EXPECT_EQ(claims->Items[0].Kind, "PersistentVolumeClaim");
  EXPECT_EQ(claims->Items[0].Metadata.Name, "a");
  EXPECT_EQ(claims->Items[0].Metadata.Namespace, "b");
  auto badName = installer::decodeKubeApiResponse(R"({"items":[{"metadata":{"name":true}}]})");
  ASSERT_FALSE(badName);
  // The message names the innermost struct first and then the full key path from the top of the
  // document, here items.metadata.name.
  EXPECT_EQ(badName.error().message(),
            "json: cannot unmarshal bool into Go struct field GenericKubeApiMetadata.items.metadata.name of type string");
}

}  // namespace
