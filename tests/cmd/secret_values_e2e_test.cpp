// Passwords, user names and e-mail addresses on their way to helm and
// kubectl, end to end: the built binary in a copy of the example bundle with
// stand-ins that record every file and standard input they are given and
// their own /proc cmdline. Each value arrives byte for byte, none is on a
// command line, and no private directory outlives the run, whether it ends
// in success, a helm failure or SIGTERM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "bundle_fixture.h"
#include "core/sha256.h"
#include "installer/deploy.h"
#include "installer/helm_args.h"
#include "support/test_support.h"

namespace {

using cmdtest::Bundle;
using cmdtest::Received;
using testsupport::readFile;
using V = std::vector<std::string>;

std::string longValue() {
  std::string v;
  while (v.size() < 1000) v += "a,b=c\\{d} e'f\"g";
  v.resize(1000);
  return v;
}

const std::string kValues[] = {"12345",           "true",          "null", "Pa,ss",         "a\\b", "{x,y}",
                               "key=value",       "two words  here", "it's \"quoted\"", "p\xc3\xa4ss\xe2\x9c\x93",
                               longValue()};

// The bundle for `install`: without the host configuration, whose checks
// would query this machine.
struct InstallBundle : Bundle {
  InstallBundle() { ::unlink((dir + "/config.yaml").c_str()); }
};

// Every call's argv and /proc cmdline are free of value.
void expectNotOnACommandLine(const Bundle& b, const std::string& value, const std::string& what) {
  for (const auto& call : b.calls()) {
    for (const auto& a : call) EXPECT_EQ(a.find(value), std::string::npos) << what << ": " << a;
  }
  for (const auto& g : b.received()) {
    std::size_t start = 0;
    for (std::size_t nul; (nul = g.cmdline.find('\0', start)) != std::string::npos; start = nul + 1) {
      const std::string field = g.cmdline.substr(start, nul - start);
      EXPECT_EQ(field.find(value), std::string::npos) << what << ": " << field;
    }
  }
}

void expectFile(const Received& call, const std::string& key, const std::string& bytes, const std::string& what) {
  const auto* f = call.setFile(key);
  ASSERT_NE(f, nullptr) << what << ": " << key;
  EXPECT_TRUE(f->bytes == bytes) << what << ": " << key << " holds [" << f->bytes << "]";
  EXPECT_EQ(f->mode, "600") << what << ": " << key;
}

TEST(SecretValues, ReachHelmAndKubectlExactlyAndOffTheCommandLine) {
  for (const std::string& v : kValues) {
    const V identity = {"--dns", "ni.lab.example.com", "--version", "1.4.0", "--password", v, "--email", v,
                        "--registry-host", "reg.local:5000", "--registry-user", v, "--registry-password", v,
                        "--disable-installer-auth"};
    for (const bool viaInstall : {false, true}) {
      const std::string what = std::string(viaInstall ? "install" : "install-ni") + " with [" + v.substr(0, 40) + "]";
      std::unique_ptr<Bundle> b = viaInstall ? std::make_unique<InstallBundle>() : std::make_unique<Bundle>();
      V flags = identity;
      if (viaInstall) flags.push_back("--skip-kurl");
      auto r = b->run(viaInstall ? "install" : "install-ni", flags);
      ASSERT_EQ(r.status, 0) << what << ": " << r.err;
      const auto got = b->received();
      ASSERT_EQ(got.size(), 5u) << what;  // namespace, its apply, the secret's apply, helm, rollout
      ASSERT_TRUE(got[2].stdinBytes) << what;
      EXPECT_TRUE(*got[2].stdinBytes == installer::regCredSecretManifest("nembrix", "reg.local:5000", v, v)) << what;
      ASSERT_EQ(got[3].tool, "helm");
      expectFile(got[3], "cluster.tfi.dns", "ni.lab.example.com", what);
      for (const char* key : {"cluster.tfi.userEmail", "cluster.tfi.userPassword", "cluster.imageRegistryUsername",
                              "cluster.imageRegistryPassword"}) {
        expectFile(got[3], key, v, what);
      }
      expectNotOnACommandLine(*b, v, what);
      EXPECT_TRUE(b->leftovers().empty()) << what;
      // The log names the files, never their content (short values such as
      // "true" may well appear in other lines).
      if (v.size() > 5) {
        EXPECT_EQ(r.err.find(v), std::string::npos) << what;
      }
    }

    // upgrade: the release's current values carry the secret.
    Bundle up;
    const std::string current = "cluster:\n  tfi:\n    userPassword: '" + v + "'\n";
    testsupport::writeFile(up.dir + "/standin-data/helm-values-current.yaml", current);
    auto r = up.run("upgrade", {"--skip-image-load", "--skip-workflow-exec"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = up.received();
    ASSERT_EQ(got.size(), 3u);  // get values, upgrade, rollout
    ASSERT_EQ(got[1].valuesFiles.size(), 1u);
    EXPECT_TRUE(got[1].valuesFiles[0].bytes == current) << v;
    EXPECT_EQ(got[1].valuesFiles[0].mode, "600");
    expectNotOnACommandLine(up, v, "upgrade with [" + v.substr(0, 40) + "]");
    EXPECT_TRUE(up.leftovers().empty());
  }
}

// The generated installer user: its key names the e-mail literally whatever
// it holds, its value (the password's digest) comes from a file.
TEST(SecretValues, GeneratedUserEntry) {
  Bundle b;
  const std::string email = "ops,x=y[0].z@lab.example.com";
  auto r = b.run("install-ni", {"--dry-run", "--dns", "ni.lab.example.com", "--version", "1.4.0", "--password", "pw",
                                "--email", email});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto got = b.received();
  ASSERT_EQ(got.size(), 1u);
  expectFile(got[0], "niUsers.ops\\,x\\=y\\[0]\\.z@lab\\.example\\.com", plinthor::sha256Hex("pw"), "user");
  expectNotOnACommandLine(b, plinthor::sha256Hex("pw"), "user");
  EXPECT_NE(r.err.find("--set-file niUsers.ops\\,x\\=y\\[0]\\.z@lab\\.example\\.com=*******"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(b.leftovers().empty());
}

// No private directory is left, however the run ends: helm fails, or SIGTERM
// arrives while helm runs or while the readiness wait polls.
TEST(SecretValues, NothingLeftBehind) {
  struct Case {
    std::string command;
    std::string failOrSignal;  // STANDIN_FAIL=upgrade, or the call that signals
    bool signal;
    int status;
  } cases[] = {
      {"install-ni", "upgrade", false, 1}, {"install-ni", "upgrade", true, 128 + SIGTERM},
      {"install-ni", "rollout", true, 128 + SIGTERM}, {"upgrade", "upgrade", false, 1},
      {"upgrade", "upgrade", true, 128 + SIGTERM},  {"upgrade", "rollout", true, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    const std::string what = c.command + (c.signal ? " signalled at " : " failing at ") + c.failOrSignal;
    Bundle b;
    b.env[c.signal ? "STANDIN_SIGNAL_PARENT" : "STANDIN_FAIL"] = c.failOrSignal;
    const V flags = c.command == "upgrade"
                        ? V{"--skip-image-load"}
                        : V{"--dns", "ni.lab.example.com", "--version", "1.4.0", "--password", "pw"};
    auto r = b.run(c.command, flags);
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    // helm had its files while it ran; they are gone now.
    const auto got = b.received();
    std::size_t helmUpgrade = 0;
    while (helmUpgrade < got.size() && !(got[helmUpgrade].tool == "helm" && got[helmUpgrade].cmdline.find(
                                              std::string("\0upgrade\0", 9)) != std::string::npos)) {
      ++helmUpgrade;
    }
    ASSERT_LT(helmUpgrade, got.size()) << what;
    const auto& helm = got[helmUpgrade];
    if (c.command == "upgrade") {
      ASSERT_EQ(helm.valuesFiles.size(), 1u) << what;
      EXPECT_FALSE(helm.valuesFiles[0].bytes.empty()) << what;
    } else {
      expectFile(helm, "cluster.tfi.userPassword", "pw", what);
    }
    EXPECT_EQ(b.leftovers(), V{}) << what;
  }
}

}  // namespace
