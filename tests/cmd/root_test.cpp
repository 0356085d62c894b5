// The binary as an operator runs it: start-up, help, exit statuses, log level
// and format, and the base directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>

#include "support/test_support.h"

namespace {

using testsupport::ProcOptions;
using testsupport::ProcResult;
using testsupport::runProgram;
using testsupport::TempDir;

// googletest builds a new fixture object for each test, so every test has its own temporary
// directory and data path.
class Binary : public ::testing::Test {
 protected:
  TempDir tmp;
  ProcOptions opts() const {
    ProcOptions o;
    // Start-up creates the data directory, so it is pointed into the temporary directory to keep
    // the tests out of the user's home.
    o.env["TOP_DATA_PATH"] = tmp / "data";
    // Without this the level names would be wrapped in escape codes, and the text searches in
    // these tests would miss them.
    o.env["NO_COLOR"] = "1";
    // An empty optional removes the variable, so a value set in the developer's shell can't change
    // the result.
    o.env["NI_PF_PORTS"] = std::nullopt;
    o.env["KUBECONFIG"] = std::nullopt;
    return o;
  }
  ProcResult run(std::vector<std::string> args, ProcOptions o) {
    args.insert(args.begin(), testsupport::plinthorBin());
    return runProgram(args, o);
  }
  ProcResult run(std::vector<std::string> args) { return run(std::move(args), opts()); }
};

TEST_F(Binary, HelpForEveryCommand) {
  const std::vector<std::vector<std::string>> commands = {
      {}, {"install"}, {"install-ni"}, {"upgrade"}, {"load-images"}, {"uninstall-ni"},
      {"image"}, {"image", "check"}, {"image", "download"}, {"image", "generate"}, {"completion"}};
  // Taken by value because --help is appended to each command.
  for (auto c : commands) {
    c.push_back("--help");
    auto r = run(c);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Usage:\n  plinthor"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--verbosity string"), std::string::npos) << r.out;
  }
  // Running without arguments prints the help as well and counts as success.
  auto root = run({});
  EXPECT_EQ(root.status, 0);
  EXPECT_EQ(root.out.find("The Nembrix Cluster Installer will setup the kubernetes cluster \n"
                           "followed by the installation of the Nembrix Services\n\nUsage:\n",
                           0),
            0u);
  std::vector<std::string> listed;
  // If the heading were missing, find would give npos and substr would throw, which fails the
  // test.
  std::istringstream in(root.out.substr(root.out.find("Available Commands:\n")));
  std::string line;
  // Drops the heading. The loop then reads up to the first blank line and takes the word after the
  // two-space indent: in "  install-ni  ..." the next space is at 12, so 12 - 2 = 10 characters
  // are kept.
  std::getline(in, line);
  while (std::getline(in, line) && !line.empty()) listed.push_back(line.substr(2, line.find(' ', 2) - 2));
  EXPECT_EQ(listed, (std::vector<std::string>{"completion", "help", "image", "install", "install-ni", "load-images",
                                              "uninstall-ni", "upgrade"}));
  auto install = run({"install", "--help"});
  for (const char* flag : {"--airgap", "--dns string", "--email string", "--password string", "--registry-host string",
                           "--registry-prefix string", "--registry-user string", "--registry-password string",
                           "--registry-mono-repo", "--dry-run", "--multi-node", "-n, --namespace string",
                           "--release-name string", "--version string", "-i, --ni-args stringArray",
                           "--ni-set stringArray", "--ni-set-file stringArray", "--ni-values stringArray",
                           "--disable-installer-auth", "-s, --kurl-options string", "--skip-kurl", "--kurl-hash string",
                           "--skip-image-load", "--skip-ni", "--mount-to string", "--mount-data-to string"}) {
    EXPECT_NE(install.out.find(flag), std::string::npos) << flag;
  }
  // The default hash is matched by its form, seven lower-case hex digits, so the test does not
  // depend on one particular kURL spec.
  EXPECT_TRUE(std::regex_search(install.out, std::regex("kurl-hash string +The hash of the kurl spec \\(default \"[0-9a-f]{7}\"\\)")));
  auto image = run({"image", "generate", "--help"});
  for (const char* flag : {"-a, --all", "--skopeo", "--exec", "--insecure", "--list-src", "--list-dest", "--src-host string",
                           "-f, --mapping-file string", "--dest-host string", "--dest-prefix string", "--registry-mono-repo"}) {
    EXPECT_NE(image.out.find(flag), std::string::npos) << flag;
  }
}

