// Deployment: the registry secret lines (run through a real shell), helm in
// the foreground or rendering in dry-run mode, and the readiness wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "install_fixture.h"
#include "installer/deploy.h"
#include "installer/helm_args.h"
#include "installer/readiness.h"
#include "json/json.h"
#include "core/base64.h"
#include "support/fake_runner.h"

namespace {

using installtest::baseOpts;
using installtest::LogCapture;
using testsupport::FakeRunner;
using testsupport::readFile;
using V = std::vector<std::string>;

// Mixes both kinds of quote, both forms of command substitution, a semicolon, a newline, a
// backslash, a variable and a glob. Text like this comes out changed if it reaches a shell
// unquoted or JSON unescaped, and a substitution that ran would leave a file behind.
const std::string kHostile = "it's a \"pass\" $(touch PWNED) `touch PWNED2` ; rm -rf x\nline2 \\ $HOME *";

// The host has a path suffix so that the tests can see it dropped from the registry server, and
// the user name has a space so that a missing quote would split it. The password is a parameter
// because some tests pass hostile text.
installer::InstallerOpts withRegistry(const std::string& password = "rpw") {
  auto o = baseOpts();
  o.Registry = {"reg.local:5000/sfx", "org", "robot user", password, false};
  return o;
}

installer::NiHelmValues nginx(bool on) {
  installer::NiHelmValues v;
  v.Nginx.Enabled = on;
  return v;
}

// Fails the calls whose argv holds `part` somewhere.
FakeRunner::Handler failing(std::string part, std::string out = "") {
  // The search is for a substring of each argument, so "create namespace" is found inside the
  // single long script argument of sh -c. The handler holds copies of `part` and `out`, so it
  // stays valid after this function returns.
  return [=](const FakeRunner::Call& c) {
    FakeRunner::Reply r;
    r.out = out;
    for (const auto& a : c.cmd.args) {
      if (a.find(part) != std::string::npos) r.code = 1;
    }
    return r;
  };
}

TEST(RegCred, OnlyWithHostUserPasswordAndIngress) {
  // Each row edits a full set of options, and `runs` tells whether commands are expected. Where a
  // field is missing or the ingress is off, the call must still succeed: that is a skip, not an
  // error.
  struct Case {
    std::function<void(installer::InstallerOpts&)> change;
    bool nginxOn;
    bool runs;
  } cases[] = {
      {[](auto&) {}, true, true},
      {[](auto&) {}, false, false},
      {[](auto& o) { o.Registry.Host.clear(); }, true, false},
      {[](auto& o) { o.Registry.User.clear(); }, true, false},
      {[](auto& o) { o.Registry.Password.clear(); }, true, false},
  };
  for (const auto& c : cases) {
    FakeRunner runner;
    // The options are built again for each row, or a field cleared by one row would still be empty
    // in the next.
    auto o = withRegistry();
    c.change(o);
    ASSERT_TRUE(installer::createRegCred(runner, o, nginx(c.nginxOn)));
    EXPECT_EQ(runner.calls().size(), c.runs ? 2u : 0u);
  }
}

TEST(RegCred, NamespaceLineThenTheSecretOnStandardInput) {
  FakeRunner runner;
  ASSERT_TRUE(installer::createRegCred(runner, withRegistry(kHostile), nginx(true)));
  ASSERT_EQ(runner.calls().size(), 2u);
  // The script must be one argument after -c; split into words, sh would run just the first word
  // and take the rest as positional parameters.
  EXPECT_EQ(runner.argvs()[0], (V{"sh", "-c", installer::regCredNamespaceLine("nembrix")}));
  EXPECT_EQ(runner.calls()[0].kind, FakeRunner::Kind::ExecOnly);
  // The server is the host without its path suffix; the password is only in
  // the manifest on the standard input.
  EXPECT_EQ(runner.argvs()[1], (V{"./tools/kubectl", "apply", "-f", "-"}));
  EXPECT_EQ(runner.calls()[1].kind, FakeRunner::Kind::ExecWithInput);
  // The expected text comes from the manifest function itself, so this checks which values reach
  // it: the shortened server and the unchanged user and password. SecretManifestMatchesKubectl
  // checks what the manifest holds.
  EXPECT_EQ(runner.calls()[1].input,
            installer::regCredSecretManifest("nembrix", "reg.local:5000", "robot user", kHostile));
}

TEST(RegCred, NamespaceFailureStopsBeforeTheSecret) {
  FakeRunner runner(failing("create namespace"));
  auto st = installer::createRegCred(runner, withRegistry(), nginx(true));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "error while ./tools/kubectl command to create the reg cred: exit status 1");
  // Both steps report the same message, so the number of calls tells them apart: one call means
  // the namespace line failed, two mean the secret did.
  EXPECT_EQ(runner.calls().size(), 1u);

