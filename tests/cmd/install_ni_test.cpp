// install-ni and upgrade end to end: the built binary in a copy of the
// example bundle, run from the bundle directory, with stand-in helm and
// kubectl that record each call's exact argv, working directory and
// KUBECONFIG; plus the option records the drivers build.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "cmd/install_opts.h"
#include "core/sha256.h"
#include "installer/deploy.h"
#include "installer/helm_args.h"
#include "bundle_fixture.h"
#include "support/test_support.h"

namespace {

using cmdtest::Bundle;
using testsupport::readFile;
using testsupport::TempDir;
using V = std::vector<std::string>;

// Holds both kinds of quote, both forms of command substitution, a newline, a variable and a glob.
// If a shell ever evaluated it in the bundle directory, PWNED or PWNED2 would appear one level up,
// where the deploy test looks for them.
const std::string kHostile = "it's a \"pass\" $(touch ../PWNED) `touch ../PWNED2`\nline2 $HOME *";

std::size_t pos(const std::string& text, const std::string& part) { return text.find(part); }

// Permission bits including setuid, setgid and sticky. lstat does not follow a symbolic link, and
// a missing file gives 0, which matches none of the modes expected below.
unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// "<>" stands for an option that was not given: the host then depends on the air gap and the
// prefix becomes empty. An explicit empty string is kept as it is, even with an air gap, and so is
// a given value.
TEST(InstallOpts, RegistryDefaults) {
  struct Case {
    std::string host, prefix;
    bool airgap;
    std::string wantHost, wantPrefix;
  } cases[] = {
      {"<>", "<>", false, installer::publicRegistryHost(), ""},
      {"<>", "<>", true, installer::dockerHubRegistryHost(), ""},
      {"", "<>", false, "", ""},
      {"", "", true, "", ""},
      {"reg.local/sfx", "org", true, "reg.local/sfx", "org"},
  };
  for (const auto& c : cases) {
    cmd::installCmdOpts flags;
    flags.registryHost = c.host;
    flags.registryPrefix = c.prefix;
    flags.airgap = c.airgap;
    const auto inst = cmd::createInstallerOpts(flags);
    const auto reg = cmd::ProcessRegistryOpts(inst, cmd::createRegistryOpts(flags));
    EXPECT_EQ(reg.Host, c.wantHost) << c.host;
    EXPECT_EQ(reg.Prefix, c.wantPrefix) << c.prefix;
  }
  // upgrade's options carry no registry and no air gap.
  cmd::installCmdOpts upgrade;
  upgrade.skipWorkflowExec = true;
  const auto o = cmd::createInstallerOpts(upgrade);
  EXPECT_FALSE(o.Airgap);
  EXPECT_TRUE(o.Registry.Host.empty() && o.Registry.Prefix.empty() && o.Registry.User.empty());
  EXPECT_TRUE(o.SkipWorkflowExec);
}

TEST(InstallOpts, ValuesFileCheck) {
  TempDir tmp;
  testsupport::writeFile(tmp / "a.yaml", "a: 1\n");
  cmd::installCmdOpts flags;
  // The good file comes first, so the check has to go on past it. The error must name the missing
  // file and not the directory listed after it.
  flags.helmValuesFile = {tmp / "a.yaml", tmp / "missing.yaml", tmp.path()};
  auto st = cmd::preInstallNiValidate(flags);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "The helm values file [" + (tmp / "missing.yaml") + "] is not found");
  flags.helmValuesFile = {tmp / "a.yaml"};
  EXPECT_TRUE(cmd::preInstallNiValidate(flags));
}

