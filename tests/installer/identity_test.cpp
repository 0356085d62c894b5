// Settling the DNS name, e-mail and password, and the whole of InitInstaller
// with a scripted runner.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "install_fixture.h"
#include "installer/identity.h"
#include "support/fake_runner.h"

namespace {

using installtest::baseOpts;
using installtest::Bundle;
using installtest::LogCapture;
using testsupport::FakeRunner;
using testsupport::readFile;
using testsupport::writeFile;
using V = std::vector<std::string>;

// Builds a runner that gives the same output and exit code to whatever command it is asked to run.
// The lambda holds copies of both, so the runner stays valid after this function returns.
FakeRunner hostnameSays(std::string out, int code = 0) {
  return FakeRunner([=](const FakeRunner::Call&) { return FakeRunner::Reply{out, "", code, std::nullopt}; });
}

TEST(IdentityDns, Validation) {
  const std::string label63(63, 'a');
  // Three labels of 63, three dots and a last label of 61 make 189 + 3 + 61 = 253, the longest
  // name accepted, with no label above 63.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(name253.size(), 253u);
  // The refused names cover an upper-case letter, a hyphen at either edge of a label, an empty
  // label in the middle or at the end, an underscore, the empty string and a trailing newline.
  struct Case {
    std::string dns;
    bool ok;
  } cases[] = {{"ni.lab.example.com", true}, {"a", true},           {"a-b.c1", true},  {name253, true},
               {"Ni.example.com", false},    {"-a.b", false},       {"a-.b", false},   {"a..b", false},
               {"a.b.", false},              {"a_b.c", false},      {"", false},       {"a.b\n", false}};
  for (const auto& c : cases) {
    auto st = installer::validateDns(c.dns);
    EXPECT_EQ(static_cast<bool>(st), c.ok) << c.dns;
    if (!st) {
      EXPECT_EQ(st.error().message(),
                "the dns [" + c.dns +
                    "] is invalid. dns must consist of lower case alphanumeric characters, '-' or '.', and must start "
                    "and end with an alphanumeric character");
    }
  }
  // One more character gives 254 while the last label has just 62, so the total length alone is at
  // fault. It has a message of its own.
  auto tooLong = installer::validateDns(name253 + "b");
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().message(), "the dns [" + name253 + "b] is invalid, the maximum size should be 253");
}

// The order of the sources is the flag, the --ni-args entry, the --ni-set entry, the values files
// and last the hostname command. The second result is true when the name was found in the
// arguments or values, and false when it came from the flag or the host. An empty "dns=" entry
// hides the --ni-set one, so that case falls through to the hostname.
TEST(IdentityDns, Sources) {
  installer::NiHelmValues values;
  values.Cluster.Tfi["dns"] = "from.defaults";
  struct Case {
    std::string flag;
    V tfi, sets;
    bool withDefaults;
    std::string want;
    bool already;
    bool runsHostname;
  } cases[] = {
      {"flag.example.com", {"dns=x.y"}, {}, true, "flag.example.com", false, false},
      {"", {"dns=args.example"}, {"cluster.tfi.dns=set.example"}, true, "args.example", true, false},
      {"", {}, {"cluster.tfi.dns=set.example"}, true, "set.example", true, false},
      {"", {}, {}, true, "from.defaults", true, false},
      {"", {"dns="}, {"cluster.tfi.dns=set.example"}, false, "host.example.com", false, true},
      {"", {}, {}, false, "host.example.com", false, true},
  };
  for (const auto& c : cases) {
    // The padding and the newline must be gone from the result, which is compared with the bare
    // name.
    FakeRunner runner = hostnameSays("  host.example.com\n");
    auto o = baseOpts();
    o.Dns = c.flag;
    o.Tfi = c.tfi;
    o.HelmSet = c.sets;
    auto [dns, already] = installer::getDns(runner, o, c.withDefaults ? values : installer::NiHelmValues{});
    EXPECT_EQ(dns, c.want);
    EXPECT_EQ(already, c.already) << c.want;
    // The command runs only when no other source gave a name.
    EXPECT_EQ(runner.calls().size(), c.runsHostname ? 1u : 0u) << c.want;
    if (c.runsHostname) {
      EXPECT_EQ(runner.argvs()[0], (V{"hostname", "-f"}));
    }
  }
}

// EXPECT_EXIT runs its block in a child process, so the exit inside getDns does not end the test
// program. A failing command and a successful one that prints only blanks end the same way, with
// exit code 1.
TEST(IdentityDnsDeathTest, HostnameFailureIsFatal) {
  EXPECT_EXIT(
      {
        FakeRunner runner = hostnameSays("", 1);
        (void)installer::getDns(runner, baseOpts(), {});
      },
      testing::ExitedWithCode(1), "unable to find the hostname of the machine. Pass the --dns option");
  EXPECT_EXIT(
      {
        FakeRunner runner = hostnameSays(" \n\t");
        (void)installer::getDns(runner, baseOpts(), {});
      },
      testing::ExitedWithCode(1), "unable to find the hostname of the machine. Pass the --dns option");
}