  // Fails just the call that gets a standard input, which is the secret's apply, so the namespace
  // step passes first.
  FakeRunner second([](const FakeRunner::Call& c) {
    return FakeRunner::Reply{"", "", c.kind == FakeRunner::Kind::ExecWithInput ? 1 : 0, {}};
  });
  auto st2 = installer::createRegCred(second, withRegistry(), nginx(true));
  ASSERT_FALSE(st2);
  EXPECT_EQ(st2.error().message(), "error while ./tools/kubectl command to create the reg cred: exit status 1");
  EXPECT_EQ(second.calls().size(), 2u);
}

TEST(RegCred, DryRunOnlyLogs) {
  LogCapture log;
  FakeRunner runner;
  auto o = withRegistry(kHostile);
  o.DryRun = true;
  ASSERT_TRUE(installer::createRegCred(runner, o, nginx(true)));
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_TRUE(log.has("creating the namespace [" + installer::regCredNamespaceLine("nembrix") + "]"));
  EXPECT_TRUE(log.has("creating the regcred secret [./tools/kubectl apply -f -]"));
  // This is a piece of the hostile password. The logged command shows "-f -" but not what would be
  // piped to it, so neither the password nor the user name may turn up in the log.
  EXPECT_FALSE(log.has("touch PWNED"));
  EXPECT_FALSE(log.has("robot user"));
}

// The namespace line through a real sh with a recording kubectl: the
// namespace arrives as one unchanged argument and nothing else runs.
TEST(RegCred, NamespaceLineKeepsTheNameOneArgument) {
  testsupport::TempDir dir;
  ::mkdir((dir / "tools").c_str(), 0755);
  testsupport::writeFile(dir / "tools/kubectl",
                         "#!/bin/sh\nif [ \"$1\" = apply ]; then cat > applied.yaml; fi\n"
                         "r=$(printf 'kubectl %d\\n' $#; for a in \"$@\"; do printf '%d:%s\\n' "
                         "\"$(($(printf '%s' \"$a\" | wc -c)))\" \"$a\"; done; echo .)\n"
                         "printf '%s' \"${r%.}\" >> argv.log\n"
                         "[ \"$1\" = apply ] || echo 'kind: Namespace'\n",
                         0755);
  // With faulty quoting the spaces would split the name into several arguments and the
  // substitutions would create the PWNED files in the working directory, where the last check
  // looks for them.
  const std::string ns = "ns 'x' $(touch PWNED3) `touch PWNED4`";
  testsupport::ProcOptions po;
  po.cwd = dir.path();
  auto r = testsupport::runProgram({"sh", "-c", installer::regCredNamespaceLine(ns)}, po);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto calls = testsupport::readArgvRecords(dir / "argv.log");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (V{"kubectl", "create", "namespace", ns, "--dry-run=client", "-o", "yaml"}));
  EXPECT_EQ(calls[1], (V{"kubectl", "apply", "-f", "-"}));
  // The text that create printed has arrived as the input of apply, so the two commands are really
  // joined.
  EXPECT_EQ(readFile(dir / "applied.yaml"), "kind: Namespace\n");
  for (const char* f : {"PWNED3", "PWNED4"}) EXPECT_FALSE(testsupport::exists(dir / f)) << f;
}