TEST(InstallNi, DryRunRendersWithHelmTemplate) {
  Bundle b;
  ::unlink(installer::kDryRunOutputFile);
  // -i storageClass=fast has to show up in two places, the helm arguments and the resolved values
  // file.
  auto r = b.run("install-ni", {"--dry-run", "--dns", "ni.lab.example.com", "--version", "1.4.0", "--password",
                                "S3cret!pw", "-i", "storageClass=fast", "--ni-set", "a=1,b=2", "--ni-set", "c=3",
                                "--registry-host", ""});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto calls = b.calls();
  ASSERT_EQ(calls.size(), 1u);
  // The value files live in a temporary directory whose name differs between runs, so withFilesDir
  // lets the argv be compared with $FILES in its place. "a=1,b=2" stays one argument, unsplit. The
  // dot in admin@example\.com is escaped because helm would otherwise read it as a separator
  // between nested keys. The empty --registry-host, which RegistryDefaults shows being kept as
  // empty, reaches helm as the public host with the prefix nembrix.
  EXPECT_EQ(b.withFilesDir(calls[0]),
            (V{"helm", "template", "nembrix-installer", b.chart(), "--namespace", "nembrix", "--create-namespace", "-f",
               b.resolved(), "--set", "a=1,b=2", "--set", "c=3", "--set-file", "cluster.tfi.dns=$FILES/dns",
               "--set-file", "cluster.tfi.userEmail=$FILES/userEmail", "--set-file",
               "cluster.tfi.userPassword=$FILES/userPassword", "--set-file", "niUsers.admin@example\\.com=$FILES/niUser",
               "--set", "cluster.tfi.storageClass=fast", "--set", "cluster.version=1.4.0", "--set",
               "cluster.imageRegistryHost=" + std::string(installer::publicRegistryHost()), "--set",
               "cluster.imageRegistryPathPrefix=nembrix", "--set", "cluster.airGapEnabled=false"}));
  const auto got = b.received();
  ASSERT_EQ(got.size(), 1u);
  // The password goes to helm twice: in plain form for userPassword, and as a SHA-256 hex digest
  // for the niUsers entry.
  const std::pair<std::string, std::string> files[] = {{"cluster.tfi.dns", "ni.lab.example.com"},
                                                       {"cluster.tfi.userEmail", "admin@example.com"},
                                                       {"cluster.tfi.userPassword", "S3cret!pw"},
                                                       {"niUsers.admin@example\\.com", plinthor::sha256Hex("S3cret!pw")}};
  for (const auto& [key, bytes] : files) {
    // Asserted first, since setFile returns a null pointer for a key that was not passed and the
    // next lines dereference it.
    ASSERT_NE(got[0].setFile(key), nullptr) << key;
    EXPECT_EQ(got[0].setFile(key)->bytes, bytes) << key;
    EXPECT_EQ(got[0].setFile(key)->mode, "600") << key;
  }
  EXPECT_TRUE(b.leftovers().empty());  // a dry run leaves nothing behind
  b.expectWhereAndCluster("/cluster/kubeconfig");

  EXPECT_LT(pos(r.err, "starting the installation in dry-run mode"), pos(r.err, "the base dir initialized to " + b.realDir));
  // The log shows the setting with its value masked, so the line is present but the password is
  // not.
  EXPECT_NE(pos(r.err, "cluster.tfi.userPassword=*******"), std::string::npos);
  EXPECT_EQ(pos(r.err, "S3cret!pw"), std::string::npos);
  EXPECT_NE(pos(r.err, "the helm template output is written to the file /tmp/ni-helm-template.yaml"), std::string::npos);
  // The output file was deleted before the run, so this text must come from this run and not from
  // an earlier one.
  EXPECT_NE(pos(readFile(installer::kDryRunOutputFile), "kind: StatefulSet"), std::string::npos);

  const std::string resolved = readFile(b.resolved());
  // The resolved values are group-readable, unlike the 0600 files handed to helm, which is one
  // reason the password must not be in them.
  EXPECT_EQ(modeOf(b.resolved()), 0640u);
  EXPECT_NE(pos(resolved, "  version: 1.4.0\n"), std::string::npos) << resolved;
  EXPECT_NE(pos(resolved, "storageClass: fast\n"), std::string::npos) << resolved;
  EXPECT_NE(pos(resolved, "repository: registry.nembrix.io/nembrix/nembrix-installer\n"), std::string::npos) << resolved;
  EXPECT_NE(pos(resolved, "tag: 1.4.0\n"), std::string::npos) << resolved;
  // The password given on the command line is not in the resolved values.
  EXPECT_EQ(pos(resolved, "S3cret!pw"), std::string::npos);
  EXPECT_EQ(r.out.find("The nembrix installer is deployed!"), std::string::npos);  // no wait in a dry run
}