// The options are built up from the weakest source to the strongest and never cleared, so each
// step shows the new source winning over those already set.
TEST(IdentityEmail, Sources) {
  installer::NiHelmValues values;
  values.Cluster.Tfi["userEmail"] = "ops@defaults.example";
  auto o = baseOpts();
  o.Dns = "ni.lab.example.com";
  EXPECT_EQ(installer::getEmail(o, {}), std::make_pair(std::string("admin@example.com"), false));
  EXPECT_EQ(installer::getEmail(o, values), std::make_pair(std::string("ops@defaults.example"), true));
  o.Tfi = {"userEmail=args@example.org"};
  EXPECT_EQ(installer::getEmail(o, values), std::make_pair(std::string("args@example.org"), true));
  o.Email = "flag@example.net";
  EXPECT_EQ(installer::getEmail(o, values), std::make_pair(std::string("flag@example.net"), false));
}

TEST(IdentityEmailDeathTest, OneLabelNameIsFatal) {
  auto o = baseOpts();
  o.Dns = "installer";
  // The expected text is a regular expression, hence the escaped brackets around the name.
  EXPECT_EXIT((void)installer::getEmail(o, {}), testing::ExitedWithCode(1),
              "cannot extract the domain info from the dns \\[installer\\] to generate user email");
}

TEST(IdentityPassword, GeneratedOnceThenReused) {
  testsupport::TempDir dir;
  LogCapture log;
  const std::string file = installer::getPwdFile(dir.path());
  ::umask(0);
  // With the umask at zero nothing masks the mode of the new file, so the 0600 checked below has
  // to come from getPassword itself.
  auto [first, already] = installer::getPassword(dir.path(), baseOpts(), {});
  ::umask(022);
  EXPECT_FALSE(already);
  ASSERT_EQ(first.size(), 8u);
  for (char ch : first) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << first;
  // The file holds the bare password, with no newline after it.
  EXPECT_EQ(readFile(file), first);
  EXPECT_EQ(installtest::modeOf(file), 0600u);
  EXPECT_TRUE(log.has("generating a random password and written it to [" + file + "]"));

  auto [second, again] = installer::getPassword(dir.path(), baseOpts(), {});
  EXPECT_EQ(second, first);
  EXPECT_TRUE(log.has("using the existing password from the file [" + file + "]"));
  // The password itself is never logged.
  EXPECT_FALSE(log.has(first));

  // A file with nothing but white space counts as holding no password: a new one is generated and
  // written over it.
  writeFile(file, " \n\t");
  auto [third, x] = installer::getPassword(dir.path(), baseOpts(), {});
  EXPECT_EQ(third.size(), 8u);
  EXPECT_EQ(readFile(file), third);
}

TEST(IdentityPassword, GivenPasswordsRemoveTheFile) {
  testsupport::TempDir dir;
  const std::string file = installer::getPwdFile(dir.path());
  installer::NiHelmValues values;
  values.Cluster.Tfi["userPassword"] = "fromDefaults";
  struct Case {
    std::string flag;
    V tfi, sets;
    std::string want;
    bool already;
  } cases[] = {
      {"flagPwd", {}, {}, "flagPwd", false},
      {"", {"userPassword=argsPwd"}, {}, "argsPwd", true},
      {"", {}, {"cluster.tfi.userPassword=setPwd"}, "setPwd", true},
      // An empty --ni-args entry hides the --ni-set one.
      {"", {"userPassword="}, {"cluster.tfi.userPassword=setPwd"}, "fromDefaults", true},
  };
  for (const auto& c : cases) {
    // The file is put back for every case because the call before has removed it.
    writeFile(file, "old\n");
    auto o = baseOpts();
    o.Password = c.flag;
    o.Tfi = c.tfi;
    o.HelmSet = c.sets;
    auto [pwd, already] = installer::getPassword(dir.path(), o, values);
    EXPECT_EQ(pwd, c.want);
    EXPECT_EQ(already, c.already);
    EXPECT_FALSE(testsupport::exists(file)) << c.want;
  }
}