// A failed create leaves apply no manifest, which kubectl apply rejects.
TEST(RegCred, ShellLineFailsWhenTheManifestCannotBeMade) {
  testsupport::TempDir dir;
  ::mkdir((dir / "tools").c_str(), 0755);
  // Create exits with 3 and prints nothing. For apply, the bare exit returns the status of the
  // test before it, so apply fails exactly when its input is empty, as the real one does.
  testsupport::writeFile(dir / "tools/kubectl",
                         "#!/bin/sh\nif [ \"$1\" = apply ]; then [ -n \"$(cat)\" ]; exit; fi\nexit 3\n", 0755);
  testsupport::ProcOptions po;
  po.cwd = dir.path();
  EXPECT_NE(testsupport::runProgram({"sh", "-c", installer::regCredNamespaceLine("n")}, po).status, 0);
}

// The JSON text of a tree with its keys sorted, to compare two documents.
std::string canonical(const std::string& json) {
  auto v = json::parseJson(json);
  // A parse error becomes part of the returned text, so a failed comparison shows the reason and
  // the offending JSON.
  if (!v) return "unparsable: " + v.error().message() + ": " + json;
  return json::marshalJson(*v).value_or("unprintable");
}

// The manifest and the registry credentials it carries are what the real
// kubectl makes for the same values (it renders this offline).
TEST(RegCred, SecretManifestMatchesKubectl) {
  if (testsupport::runProgram({"sh", "-c", "command -v kubectl"}).status != 0) GTEST_SKIP() << "kubectl is missing";
  // The rows pick values that are easy to encode wrongly: text that looks like a number, a boolean
  // or null, a colon inside the user name (the auth field joins user and password with one),
  // characters that Go's JSON encoder escapes, control characters, invalid UTF-8 and long values.
  struct Case {
    std::string ns, server, user, password;
  } cases[] = {
      {"nembrix", "reg.local:5000", "robot", "12345"},
      {"nembrix", "reg.local", "user with space", "true"},
      {"nembrix", "10.0.0.1:5000", "a:b", "p:w:x"},
      {"nembrix", "reg.local", "<admin&co>", "null"},
      {"nembrix", "reg.local", "quote\"back\\slash", "{x,y}=z"},
      {"nembrix", "reg.local", "tab\tnl\nend", kHostile},
      {"nembrix", "reg.local", "\xc3\xbcser \xe2\x80\xa8", "emoji \xf0\x9f\x98\x80 and \x01"},
      {"nembrix", "reg.local", "bad\xff\xfeutf8", "bad\xc3("},
      {"team-a", "reg.local", std::string(1000, 'u'), std::string(1000, ',')},
  };
  for (const auto& c : cases) {
    // With --save-config kubectl also stores the applied configuration in an annotation, so the
    // manifest under test has to carry the same annotation to compare equal.
    auto k = testsupport::runProgram({"kubectl", "create", "secret", "docker-registry", "regcred", "--save-config",
                                      "--dry-run=client", "--namespace", c.ns, "--docker-server=" + c.server,
                                      "--docker-username=" + c.user, "--docker-password=" + c.password, "-o", "json"});
    ASSERT_EQ(k.status, 0) << c.user << ": " << k.err;
    const std::string ours = installer::regCredSecretManifest(c.ns, c.server, c.user, c.password);
    EXPECT_EQ(canonical(ours), canonical(k.out)) << c.user;
    // The credentials themselves, byte for byte.
    const std::string tag = "\".dockerconfigjson\": \"";
    // The annotation repeats this key, but as JSON inside a string, where its quotes are escaped.
    // The tag with plain quotes therefore matches the data field alone.
    const auto at = k.out.find(tag);
    ASSERT_NE(at, std::string::npos) << k.out;
    // The tag is 22 characters long, so a match at 100 puts the value at 122, and it runs to the
    // next quote. Base64 has no quote character, so that quote is the end of the value.
    const std::string b64 = k.out.substr(at + tag.size(), k.out.find('"', at + tag.size()) - at - tag.size());
    auto decoded = plinthor::base64Decode(b64);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, installer::dockerConfigJson(c.server, c.user, c.password)) << c.user;
  }
}

