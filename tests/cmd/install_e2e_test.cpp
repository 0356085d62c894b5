// install, load-images and upgrade end to end: the built binary in a copy of
// the example bundle, with the stand-in helm and kubectl and a stand-in ctr
// on the search path that records its calls in the same log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "bundle_fixture.h"
#include "support/test_support.h"

namespace {

using cmdtest::Bundle;
using testsupport::readFile;
using V = std::vector<std::string>;

// The bundle with images/ holding a.tar, b.txt and c.tar, and a ctr that
// records its argv into the stand-ins' log (failing for FAIL_CTR_ON).
struct ImageBundle : Bundle {
  ImageBundle() {
    // The example configuration's pre-flight checks would query this machine.
    ::unlink((dir + "/config.yaml").c_str());
    ::mkdir((dir + "/images").c_str(), 0755);
    // The files are written in reverse name order, so imports seen as a.tar then c.tar can't just
    // follow creation order. b.txt is there to be passed over.
    for (const char* f : {"c.tar", "b.txt", "a.tar"}) testsupport::writeFile(dir + "/images/" + f, "x");
    ::mkdir((tmp / "bin").c_str(), 0755);
    // Each call adds a header with the argument count, then one length:text line per argument;
    // b.ctr("a.tar") gives "ctr 4", then "9:-n=k8s.io" and so on. $4 is the image path, matched by
    // its ending against FAIL_CTR_ON. The record is written before that match, so a failing call
    // is logged too. The default "none" matches no .tar path.
    testsupport::writeFile(tmp / "bin/ctr",
                           "#!/bin/sh\n"
                           "{ printf 'ctr %d\\n' $#; for a in \"$@\"; do printf '%d:%s\\n' ${#a} \"$a\"; done; } >> "
                           "\"$STANDIN_ARGV\"\n"
                           "case \"$4\" in *\"${FAIL_CTR_ON:-none}\") echo 'ctr: unexpected EOF' >&2; exit 1 ;; esac\n",
                           0755);
    env["PATH"] = tmp / "bin" + ":" + std::getenv("PATH");
  }
  // The expected argv of one import. It uses realDir, the form in which the binary reports its
  // base directory.
  V ctr(const std::string& name) const { return {"ctr", "-n=k8s.io", "images", "import", realDir + "/images/" + name}; }
};

// A text that is absent gives npos, the largest size_t, so EXPECT_LT(pos(a), pos(b)) fails when a
// is missing.
std::size_t pos(const std::string& text, const std::string& part) { return text.find(part); }

// The log's messages, without the time and level.
V messages(const std::string& err) {
  V out;
  for (const auto& l : testsupport::lines(err)) {
    // Finds the second space: in "3:04PM INF skipping" the spaces are at 6 and 10, so the message
    // starts at 11. With fewer than two spaces the result is npos, and npos + 1 wraps to 0, which
    // keeps the whole line.
    const auto sp = l.find(' ', l.find(' ') + 1);
    out.push_back(l.substr(sp + 1));
  }
  return out;
}

TEST(InstallBinary, AirGappedWithoutKurl) {
  ImageBundle b;
  auto r = b.run("install", {"--skip-kurl", "--airgap", "--dns", "ni.lab.example.com", "--version", "1.4.0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto calls = b.calls();
  // Asserted rather than expected, because the lines below index into the calls.
  ASSERT_EQ(calls.size(), 4u) << r.err;
  EXPECT_EQ(calls[0], b.ctr("a.tar"));
  EXPECT_EQ(calls[1], b.ctr("c.tar"));
  EXPECT_EQ(V(calls[2].begin(), calls[2].begin() + 3), (V{"helm", "upgrade", "--install"}));
  EXPECT_EQ(calls[3][0], "kubectl");
  b.expectWhereAndCluster("/cluster/kubeconfig");
  const V m = messages(r.err);
  ASSERT_GE(m.size(), 6u);
  // The fixture deleted config.yaml, so the run reports it missing and goes on without the
  // pre-flight checks.
  EXPECT_EQ(V(m.begin(), m.begin() + 3),
            (V{"the base dir initialized to " + b.realDir, "the file [" + b.realDir + "/config.yaml] is missing",
               "skipping the pre-flight checks as they are not enabled"}));
  // The two comparisons fix the order of the stages: mounts, then kURL, then images.
  EXPECT_LT(pos(r.err, "not mounting any directories"), pos(r.err, "skipping the kurl cluster installation"));
  EXPECT_LT(pos(r.err, "skipping the kurl cluster installation"), pos(r.err, "Loading the image from"));
  EXPECT_NE(pos(r.out, "The nembrix installer is deployed!"), std::string::npos);
}

// The first two cases show that without --airgap the same message appears whether or not
// --skip-image-load is given. With --airgap, the other flag picks the message.
TEST(InstallBinary, SkipMessages) {
  struct Case {
    V flags;
    std::string imageMessage;
  } cases[] = {
      {{}, "skipping the image loading since the cluster is not airgapped"},
      {{"--skip-image-load", "--multi-node"}, "skipping the image loading since the cluster is not airgapped"},
      {{"--airgap", "--multi-node"}, "image load is not yet supported for multi node installations"},
      {{"--airgap", "--skip-image-load"}, "skipping the image loading"},
  };
  // A new bundle for each case keeps the recorded calls and the resolved values file of one run
  // out of the next.
  for (const auto& c : cases) {
    ImageBundle b;
    V flags = {"--skip-kurl", "--skip-ni"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    auto r = b.run("install", flags);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(b.calls().empty()) << r.err;
    const V m = messages(r.err);
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(V(m.end() - 3, m.end()), (V{"skipping the kurl cluster installation", c.imageMessage,
                                          "skipping nembrix installer helm install"}));
    // With --skip-ni the chart values are not resolved either, so no file is written.
    EXPECT_FALSE(testsupport::exists(b.resolved()));
  }
}

TEST(InstallBinary, DryRun) {
  ImageBundle b;
  // This file would appear if a shell ran either of the touch commands hidden in the kURL options
  // below.
  const std::string pwn = b.tmp / "PWNED";
  // The option list is split at commas into three arguments: ha, the one with the semicolon, and
  // the command substitution.
  auto r = b.run("install", {"--dry-run", "--airgap", "--dns", "ni.lab.example.com", "--version", "1.4.0",
                             "--kurl-options", "ha,x;touch " + pwn + ",$(touch " + pwn + ")"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto calls = b.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(V(calls[0].begin(), calls[0].begin() + 2), (V{"helm", "template"}));
  EXPECT_LT(pos(r.err, "starting the installation in dry-run mode"), pos(r.err, "the base dir initialized to"));
  // The words that a shell would interpret are logged in single quotes, while ha stays bare. The
  // last word, airgap, comes from the --airgap flag.
  EXPECT_NE(pos(r.err, "Running the kurl installer [cat install.sh | bash -s ha 'x;touch " + pwn + "' '$(touch " + pwn +
                           ")' airgap]"),
            std::string::npos)
      << r.err;
  // The images are still listed in name order although no ctr call was recorded.
  EXPECT_LT(pos(r.err, "images/a.tar"), pos(r.err, "images/c.tar"));
  EXPECT_EQ(pos(r.err, "b.txt"), std::string::npos);
  EXPECT_FALSE(testsupport::exists(pwn));

  // Online: the script for --kurl-hash comes from the build's kURL service.
  ImageBundle online;
  r = online.run("install", {"--dry-run", "--skip-ni", "--kurl-hash", "abc1234"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(online.calls().empty());
  EXPECT_NE(pos(r.err, "fetching the kurl installer script from [" PLINTHOR_KURL_URL "/abc1234]"), std::string::npos)
      << r.err;
  // The directory appears with its XXXXXX pattern unfilled. Nothing follows "-s " because neither
  // kURL options nor --airgap were given.
  EXPECT_NE(pos(r.err, "/plinthor-kurl-XXXXXX/install.sh | bash -s ]"), std::string::npos) << r.err;
}

TEST(InstallBinary, KurlFailureAborts) {
  ImageBundle b;
  ::mkdir((b.dir + "/kurl").c_str(), 0755);
  // The script echoes its arguments, which shows what reached it, and its status 7 must turn up in
  // the error text while the binary itself exits with 1.
  testsupport::writeFile(b.dir + "/kurl/install.sh", "echo \"kurl stand-in $*\"; exit 7\n");
  auto r = b.run("install", {"--airgap", "--skip-ni", "-s", "ha"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(pos(r.out, "kurl stand-in ha airgap"), std::string::npos) << r.out;
  EXPECT_NE(pos(r.err, "FTL Aborting the installation... error=\"error while running the kurl install with args [sh "
                       "-c cat install.sh | bash -s ha airgap]: exit status 7\""),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(b.calls().empty());  // no image load after a failed kURL run
}

TEST(LoadImagesBinary, ImportsDryRunAndFailure) {
  ImageBundle b;
  auto r = b.run("load-images", {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(b.calls(), (std::vector<V>{b.ctr("a.tar"), b.ctr("c.tar")}));

  ImageBundle dry;
  r = dry.run("load-images", {"--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dry.calls().empty());
  const V m = messages(r.err);
  // The whole log is compared, so an extra line, such as one for b.txt, would fail the test.
  EXPECT_EQ(m, (V{"starting in dry-run mode", "the base dir initialized to " + dry.realDir,
                  "loading the images from the directory [" + dry.realDir + "/images]",
                  "Loading the image from " + dry.realDir + "/images/a.tar",
                  "Loading the image from " + dry.realDir + "/images/c.tar"}));

  ImageBundle bad;
  bad.env["FAIL_CTR_ON"] = "a.tar";
  r = bad.run("load-images", {});
  EXPECT_EQ(r.status, 1);
  // The failed import is on record and c.tar is not, so loading stops at the first error.
  EXPECT_EQ(bad.calls(), (std::vector<V>{bad.ctr("a.tar")}));
  EXPECT_NE(pos(r.err, "Aborting the installation... error=\"error while loading the image [" + bad.realDir +
                           "/images/a.tar]: exit status 1\""),
            std::string::npos)
      << r.err;
}

TEST(UpgradeBinary, LoadsImagesThenUpgrades) {
  ImageBundle b;
  auto r = b.run("upgrade", {"--version", "1.4.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto calls = b.calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], b.ctr("a.tar"));
  EXPECT_EQ(calls[1], b.ctr("c.tar"));
  // The images come first, then the release's current values are read, and the upgrade follows.
  EXPECT_EQ(V(calls[2].begin(), calls[2].begin() + 3), (V{"helm", "get", "values"}));
  EXPECT_EQ(V(calls[3].begin(), calls[3].begin() + 2), (V{"helm", "upgrade"}));

  // Without an image directory: the warning, then the upgrade.
  Bundle plain;
  r = plain.run("upgrade", {"--version", "1.4.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(pos(r.err, "WRN The image directory [" + plain.realDir + "/images] doesn't exist, skipping the image load"),
            std::string::npos);
  // This bundle makes no ctr calls, so call 0 is helm get values and call 1 is helm upgrade. at()
  // throws if there are fewer, which fails the test instead of reading past the end.
  EXPECT_EQ(plain.calls().at(1).at(1), "upgrade");
}

}  // namespace