// Covers an unknown command, flag and subcommand, a boolean that can't be parsed, and two flags
// left without their value.
TEST_F(Binary, ParserErrorsExitOne) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"nope"},
                                                                 {"uninstall-ni", "--nope"},
                                                                 {"uninstall-ni", "--dry-run=maybe"},
                                                                 {"uninstall-ni", "-n"},
                                                                 {"image", "nope"},
                                                                 {"--verbosity"}}) {
    auto r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the very start, so this checks that the error comes
    // before the usage text.
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nUsage:\n"), std::string::npos) << r.err;
  }
}

TEST_F(Binary, InstallDriverErrorAborts) {
  const std::string missing = tmp / "missing values.yaml";
  auto r = run({"install", "--ni-values", missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("FTL Aborting the installation... error=\"The helm values file [" + missing +
                       "] is not found\""),
            std::string::npos)
      << r.err;
  // The panic level hides even the fatal message, but the exit status must still report the
  // failure.
  r = run({"install", "--ni-values", missing, "--verbosity", "panic"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

TEST_F(Binary, DataDirectoryAtStartUp) {
  ProcOptions home = opts();
  // With TOP_DATA_PATH unset, the directory is made under HOME. That home is created first, so
  // only the last path component is left for the binary to add.
  home.env["TOP_DATA_PATH"] = std::nullopt;
  home.env["HOME"] = tmp / "home";
  testsupport::runProgram({"mkdir", tmp / "home"});
  EXPECT_EQ(run({"--help"}, home).status, 0);
  EXPECT_TRUE(testsupport::exists(tmp / "home/.nembrix-installer"));

  ProcOptions file = opts();
  testsupport::writeFile(tmp / "plain-file", "x");
  // Something already exists at this path, so start-up makes no directory and does not object that
  // it is a plain file.
  file.env["TOP_DATA_PATH"] = tmp / "plain-file";
  auto ok = run({"--help"}, file);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.err, "");
  file.env["TOP_DATA_PATH"] = tmp / "plain-file/sub";  // status fails with "not a directory": ignored
  EXPECT_EQ(run({"--help"}, file).status, 0);

  // /proc and /sys refuse new directories even to root, so the failure does not depend on who runs
  // the tests.
  for (const std::string& bad : {std::string("/proc/plinthor-test/data"), std::string("/sys/plinthor-test")}) {
    ProcOptions o = opts();
    o.env["TOP_DATA_PATH"] = bad;
    auto r = run({"--help"}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // This failure is reported as one line of JSON, unlike the console format of the later
    // messages. regex_match has to cover the whole output, so nothing else may be printed, not
    // even the help that was asked for.
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex("\\{\"level\":\"fatal\",\"time\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)\","
                          "\"message\":\"Failed to create the data dir " + bad + ". The error is mkdir [^\"]+: [a-z ]+\"\\}\n")))
        << r.err;
  }
}

TEST_F(Binary, InvalidPortListStopsWithStatusTwo) {
  // The first value has an empty entry after its comma, the second has a letter in the number.
  for (const char* badText : {"8080,", " 80a "}) {
    const std::string bad = badText;
    ProcOptions o = opts();
    o.env["NI_PF_PORTS"] = bad;
    auto r = run({"--help"}, o);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The message quotes the value without its outer blanks, so " 80a " is reported as "80a". The
    // comma in "8080," stays.
    std::string trimmed = bad;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    EXPECT_EQ(r.err, "the value of env `NI_PF_PORTS` is invalid " + trimmed + "\n");
  }
  ProcOptions o = opts();
  // Blanks around the entries of a valid list are accepted.
  o.env["NI_PF_PORTS"] = " 8080 , 9090 ";
  EXPECT_EQ(run({"--help"}, o).status, 0);
}

// uninstall-ni from a bundle is the first command with real work to log.
class Logging : public Binary {
 protected:
  // The base class is constructed first, so tmp already exists when the bundle is made inside it.
  std::string bundle = testsupport::makeBundle(tmp);
  ProcResult uninstall(std::vector<std::string> args, ProcOptions o) {
    args.insert(args.begin(), "uninstall-ni");
    // Inserted second so that it ends up in front: the result is the program, then uninstall-ni,
    // then the given arguments.
    args.insert(args.begin(), bundle + "/plinthor");
    // The working directory is not the bundle, so the binary can't find its files through it.
    o.cwd = tmp.path();
    return runProgram(args, o);
  }
  ProcResult uninstall(std::vector<std::string> args) { return uninstall(std::move(args), opts()); }
  void breakCluster() { ::unlink((bundle + "/standin-data/helm-list.json").c_str()); }
};

TEST_F(Logging, VerbosityBeforeOrAfterTheCommand) {
  auto after = uninstall({"--dry-run", "--verbosity", "debug"});
  auto before = runProgram({bundle + "/plinthor", "--verbosity=debug", "uninstall-ni", "--dry-run"}, opts());
  for (const auto& r : {after, before}) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" DBG skipping the helm release namespace=kube-system, release=ingress-nginx\n"),
              std::string::npos)
        << r.err;
  }
  // Level names are case-sensitive, and an unknown one falls back to info instead of being an
  // error.
  for (const char* quiet : {"DEBUG", "verbose", "info"}) {
    auto r = uninstall({"--dry-run", "--verbosity", quiet});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("DBG"), std::string::npos) << quiet;
    EXPECT_NE(r.err.find(" INF the base dir initialized to "), std::string::npos);
  }
  auto warn = uninstall({"--dry-run", "--verbosity", "warn"});
  EXPECT_EQ(warn.err, "");
}