// The registry is filled in but the ingress stays off, so a deployment makes no registry calls
// until a test turns Nginx on. The helm arguments are written by hand, with a password and a user
// digest in them to show what gets masked.
installer::InstallerParams params(bool dryRun) {
  installer::InstallerParams p;
  p.Opts = withRegistry();
  p.Opts.DryRun = dryRun;
  p.Opts.Dns = "ni.example.com";
  p.Opts.Email = "admin@example.com";
  p.HelmArgs = {dryRun ? "template" : "upgrade", "nembrix-installer", "--set", "cluster.tfi.userPassword=pw",
                "--set", "niUsers.admin@example\\.com=abc123"};
  return p;
}

TEST(Deploy, HelmThenTheWait) {
  testsupport::TempDir dir;
  LogCapture log;
  FakeRunner runner;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(installer::DeployInstaller(runner, dir.path(), params(false)));
  const std::string out = testing::internal::GetCapturedStdout();
  const auto argvs = runner.argvs();
  // One call for helm and one for the rollout check, which succeeds at the first attempt.
  ASSERT_EQ(argvs.size(), 2u);
  EXPECT_EQ(argvs[0], (V{"./tools/helm", "upgrade", "nembrix-installer", "--set", "cluster.tfi.userPassword=pw",
                         "--set", "niUsers.admin@example\\.com=abc123"}));
  EXPECT_EQ(runner.calls()[0].kind, FakeRunner::Kind::ExecOnly);
  EXPECT_EQ(argvs[1], (V{"./tools/kubectl", "-n", "nembrix", "rollout", "status", "sts", "nembrix-installer",
                         "--timeout=30s"}));
  // Helm itself got the real values above; just the logged copy is masked. The key stays readable,
  // including its escaped dot.
  EXPECT_TRUE(log.has("the helm install args are [upgrade nembrix-installer --set cluster.tfi.userPassword=******* "
                      "--set niUsers.admin@example\\.com=*******]"));
  EXPECT_FALSE(log.has("abc123"));
  // The directory has no passwd file, so the notes print stars in place of a command that reads
  // it.
  EXPECT_NE(out.find("URL: https://ni.example.com/ni\nUsername: admin@example.com\nPassword: ******\n"),
            std::string::npos);
}

TEST(Deploy, HelmFailureSkipsTheWait) {
  FakeRunner runner(failing("upgrade"));
  auto st = installer::DeployInstaller(runner, ".", params(false));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "error while helm command to deploy the installer: exit status 1");
  EXPECT_EQ(runner.calls().size(), 1u);
}

TEST(Deploy, RegCredFailureStopsBeforeHelm) {
  FakeRunner runner(failing("create namespace"));
  auto p = params(false);
  // Without the ingress the registry step would be skipped, and the failing namespace line would
  // never run.
  p.HelmValues.Nginx.Enabled = true;
  ASSERT_FALSE(installer::DeployInstaller(runner, ".", p));
  EXPECT_EQ(runner.calls().size(), 1u);
}