TEST(InstallNi, DeploysWithRegistrySecretAndWaits) {
  Bundle b;
  // Trace is the most talkative level used here, which makes the search for leaked secrets below
  // as strict as possible. The space in the namespace shows that it travels as one argument.
  auto r = b.run("install-ni", {"--verbosity=trace", "--dns", "ni.lab.example.com", "--version", "1.4.0",
                                "--registry-host", "reg.local:5000/mirror", "--registry-user", "robot",
                                "--registry-password", kHostile, "-n", "nembrix space"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto calls = b.calls();
  ASSERT_EQ(calls.size(), 5u) << r.err;
  // The namespace manifest is rendered on the client and then applied, because a plain kubectl
  // create fails when the namespace already exists. The second apply carries the registry secret,
  // which needs the namespace, and helm runs after both.
  EXPECT_EQ(calls[0], (V{"kubectl", "create", "namespace", "nembrix space", "--dry-run=client", "-o", "yaml"}));
  EXPECT_EQ(calls[1], (V{"kubectl", "apply", "-f", "-"}));
  EXPECT_EQ(calls[2], (V{"kubectl", "apply", "-f", "-"}));
  EXPECT_EQ(V(calls[3].begin(), calls[3].begin() + 3), (V{"helm", "upgrade", "--install"}));
  EXPECT_EQ(calls[4], (V{"kubectl", "-n", "nembrix space", "rollout", "status", "sts", "nembrix-installer",
                         "--timeout=30s"}));
  // The secret reaches kubectl on its standard input, the password helm
  // through a file; neither is on a command line.
  const auto got = b.received();
  ASSERT_EQ(got.size(), 5u);
  ASSERT_TRUE(got[2].stdinBytes);
  // The secret names the registry as reg.local:5000, without the /mirror path that was part of
  // --registry-host.
  EXPECT_EQ(*got[2].stdinBytes, installer::regCredSecretManifest("nembrix space", "reg.local:5000", "robot", kHostile));
  ASSERT_NE(got[3].setFile("cluster.imageRegistryPassword"), nullptr);
  EXPECT_EQ(got[3].setFile("cluster.imageRegistryPassword")->bytes, kHostile);
  // The first loop looks for the password as a whole argument, the second for a piece of it inside
  // the recorded command line, which also catches it embedded in something longer.
  for (const auto& call : calls) EXPECT_EQ(std::find(call.begin(), call.end(), kHostile), call.end());
  for (const auto& g : got) EXPECT_EQ(g.cmdline.find("pass\""), std::string::npos);
  EXPECT_TRUE(b.leftovers().empty());
  EXPECT_FALSE(testsupport::exists(b.tmp / "PWNED"));
  EXPECT_FALSE(testsupport::exists(b.tmp / "PWNED2"));
  b.expectWhereAndCluster("/cluster/kubeconfig");

  // A generated password went to the password file; the notes point there.
  const std::string pwd = readFile(b.dir + "/passwd");
  // The size covers the whole file, and the same bytes are hashed further down and compared with
  // what helm received. An added newline would break both checks.
  EXPECT_EQ(pwd.size(), 8u);
  EXPECT_EQ(modeOf(b.dir + "/passwd"), 0600u);
  EXPECT_NE(pos(r.out, "secret/regcred configured"), std::string::npos);
  // The notes print the cat command as literal text, so the generated password itself does not
  // reach the terminal.
  EXPECT_NE(pos(r.out, "URL: https://ni.lab.example.com/ni\nUsername: admin@example.com\nPassword: $(cat ./passwd)\n"),
            std::string::npos)
      << r.out;
  // No secret in any log line, even at trace level.
  for (const std::string& secret : {kHostile, std::string("$(touch"), pwd, std::string("line2")}) {
    EXPECT_EQ(pos(r.err, secret), std::string::npos) << secret;
  }
  const auto* user = got[3].setFile("niUsers.admin@example\\.com");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->bytes, plinthor::sha256Hex(pwd));
  // The digest counts as a secret too and must stay out of the log.
  EXPECT_EQ(pos(r.err, user->bytes), std::string::npos);
  // This line has to be in the log, so the searches above can't pass merely because nothing was
  // logged.
  EXPECT_NE(pos(r.err, "writing the resolved content to the file"), std::string::npos);
}

TEST(InstallNi, ReadinessDiagnosticsThenNotes) {
  Bundle b;
  // With "1" the rollout check fails at first and succeeds on a later try. The diagnostics are
  // printed in between, and the run still ends with the notes and status 0.
  b.env["STANDIN_ROLLOUT_FAILS"] = "1";
  // An empty optional takes the variable out of the environment, so the binary has to find a
  // cluster configuration by itself.
  b.env["KUBECONFIG"] = std::nullopt;
  auto r = b.run("install-ni", {"--dns", "ni.lab.example.com", "--version", "1.4.0", "--password", "pw"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(pos(r.out, "Pods:\nNAME"), std::string::npos) << r.out;
  EXPECT_NE(pos(r.out, "Persistent Volume Claims:\n"), std::string::npos);
  EXPECT_NE(pos(r.out, "Pod Events:\n"), std::string::npos);
  // A password given on the command line is shown masked here, unlike a generated one, for which
  // the notes point to the password file.
  EXPECT_NE(pos(r.out, "Password: ******\n"), std::string::npos);
  EXPECT_NE(pos(r.err, "The nembrix installer pod is not ready yet; will retry again.."), std::string::npos);
  struct stat st {};
  // The fallback depends on the machine running the test: admin.conf is expected if it exists and
  // is not a directory, otherwise no KUBECONFIG at all.
  const bool adminConf = ::stat("/etc/kubernetes/admin.conf", &st) == 0 && !S_ISDIR(st.st_mode);
  b.expectWhereAndCluster(adminConf ? "/etc/kubernetes/admin.conf" : "");

  Bundle never;
  never.env["STANDIN_ROLLOUT_FAILS"] = "always";
  auto r2 = never.run("install-ni", {"--dns", "ni.lab.example.com", "--version", "1.4.0", "--password", "pw"});
  // Running out of retries is reported in the log but is not an error, since the release itself
  // was deployed.
  EXPECT_EQ(r2.status, 0) << r2.err;
  EXPECT_NE(pos(r2.out, "Namespace Events:\n"), std::string::npos);
  EXPECT_NE(pos(r2.err, "The nembrix installer didn't start even after the given time range."), std::string::npos);
  // One helm upgrade plus 13 calls made while waiting, which pins the number of retries and
  // diagnostics together.
  EXPECT_EQ(never.calls().size(), 1u + 13u);
}

// Without --dns the host's own name (the real `hostname -f`) is used, and
// checked like any other.
TEST(InstallNi, HostNameWithoutDnsFlag) {
  Bundle b;
  auto host = testsupport::runProgram({"hostname", "-f"});
  ASSERT_EQ(host.status, 0);
  // Cuts the trailing newline and blanks. If the output holds nothing else, find_last_not_of gives
  // npos, and npos + 1 wraps to 0, leaving an empty name.
  std::string name = host.out.substr(0, host.out.find_last_not_of(" \n\t") + 1);
  auto r = b.run("install-ni", {"--dry-run", "--version", "1.4.0", "--password", "pw", "--email", "a@b.c"});
  // Repeats the rule for a valid name: 1 to 253 characters from lower-case letters, digits, hyphen
  // and dot, with no hyphen or dot at either end and no two dots in a row. The machine's name
  // decides which branch runs, so both outcomes are covered.
  const bool valid = !name.empty() && name.size() <= 253 &&
                     name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-.") == std::string::npos &&
                     name.front() != '-' && name.front() != '.' && name.back() != '-' && name.back() != '.' &&
                     name.find("..") == std::string::npos;
  if (valid) {
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = b.received();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_NE(got[0].setFile("cluster.tfi.dns"), nullptr);
    EXPECT_EQ(got[0].setFile("cluster.tfi.dns")->bytes, name);
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(pos(r.err, "the dns [" + name + "] is invalid"), std::string::npos) << r.err;
    EXPECT_TRUE(b.calls().empty());
  }
}

TEST(InstallNi, BadInputStopsBeforeAnyClusterCommand) {
  struct Case {
    std::string name;
    std::function<void(Bundle&)> prepare;
    V flags;
    std::string want;
  } cases[] = {
      {"missing values file", nullptr, {"--ni-values", "nope.yaml"}, "The helm values file [nope.yaml] is not found"},
      {"malformed values file", [](Bundle& b) { testsupport::writeFile(b.dir + "/bad.yaml", "a: [1\n"); },
       {"--ni-values", "bad.yaml"}, "error while reading the file [bad.yaml] as yaml"},
      {"malformed defaults", [](Bundle& b) { testsupport::writeFile(b.dir + "/nembrix/ni-values.yaml", "a: [1\n"); }, {},
       "cannot unmarshall the file "},
      {"template error", [](Bundle& b) {
         // The bad expression is on the second line of the file, which is where the "base:2:" in
         // the expected error comes from.
         testsupport::writeFile(b.dir + "/nembrix/ni-values-sn.yaml", "a: 1\nb: {{ .niArgs.replicas }}\n");
       },
       {}, "ni-values-sn.yaml: template: base:2:"},
      {"no version", nullptr, {"--version", ""}, "The `--version` option must be set"},
      {"invalid dns", nullptr, {"--dns", "NI.example.com"}, "the dns [NI.example.com] is invalid. dns must consist"},
      {"one-label dns", nullptr, {"--dns", "installer"}, "cannot extract the domain info from the dns [installer]"},
      {"password file unwritable", [](Bundle& b) { ::mkdir((b.dir + "/passwd").c_str(), 0755); }, {},
       "unable to write the generated password to"},
  };
  for (const auto& c : cases) {
    Bundle b;
    // Cases without preparation hold an empty std::function, and calling one would throw.
    if (c.prepare) c.prepare(b);
    // The case's flags come after these defaults, so a repeated --dns or --version replaces the
    // value given here. No --password is set, so one is generated, which the case with the
    // unwritable password file relies on. That case puts a directory in the file's place, which
    // blocks writing even for root.
    V flags = {"--dns", "ni.lab.example.com", "--version", "1.4.0"};
    flags.insert(flags.end(), c.flags.begin(), c.flags.end());
    auto r = b.run("install-ni", flags);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(pos(r.err, c.want), std::string::npos) << c.name << ": " << r.err;
    // Each of these errors has to surface before the first helm or kubectl call, so a failed run
    // leaves the cluster untouched.
    EXPECT_TRUE(b.calls().empty()) << c.name;
  }
}

TEST(InstallNi, HelmFailureAbortsWithoutWaiting) {
  Bundle b;
  b.env["STANDIN_FAIL"] = "upgrade";
  auto r = b.run("install-ni", {"--dns", "ni.lab.example.com", "--version", "1.4.0", "--password", "pw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(pos(r.err, "Aborting the installation..."), std::string::npos);
  EXPECT_NE(pos(r.err, "error while helm command to deploy the installer: exit status 1"), std::string::npos);
  // The single call is the failed helm upgrade; no rollout check follows it. The temporary value
  // files must be gone on this path as well.
  EXPECT_EQ(b.calls().size(), 1u);
  EXPECT_TRUE(b.leftovers().empty());
}

TEST(InstallNi, ClusterFlagsAreRejected) {
  Bundle b;
  // --skip-kurl belongs to install. install-ni refuses it instead of ignoring it.
  auto r = b.run("install-ni", {"--skip-kurl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(b.calls().empty());
}

TEST(Upgrade, DryRunKeepsTheReleaseValues) {
  Bundle b;
  auto r = b.run("upgrade", {"--dry-run", "--version", "1.4.0", "--ni-set", "x=1", "--skip-workflow-exec"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto calls = b.calls();
  // Even a dry run really calls helm get values, because the upgrade is rendered from the values
  // of the installed release.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (V{"helm", "get", "values", "nembrix-installer", "-n", "nembrix"}));
  // The current values go in as a file, and the --set arguments are laid over them.
  // --skip-workflow-exec becomes cluster.triggerUpgrade=false.
  EXPECT_EQ(b.withFilesDir(calls[1]),
            (V{"helm", "upgrade", "--dry-run", "--debug", "nembrix-installer", b.chart(), "--namespace", "nembrix", "-f",
               "$FILES/ni-values-current.yaml", "--set", "x=1", "--set", "cluster.version=1.4.0", "--set",
               "cluster.triggerUpgrade=false"}));
  const auto got = b.received();
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[1].valuesFiles.size(), 1u);
  // The values are passed on byte for byte, in a file that only its owner can read, since they may
  // contain passwords.
  EXPECT_EQ(got[1].valuesFiles[0].bytes, readFile(b.dir + "/standin-data/helm-values-current.yaml"));
  EXPECT_EQ(got[1].valuesFiles[0].mode, "600");
  EXPECT_TRUE(b.leftovers().empty());
  EXPECT_NE(pos(r.err, "The image directory ["), std::string::npos);
  EXPECT_NE(pos(readFile(installer::kDryRunOutputFile), "STATUS: pending-upgrade"), std::string::npos);
  b.expectWhereAndCluster("/cluster/kubeconfig");
}

TEST(Upgrade, UpgradesAndWaitsWithoutNotes) {
  Bundle b;
  auto r = b.run("upgrade", {"--skip-image-load"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The two helm calls, get values and upgrade, and then one readiness check.
  EXPECT_EQ(b.calls().size(), 3u);
  EXPECT_NE(pos(r.err, "skipping the image loading"), std::string::npos);
  EXPECT_NE(pos(r.err, "Nembrix Installer is upgraded. Please login to installer to upgrade the platform"),
            std::string::npos);
  EXPECT_EQ(pos(r.out, "The nembrix installer is deployed!"), std::string::npos);
  EXPECT_TRUE(b.leftovers().empty());
}

// The call count shows how far each run got: 1 when reading the values fails, so no upgrade is
// tried without them, and 2 when the upgrade fails, so nothing waits for a rollout.
TEST(Upgrade, Failures) {
  struct Case {
    std::string fail;
    std::string want;
    std::size_t calls;
  } cases[] = {
      {"get-values", "to get the current helm values for nembrix-installer in ns nembrix: . Error: release: not found",
       1},
      {"upgrade", "error while helm command to upgrade the installer: exit status 1", 2},
  };
  for (const auto& c : cases) {
    Bundle b;
    b.env["STANDIN_FAIL"] = c.fail;
    auto r = b.run("upgrade", {"--skip-image-load"});
    EXPECT_EQ(r.status, 1) << c.fail;
    EXPECT_NE(pos(r.err, c.want), std::string::npos) << r.err;
    EXPECT_EQ(b.calls().size(), c.calls) << c.fail;
    EXPECT_TRUE(b.leftovers().empty()) << c.fail;
  }
}

}  // namespace