TEST_F(Logging, FatalAndPanicLevelsOnAFailingDriver) {
  breakCluster();
  auto normal = uninstall({});
  EXPECT_EQ(normal.status, 1);
  // The clock reads like 3:04PM. The newline inside helm's error text must appear escaped, as a
  // backslash and an n, so that the whole failure stays on one log line.
  EXPECT_TRUE(std::regex_search(normal.err, std::regex(
      "\\d{1,2}:\\d\\d[AP]M FTL Aborting the uninstallation\\.\\.\\. error=\"error while listing the helm releases: \\. "
      "Error: Kubernetes cluster unreachable: the server could not be reached\\\\n: exit status 1\"\n$")))
      << normal.err;
  auto fatal = uninstall({"--verbosity", "fatal"});
  EXPECT_EQ(fatal.status, 1);
  // The info lines are gone at this level, leaving just the final message.
  EXPECT_EQ(testsupport::lines(fatal.err).size(), 1u) << fatal.err;
  EXPECT_NE(fatal.err.find("FTL Aborting the uninstallation..."), std::string::npos);
  auto panic = uninstall({"--verbosity", "panic"});
  EXPECT_EQ(panic.status, 1);
  EXPECT_EQ(panic.err, "");
}

TEST_F(Logging, ColoursUnlessNoColor) {
  ProcOptions coloured = opts();
  coloured.env["NO_COLOR"] = std::nullopt;
  auto c = uninstall({"--dry-run"}, coloured);
  // The level is green and the message bold, with a reset between the two.
  EXPECT_NE(c.err.find("\x1b[32mINF\x1b[0m \x1b[1mthe base dir initialized to "), std::string::npos) << c.err;
  ProcOptions empty = opts();
  empty.env["NO_COLOR"] = "";  // empty means colours stay on
  EXPECT_NE(uninstall({"--dry-run"}, empty).err.find("\x1b["), std::string::npos);
  // The default options set NO_COLOR to 1, so no escape character may be left at all.
  EXPECT_EQ(uninstall({"--dry-run"}).err.find('\x1b'), std::string::npos);
}

TEST_F(Logging, BaseDirectoryThroughASymbolicLink) {
  const std::string link = tmp / "elsewhere/plinthor";
  testsupport::runProgram({"mkdir", "-p", tmp / "elsewhere"});
  // Only the executable is linked, not the files beside it. Neither the link's directory nor the
  // working directory holds a bundle, so the run succeeds only if the link is resolved.
  ASSERT_EQ(::symlink((bundle + "/plinthor").c_str(), link.c_str()), 0);
  ProcOptions o = opts();
  o.cwd = tmp / "elsewhere";
  auto r = runProgram({link, "uninstall-ni", "--dry-run"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  char real[4096];
  // The temporary directory may itself be reached through a link, so the expected path is resolved
  // too before it is compared.
  ASSERT_TRUE(realpath(bundle.c_str(), real));
  EXPECT_NE(r.err.find("INF the base dir initialized to " + std::string(real) + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("deleting the helm release namespace=nembrix, release=nembrix-installer"), std::string::npos);
}

}  // namespace
