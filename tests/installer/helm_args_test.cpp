// The install's helm argument list, the chart package and the masking of
// the list before it is logged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/sha256.h"
#include "install_fixture.h"
#include "fs/private_dir.h"
#include "installer/helm_args.h"

namespace {

using installtest::baseOpts;
using installtest::Bundle;
using V = std::vector<std::string>;

// The address has dots on both sides of the @, so that the escaping of the niUsers key shows in
// the expected lists.
installer::InstallerOpts settled() {
  auto o = baseOpts();
  o.Dns = "ni.lab.example.com";
  o.Email = "ops.team@lab.example.com";
  o.Password = "pw";
  return o;
}

// The value files must not exist yet when a list is built, so each list that is meant to succeed
// needs a directory of its own.
fs::PrivateDir newFiles() {
  auto d = fs::PrivateDir::Create(installer::kHelmFilesPrefix);
  EXPECT_TRUE(d) << d.error().message();
  return std::move(*d);
}

// The user's entries stay helm's language; the tool's own values go as
// files, before the user's --set-file entries (which keep winning).
TEST(HelmArgs, FullListInOrder) {
  Bundle b;
  auto o = settled();
  o.HelmValues = {"/v1.yaml", "/v2.yaml"};
  o.HelmSet = {"a=1", "cluster.version=0.9"};
  o.HelmSetFile = {"f=/x"};
  o.Tfi = {"k=v", "noequals"};
  o.Version = "1.4.0";
  o.Registry = {"reg.local/sfx", "org", "robot", "rpw", true};
  const fs::PrivateDir files = newFiles();
  const std::string d = files.path();
  // Order matters because helm lets a later value win over an earlier one of the same kind. The
  // resolved defaults come before the user's files, and the Version option at the end beats the
  // user's own cluster.version=0.9. A Tfi entry without an equals sign is passed on as it is,
  // under the same prefix.
  const V want = {"upgrade", "--install", "nembrix-installer", b.chart(), "--namespace", "nembrix",
                  "--create-namespace", "-f", b.resolved(),
                  "-f", "/v1.yaml", "-f", "/v2.yaml",
                  "--set", "a=1", "--set", "cluster.version=0.9",
                  "--set-file", "cluster.tfi.dns=" + d + "/dns",
                  "--set-file", "cluster.tfi.userEmail=" + d + "/userEmail",
                  "--set-file", "cluster.tfi.userPassword=" + d + "/userPassword",
                  "--set-file", "cluster.imageRegistryUsername=" + d + "/imageRegistryUsername",
                  "--set-file", "cluster.imageRegistryPassword=" + d + "/imageRegistryPassword",
                  "--set-file", "niUsers.ops\\.team@lab\\.example\\.com=" + d + "/niUser",
                  "--set-file", "f=/x",
                  "--set", "cluster.tfi.k=v", "--set", "cluster.tfi.noequals",
                  "--set", "cluster.tfi.dockerRegistryMonoRepo=true",
                  "--set", "cluster.version=1.4.0"};
  testsupport::writeFile(b.resolved(), "a: 1\n");
  auto args = installer::buildNiHelmArgs(b.base, o, {}, files);
  ASSERT_TRUE(args) << args.error().message();
  EXPECT_EQ(*args, want);
  // The argument list holds just paths; the values are in these files, readable by the owner
  // alone. The niUser file holds the SHA-256 digest of the password as hex text, not the password.
  const std::pair<const char*, std::string> contents[] = {
      {"dns", "ni.lab.example.com"}, {"userEmail", "ops.team@lab.example.com"}, {"userPassword", "pw"},
      {"imageRegistryUsername", "robot"}, {"imageRegistryPassword", "rpw"}, {"niUser", plinthor::sha256Hex("pw")}};
  for (const auto& [name, text] : contents) {
    EXPECT_EQ(testsupport::readFile(d + "/" + name), text) << name;
    EXPECT_EQ(installtest::modeOf(d + "/" + name), 0600u) << name;
  }
  EXPECT_EQ(plinthor::sha256Hex("pw").size(), 64u);

  // The files are made new: a second list into the same directory fails.
  auto again = installer::buildNiHelmArgs(b.base, o, {}, files);
  ASSERT_FALSE(again);
  // The DNS value is the first one written, so it is the one that meets the existing file.
  EXPECT_EQ(again.error().message(), "cannot write the helm value cluster.tfi.dns: open " + d + "/dns: file exists");
}

TEST(HelmArgs, DryRunDefaultRegistryAndAlreadySetValues) {
  Bundle b;
  testsupport::writeFile(b.resolved(), "a: 1\n");
  auto o = settled();
  o.DryRun = true;
  // Values marked as already set get no entry, although the options still hold them. Together with
  // the disabled authentication this leaves no value files in the list, just the three defaults
  // for the public registry.
  o.DnsAlreadySet = o.EmailAlreadySet = o.PwdAlreadySet = true;
  o.InsecureNi = true;
  const fs::PrivateDir files = newFiles();
  auto args = installer::buildNiHelmArgs(b.base, o, {}, files);
  ASSERT_TRUE(args);
  const V want = {"template", "nembrix-installer", b.chart(), "--namespace", "nembrix", "--create-namespace",
                  "-f", b.resolved(),
                  "--set", "cluster.imageRegistryHost=" + std::string(installer::publicRegistryHost()),
                  "--set", "cluster.imageRegistryPathPrefix=nembrix", "--set", "cluster.airGapEnabled=false"};
  EXPECT_EQ(*args, want);
}

// Keys keep every character literal; a path keeps its commas and braces.
TEST(HelmArgs, EscapesForHelmsSyntax) {
  // In a key, dots, commas, equals signs, opening brackets and backslashes get a backslash. In a
  // path just commas, backslashes and opening braces do, since a brace would start a list. So
  // "a,b=c[0]" turns into a\,b\=c\[0] as a key and a\,b=c[0] as a path.
  struct Case {
    std::string in, key, fileValue;
  } cases[] = {
      {"admin@example.com", "admin@example\\.com", "admin@example.com"},
      {"a,b=c[0]", "a\\,b\\=c\\[0]", "a\\,b=c[0]"},
      {"back\\slash {x}", "back\\\\slash {x}", "back\\\\slash \\{x}"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installer::helmKeyEscape(c.in), c.key) << c.in;
    EXPECT_EQ(installer::helmFileValueEscape(c.in), c.fileValue) << c.in;
  }
}

TEST(HelmArgs, ConditionalEntries) {
  Bundle b;
  testsupport::writeFile(b.resolved(), "a: 1\n");
  installer::NiHelmValues withUsers;
  withUsers.NiUsers["someone"] = "digest";
  struct Case {
    std::string name;
    std::function<void(installer::InstallerOpts&)> set;
    installer::NiHelmValues values;
    // The flags say whether the list has the tool's own niUsers entry, the public registry
    // defaults and the registry login. A host or a prefix alone turns the defaults off; a user
    // without a password adds no login.
    bool user, defaults, registryCreds;
  } cases[] = {
      {"plain", [](auto&) {}, {}, true, true, false},
      {"auth disabled", [](auto& o) { o.InsecureNi = true; }, {}, false, true, false},
      {"users in defaults", [](auto&) {}, withUsers, false, true, false},
      {"users on the command line", [](auto& o) { o.HelmSet = {"niUsers.x=y"}; }, {}, false, true, false},
      {"airgap", [](auto& o) { o.Airgap = true; }, {}, true, false, false},
      {"host", [](auto& o) { o.Registry.Host = "h"; }, {}, true, false, false},
      {"prefix", [](auto& o) { o.Registry.Prefix = "p"; }, {}, true, false, false},
      {"user only", [](auto& o) { o.Registry.User = "u"; }, {}, true, true, false},
      {"user and password", [](auto& o) { o.Registry.User = "u"; o.Registry.Password = "p"; }, {}, true, true, true},
  };
  auto has = [](const V& args, const std::string& prefix) {
    for (const auto& a : args) {
      // Matching from the start of an argument skips the flags and leaves the value open, which
      // matters because file paths differ from run to run.
      if (a.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  for (const auto& c : cases) {
    auto o = settled();
    c.set(o);
    const fs::PrivateDir files = newFiles();
    auto args = installer::buildNiHelmArgs(b.base, o, c.values, files);
    ASSERT_TRUE(args) << c.name;
    // The prefix includes the start of the settled address, so the user's own niUsers.x=y is not
    // mistaken for the entry the tool adds.
    EXPECT_EQ(has(*args, "niUsers.ops"), c.user) << c.name;
    EXPECT_EQ(has(*args, "cluster.airGapEnabled=false"), c.defaults) << c.name;
    EXPECT_EQ(has(*args, "cluster.imageRegistryPassword="), c.registryCreds) << c.name;
    // The file must go with the argument: a password that isn't passed to helm must not be left on
    // disk either.
    EXPECT_EQ(testsupport::exists(files.path() + "/imageRegistryPassword"), c.registryCreds) << c.name;
  }
}

TEST(HelmArgs, Failures) {
  Bundle b;
  const fs::PrivateDir files = newFiles();
  auto missing = installer::buildNiHelmArgs(b.base, settled(), {}, files);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "cannot find the file " + b.resolved());

  // With the resolved values in place the next call gets past the first check and fails on the
  // chart instead.
  testsupport::writeFile(b.resolved(), "a: 1\n");
  ::unlink(b.chart().c_str());
  ::mkdir((b.values + "/nembrix-installer-0.1.tgz").c_str(), 0755);  // a directory never counts
  auto noChart = installer::buildNiHelmArgs(b.base, settled(), {}, files);
  ASSERT_FALSE(noChart);
  EXPECT_EQ(noChart.error().message(), "cannot locate the nembrix installer helm package in " + b.values);

  testsupport::TempDir empty;
  auto unlisted = installer::getNembrixHelmPkg(empty.path());
  ASSERT_FALSE(unlisted);
  // Just the start is compared, as the system's own error text follows it.
  EXPECT_EQ(unlisted.error().message().rfind("error while listing the nembrix directory " + empty.path() + "/nembrix: ", 0),
            0u);
}

// The 1.10.0 package must win over the chart that the bundle already has, and the .tar file must
// not count as a package. The order is that of the names as text, in which 1.10.0 would also come
// before 1.9.0.
TEST(HelmArgs, FirstChartPackageByName) {
  Bundle b;
  testsupport::writeFile(b.values + "/nembrix-installer-1.10.0.tgz", "x");
  testsupport::writeFile(b.values + "/nembrix-installer-2.0.0.tar", "x");
  EXPECT_EQ(installer::getNembrixHelmPkg(b.base).value_or(""), b.values + "/nembrix-installer-1.10.0.tgz");
}

TEST(HelmArgs, MaskedForTheLog) {
  // Passwords, tokens and niUsers entries are masked, even where the value is just a path, while
  // the DNS path stays visible. The last entry tests where a key ends: in a\=b\\= the first equals
  // sign is escaped and belongs to the key, but the second follows an escaped backslash and so
  // starts the value.
  const V args = {"--set", "cluster.tfi.userPassword=pw", "--set-file", "cluster.imageRegistryPassword=/d/f",
                  "--set-file", "niUsers.a\\.b=/d/niUser", "--set", "x.apiToken=t", "--set-file",
                  "cluster.tfi.dns=/d/dns", "--set-file", "niUsers.a\\=b\\\\=/d/niUser"};
  const V want = {"--set", "cluster.tfi.userPassword=*******", "--set-file", "cluster.imageRegistryPassword=*******",
                  "--set-file", "niUsers.a\\.b=*******", "--set", "x.apiToken=*******", "--set-file",
                  "cluster.tfi.dns=/d/dns", "--set-file", "niUsers.a\\=b\\\\=*******"};
  EXPECT_EQ(installer::maskHelmArgs(args), want);
}

}  // namespace