TEST(IdentityPassword, UnreadableFileIsReplacedByANewPassword) {
  testsupport::TempDir dir;
  const std::string file = installer::getPwdFile(dir.path());
  // A socket passes the file test but cannot be opened.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(file.size(), sizeof addr.sun_path);
  std::copy(file.begin(), file.end(), addr.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  // Closing the socket does not remove its entry, so the path still exists here but cannot be
  // opened.
  LogCapture log;
  auto [pwd, already] = installer::getPassword(dir.path(), baseOpts(), {});
  EXPECT_TRUE(log.has("error while reading the pwd file [" + file + "]. a new file will be generated"));
  // Reading the path now works, which shows that a regular file has taken the socket's place.
  EXPECT_EQ(readFile(file), pwd);
  EXPECT_FALSE(already);
}

// A directory at the path can be neither read as a password nor written over. The process then
// exits with code 1 instead of returning an error.
TEST(IdentityPasswordDeathTest, UnwritablePasswordFileIsFatal) {
  testsupport::TempDir dir;
  ::mkdir(installer::getPwdFile(dir.path()).c_str(), 0755);
  EXPECT_EXIT((void)installer::getPassword(dir.path(), baseOpts(), {}), testing::ExitedWithCode(1),
              "unable to write the generated password to");
}

TEST(IdentityPassword, GeneratorUsesTheWholeAlphabet) {
  std::string all;
  // A failed generation adds nothing, so the total of 200 * 8 = 1600 also proves that every call
  // succeeded.
  for (int i = 0; i < 200; ++i) all += installer::GeneratePassword(8).value_or("");
  EXPECT_EQ(all.size(), 1600u);
  // Checks both ends of the three character ranges. If 62 characters are equally likely, a given
  // one is absent from 1600 draws with a chance of about 5 in 10^12, so a chance failure is not a
  // concern.
  for (char ch : std::string("AZaz09")) EXPECT_NE(all.find(ch), std::string::npos) << ch;
}

TEST(InitInstaller, SettlesTheIdentityAndBuildsTheArguments) {
  Bundle b;
  FakeRunner runner = hostnameSays("node1.lab.example.com\n");
  auto o = baseOpts();
  o.Version = "1.4.0";
  o.Password = "pw";
  o.Registry = {"", "", "", "", false};
  // Declared outside the block so that the path is still known once the parameters are gone.
  std::string files;
  {
    auto p = installer::InitInstaller(runner, b.base, o);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->Opts.Dns, "node1.lab.example.com");
    EXPECT_EQ(p->Opts.Email, "admin@example.com");
    EXPECT_EQ(p->Opts.Password, "pw");
    // The defaults file turns nginx off and the single-node file turns it on, so true shows that
    // the second was merged over the first.
    EXPECT_TRUE(p->HelmValues.Nginx.Enabled);
    ASSERT_GE(p->HelmArgs.size(), 2u);
    EXPECT_EQ(p->HelmArgs[0], "upgrade");
    // The record holds the files its arguments name, as long as a copy lives.
    ASSERT_TRUE(p->HelmFiles);
    files = p->HelmFiles->path();
    const installer::InstallerParams copy = *p;
    // The argument carries the path of a file holding the password, not the password itself.
    EXPECT_NE(std::find(copy.HelmArgs.begin(), copy.HelmArgs.end(), "cluster.tfi.userPassword=" + files + "/userPassword"),
              copy.HelmArgs.end());
    EXPECT_EQ(testsupport::readFile(files + "/userPassword"), "pw");
  }
  // The parameters and their copy have both been destroyed, and the directory went with them.
  EXPECT_FALSE(testsupport::exists(files));
  EXPECT_EQ(runner.argvs(), (std::vector<V>{{"hostname", "-f"}}));
}

TEST(InitInstaller, StopsBeforeTheHostOnBadInput) {
  // In the first case the version in the defaults is just the placeholder and no option fills it.
  // In the last, the template refers to a value that does not exist.
  struct Case {
    std::string name;
    std::string defaults;
    std::string version;
    std::string dns;
    std::string want;
  } cases[] = {
      {"version", "cluster:\n  version: \"${cluster.version}\"\n", "", "a.b", "The `--version` option must be set"},
      {"dns", "cluster:\n  version: 1.0.0\n", "", "Bad_Name.example", "the dns [Bad_Name.example] is invalid. "},
      {"render", "a: {{ .nope }}\n", "1.0.0", "a.b", "error while rendering the file "},
  };
  for (const auto& c : cases) {
    Bundle b(c.defaults, "x: 1\n");
    FakeRunner runner;
    auto o = baseOpts();
    o.Version = c.version;
    o.Dns = c.dns;
    auto p = installer::InitInstaller(runner, b.base, o);
    ASSERT_FALSE(p) << c.name;
    EXPECT_EQ(p.error().message().rfind(c.want, 0), 0u) << c.name << ": " << p.error().message();
    EXPECT_TRUE(runner.calls().empty()) << c.name;
    // No password file either, so these errors come before a password is generated and stored.
    EXPECT_FALSE(testsupport::exists(installer::getPwdFile(b.base))) << c.name;
  }
}

}  // namespace