TEST(DeployDryRun, OutputFileReplacesALinkAndNoWait) {
  testsupport::TempDir dir;
  const std::string out = dir / "template.yaml";
  testsupport::writeFile(dir / "victim", "keep");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), out.c_str()), 0);
  LogCapture log;
  FakeRunner runner([](const FakeRunner::Call&) { return FakeRunner::Reply{"kind: StatefulSet\n", "", 0, {}}; });
  ASSERT_TRUE(installer::DeployInstaller(runner, dir.path(), params(true), out));
  EXPECT_EQ(runner.calls().size(), 1u);
  // A dry run has to capture what helm prints in order to write it to the file, unlike the real
  // install, which just runs helm.
  EXPECT_EQ(runner.calls()[0].kind, FakeRunner::Kind::ExecAndGet);
  // Reading `out` would give the rendered text even if the write had gone through the link, so the
  // untouched victim is what proves that the link was replaced.
  EXPECT_EQ(readFile(dir / "victim"), "keep");
  EXPECT_EQ(readFile(out), "kind: StatefulSet\n");
  EXPECT_EQ(installtest::modeOf(out), 0640u);
  EXPECT_TRUE(log.has("the helm template output is written to the file " + out));
}

TEST(DeployDryRun, UnwritableOutputGoesToStandardOutput) {
  testsupport::TempDir dir;
  LogCapture log;
  FakeRunner runner([](const FakeRunner::Call&) { return FakeRunner::Reply{"rendered", "", 0, {}}; });
  testing::internal::CaptureStdout();
  // The parent directories don't exist, so the file cannot be created. That still counts as
  // success: the text goes to the console with a newline added, "rendered" becoming "rendered\n".
  ASSERT_TRUE(installer::dryRunHelmCommand(runner, process::GetCmd("./tools/helm", {"template"}),
                                           dir / "missing/dir/out.yaml"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "rendered\n");
  EXPECT_TRUE(log.has("error while writing the helm template to file " + (dir / "missing/dir/out.yaml") +
                      ". the output will be printed to the console."));
}

TEST(DeployDryRun, HelmFailureCarriesItsOutput) {
  FakeRunner runner([](const FakeRunner::Call&) { return FakeRunner::Reply{"out", "Error: bad chart", 1, {}}; });
  auto st = installer::dryRunHelmCommand(runner, process::GetCmd("./tools/helm", {"template"}), "/nonexistent/x");
  ASSERT_FALSE(st);
  // rfind with position 0 can match at the very start and nowhere else, so this checks the prefix;
  // the next line looks for helm's error output anywhere after it.
  EXPECT_EQ(st.error().message().rfind("error while helm command to deploy the installer: ", 0), 0u);
  EXPECT_NE(st.error().message().find("Error: bad chart"), std::string::npos);
}

// Fails the first `rolloutFailures` rollout checks and every command whose
// argv holds `failPart`.
FakeRunner cluster(int rolloutFailures, std::string failPart = "") {
  // The counter sits behind a shared pointer because the lambda's own copies are const, and so
  // that copies of the handler go on with the same count.
  auto count = std::make_shared<int>(0);
  return FakeRunner([=](const FakeRunner::Call& c) {
    FakeRunner::Reply r;
    const V& a = c.cmd.args;
    // The program is argument 0, so in "kubectl -n nembrix rollout" the verb is argument 3. The
    // verb is tested first so that other commands don't raise the count. With rolloutFailures 1
    // the first check sees 0 < 1 and fails, the second sees 1 < 1 and passes.
    if (a.size() > 3 && a[3] == "rollout" && (*count)++ < rolloutFailures) r.code = 1;
    if (!failPart.empty()) {
      for (const auto& x : a) {
        if (x == failPart) r.code = 1;
      }
    }
    return r;
  });
}

TEST(Readiness, Attempts) {
  // A failed attempt costs four calls: the rollout check, then pods, volume claims and pod events.
  // One failure and a success make 4 + 1 = 5; three failures use up the attempts and add the
  // namespace events, 3 * 4 + 1 = 13.
  struct Case {
    int failures;
    bool ready;
    std::size_t calls;
  } cases[] = {{0, true, 1}, {1, true, 5}, {3, false, 13}};
  for (const auto& c : cases) {
    LogCapture log;
    FakeRunner runner = cluster(c.failures);
    auto p = params(false);
    testing::internal::CaptureStdout();
    const bool ready = installer::waitForDeployment(runner, "/nonexistent", p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ready, c.ready);
    EXPECT_EQ(runner.calls().size(), c.calls);
    EXPECT_EQ(out.find("The nembrix installer is deployed!") != std::string::npos, c.ready);
    EXPECT_EQ(out.find("Namespace Events:") != std::string::npos, !c.ready);
    EXPECT_EQ(log.has("The nembrix installer didn't start even after the given time range."), !c.ready);
  }
  FakeRunner runner = cluster(3);
  testing::internal::CaptureStdout();
  (void)installer::waitForDeployment(runner, "/nonexistent", params(false));
  const std::string out = testing::internal::GetCapturedStdout();
  // The fake commands print nothing, so the headings are all that is left and show the order of
  // the diagnostics.
  EXPECT_EQ(out, "Pods:\nPersistent Volume Claims:\nPod Events:\nPods:\nPersistent Volume Claims:\nPod Events:\n"
                 "Pods:\nPersistent Volume Claims:\nPod Events:\nNamespace Events:\n");
  const auto argvs = runner.argvs();
  EXPECT_EQ(argvs[1], (V{"./tools/kubectl", "-n", "nembrix", "get", "pods"}));
  EXPECT_EQ(argvs[2], (V{"./tools/kubectl", "-n", "nembrix", "get", "pvc"}));
  EXPECT_EQ(argvs[3], (V{"./tools/kubectl", "-n", "nembrix", "get", "event", "--field-selector",
                         "involvedObject.name=nembrix-installer-0"}));
  // The last call, after three rounds of four, has no field selector, so it asks for the events of
  // the whole namespace and not just the pod's.
  EXPECT_EQ(argvs[12], (V{"./tools/kubectl", "-n", "nembrix", "get", "event"}));
}

TEST(Readiness, FailedDiagnosticsAreLoggedAndTheWaitGoesOn) {
  LogCapture log;
  // The fourth field makes each command fail to start, although its exit code is 0. A rollout
  // check that cannot start counts as not ready, and the call count stays at the full 13.
  FakeRunner runner([](const FakeRunner::Call&) { return FakeRunner::Reply{"", "", 0, std::string("no such file")}; });
  testing::internal::CaptureStdout();
  EXPECT_FALSE(installer::waitForDeployment(runner, "/nonexistent", params(false)));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(runner.calls().size(), 13u);
  EXPECT_TRUE(log.has("error while getting the pods"));
  EXPECT_TRUE(log.has("error while getting the pvcs"));
  EXPECT_TRUE(log.has("error while getting the events"));
  EXPECT_TRUE(log.has("The nembrix installer pod is not ready yet; will retry again.."));
}

TEST(Readiness, NotesPointToThePasswordFile) {
  testsupport::TempDir dir;
  auto p = params(false);
  testing::internal::CaptureStdout();
  installer::printPostInstallNotes(dir.path(), p);
  // From here on the notes show the command that reads the file; the secret in it must not be
  // printed.
  testsupport::writeFile(dir / "passwd", "secret");
  installer::printPostInstallNotes(dir.path(), p);
  // Without a DNS name there is no URL to show, so the third call prints nothing and the expected
  // text holds two copies of the notes, not three.
  p.Opts.Dns.clear();
  installer::printPostInstallNotes(dir.path(), p);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string notes =
      "\n\nThe nembrix installer is deployed!\n\nNembrix Installer UI\n----------------------\n"
      "URL: https://ni.example.com/ni\nUsername: admin@example.com\nPassword: ";
  EXPECT_EQ(out, notes + "******\n\n\n" + notes + "$(cat ./passwd)\n\n\n");
}

}  // namespace
