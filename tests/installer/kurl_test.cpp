// The kURL step: the command lines, the quoting of hostile option words
// through a real shell, dry run, error texts, and the online script fetched
// from a local HTTPS server with a test CA.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "install_fixture.h"
#include "installer/kurl.h"
#include "support/fake_runner.h"

// posix_spawnp takes the child's environment as an argument, and POSIX leaves it to the program to
// declare this variable.
extern char** environ;

namespace {

using installtest::LogCapture;
using testsupport::FakeRunner;
using testsupport::TempDir;
using V = std::vector<std::string>;

// Becomes the last path segment of the download address, as in kService + "/" + kHash.
const std::string kHash = "5c8f2e1";
const std::string kService = "https://kurl.example.test";

// Sets just the two switches these tests vary; the other options keep their defaults.
installer::InstallerOpts opts(bool airgap, bool dryRun = false) {
  installer::InstallerOpts o;
  o.Airgap = airgap;
  o.DryRun = dryRun;
  return o;
}

// The fetched script's path from an online line "cat PATH | bash -s ...".
std::string scriptOf(const std::string& line) { return line.substr(4, line.find(" | ") - 4); }

// Each row is checked twice: the bare splitting by getKurlOptsAsArgs, then the whole step against
// a fake runner that starts nothing. An airgap install needs the word airgap, so it is appended
// unless the options already hold exactly that word. " airgap" with its leading blank is a
// different word, which is why that row ends up with both.
TEST(Kurl, CommandLines) {
  struct Case {
    bool airgap;
    std::string kopts;
    // Options are split at each comma and empty pieces are kept, so "a,,b," gives four words and
    // "," gives two before airgap is added. An empty option string gives no word at all, not one
    // empty word.
    V words;
    // Plain words stay bare, an empty word becomes '' so that it still counts as an argument, and
    // the rest are wrapped in single quotes. A single quote inside a word closes the quoting, adds
    // an escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string tail;  // the line after "| bash -s "
  } cases[] = {
      {true, "", {"airgap"}, "airgap"},
      {false, "", {}, ""},
      {true, "ha,kubernetes-version=1.27", {"ha", "kubernetes-version=1.27", "airgap"}, "ha kubernetes-version=1.27 airgap"},
      {true, "airgap,ha", {"airgap", "ha"}, "airgap ha"},
      {false, "ha,airgap", {"ha", "airgap"}, "ha airgap"},
      {false, "ha", {"ha"}, "ha"},
      {true, " airgap", {" airgap", "airgap"}, "' airgap' airgap"},
      {false, "a,,b,", {"a", "", "b", ""}, "a '' b ''"},
      {true, ",", {"", "", "airgap"}, "'' '' airgap"},
      {true, "x;touch /tmp/p", {"x;touch /tmp/p", "airgap"}, "'x;touch /tmp/p' airgap"},
      {false, "$(id),`id`,$HOME", {"$(id)", "`id`", "$HOME"}, "'$(id)' '`id`' '$HOME'"},
      {false, "it's,\"q\" r", {"it's", "\"q\" r"}, "'it'\\''s' '\"q\" r'"},
      {false, "a|b&c>d", {"a|b&c>d"}, "'a|b&c>d'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kopts);
    EXPECT_EQ(installer::getKurlOptsAsArgs(c.airgap, c.kopts), c.words);
    FakeRunner runner;
    LogCapture log;
    ASSERT_TRUE(installer::InstallKurl(runner, opts(c.airgap), kHash, c.kopts, "/bundle", kService));
    const auto& calls = runner.calls();
    // The airgap script is already in the bundle, so sh is the only command; online, curl has to
    // come first.
    ASSERT_EQ(calls.size(), c.airgap ? 1u : 2u);
    const auto& sh = calls.back();
    EXPECT_EQ(sh.kind, FakeRunner::Kind::ExecOnly);
    ASSERT_EQ(sh.cmd.args.size(), 3u);
    // The pipeline is a single argument that the shell parses again, so the quoting inside it
    // decides what bash receives.
    EXPECT_EQ(V(sh.cmd.args.begin(), sh.cmd.args.begin() + 2), (V{"sh", "-c"}));
    const std::string& line = sh.cmd.args[2];
    if (c.airgap) {
      // The script name is relative and resolves only because the command runs in the bundle's
      // kurl directory.
      EXPECT_EQ(line, "cat install.sh | bash -s " + c.tail);
      EXPECT_EQ(sh.cmd.dir, "/bundle/kurl");
    } else {
      // The directory name differs per run, so the path is read back from the shell line.
      // Comparing it with curl's --output below shows that the file downloaded is the file run.
      const std::string script = scriptOf(line);
      EXPECT_EQ(line, "cat " + script + " | bash -s " + c.tail);
      EXPECT_EQ(sh.cmd.dir, "");  // the working directory
      // --fail turns an HTTP error status into a failing exit, so an error page is not taken for
      // the script. Since --location follows redirects, --proto-redir is needed besides --proto to
      // keep the redirected requests on HTTPS too.
      EXPECT_EQ(calls[0].cmd.args, (V{"curl", "--fail", "--silent", "--show-error", "--location", "--proto", "=https",
                                      "--proto-redir", "=https", "--output", script, kService + "/" + kHash}));
      // A private directory, removed once the script has run.
      EXPECT_NE(script.find("/plinthor-kurl-"), std::string::npos);
      EXPECT_FALSE(testsupport::exists(script.substr(0, script.rfind('/'))));
    }
    // The log must show the exact line that ran, quoting included.
    EXPECT_TRUE(log.has("Running the kurl installer [" + line + "]")) << log.text();
  }
}

// The log is the whole result of a dry run, so both modes are checked through their messages and
// an empty call list.
TEST(Kurl, DryRunRunsNothing) {
  for (bool airgap : {true, false}) {
    FakeRunner runner;
    LogCapture log;
    // The service address ends in a slash here; the logged address must still have a single slash
    // before the hash.
    ASSERT_TRUE(installer::InstallKurl(runner, opts(airgap, true), kHash, "ha", "/bundle", kService + "/"));
    EXPECT_TRUE(runner.calls().empty());
    if (airgap) {
      EXPECT_TRUE(log.has("Running the kurl installer [cat install.sh | bash -s ha airgap]")) << log.text();
    } else {
      EXPECT_TRUE(log.has("fetching the kurl installer script from [" + kService + "/" + kHash + "]")) << log.text();
      // The path shows the bare XXXXXX pattern instead of a generated name, as a dry run has no
      // file to store.
      EXPECT_TRUE(log.has("/plinthor-kurl-XXXXXX/install.sh | bash -s ha]")) << log.text();
    }
  }
}

// Three failures with their exact texts: the script exits non-zero, the shell does not start, the
// download fails. Fake replies stand for the commands, so no process is started.
TEST(Kurl, Failures) {
  // The script fails.
  FakeRunner failing([](const FakeRunner::Call& c) { return FakeRunner::Reply{"", "", c.cmd.args[0] == "sh" ? 3 : 0}; });
  auto st = installer::InstallKurl(failing, opts(true), kHash, "", "/bundle", kService);
  ASSERT_FALSE(st);
  // The argument list is printed joined by blanks, without marking that everything after -c is one
  // argument.
  EXPECT_EQ(st.error().message(),
            "error while running the kurl install with args [sh -c cat install.sh | bash -s airgap]: exit status 3");
  // sh cannot be started.
  FakeRunner noShell([](const FakeRunner::Call&) {
    return FakeRunner::Reply{"", "", 0, std::string("exec: \"sh\": executable file not found in $PATH")};
  });
  st = installer::InstallKurl(noShell, opts(true), kHash, "a b", "/bundle", kService);
  ASSERT_FALSE(st);
  // The quotes around a b belong to the shell line itself, so they show up in the message as well.
  EXPECT_EQ(st.error().message(),
            "error while running the kurl install with args [sh -c cat install.sh | bash -s 'a b' airgap]: exec: "
            "\"sh\": executable file not found in $PATH");
  // The download fails: the script is never run.
  FakeRunner noFetch([](const FakeRunner::Call& c) { return FakeRunner::Reply{"", "", c.cmd.args[0] == "curl" ? 22 : 0}; });
  // The fake answers 22, the status curl uses with --fail for HTTP errors, and would let sh
  // succeed; an sh call would therefore show in the count below.
  st = installer::InstallKurl(noFetch, opts(false), kHash, "", "/bundle", kService);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "error while fetching the kurl installer script from [" + kService + "/" + kHash + "]: exit status 22");
  ASSERT_EQ(noFetch.calls().size(), 1u);
  // Argument 10 is the value of --output, counting curl as 0. Its directory must be gone after a
  // failed download too.
  EXPECT_FALSE(testsupport::exists(noFetch.calls()[0].cmd.args[10].substr(0, noFetch.calls()[0].cmd.args[10].rfind('/'))));
}

// A stand-in install.sh writes the words it received, one per line.
const char* kRecorder = "#!/bin/bash\nprintf '%s\\n' \"$PWD\" \"$@\" > \"$KURL_RECORD\"\n";

// Sets an environment variable for the lifetime of the object and then puts the former state back.
// Objects for the same variable may nest, because each restores what it found and scopes end in
// reverse order.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  // Empty means the variable was not set, which the destructor restores with unsetenv rather than
  // with an empty value.
  std::optional<std::string> old_;
};

TEST(Kurl, HostileWordsThroughARealShell) {
  TempDir tmp;
  ::mkdir((tmp / "kurl").c_str(), 0755);
  testsupport::writeFile(tmp / "kurl/install.sh", kRecorder);
  EnvVar record("KURL_RECORD", tmp / "record");
  // If a shell interpreted them, the first three words would create p1, p2 and p3, and the * would
  // turn into file names.
  const std::string kopts = "x;touch " + (tmp / "p1") + ",$(touch " + (tmp / "p2") + "),`touch " + (tmp / "p3") +
                            "`,it's,\"q\" r,a\\b,*,ha,,kubernetes-version=1.27";
  // Records the calls as usual but hands them to the real runner, so a real sh and bash parse the
  // line.
  FakeRunner runner = FakeRunner::passingTo(process::systemRunner());
  LogCapture log;
  ASSERT_TRUE(installer::InstallKurl(runner, opts(true), kHash, kopts, tmp.path(), kService)) << log.text();
  // Every word arrives as written; the empty one as an empty argument.
  EXPECT_EQ(testsupport::readFile(tmp / "record"),
            tmp / "kurl" + "\n" + "x;touch " + (tmp / "p1") + "\n$(touch " + (tmp / "p2") + ")\n`touch " +
                (tmp / "p3") + "`\nit's\n\"q\" r\na\\b\n*\nha\n\nkubernetes-version=1.27\nairgap\n");
  for (const char* p : {"p1", "p2", "p3"}) EXPECT_FALSE(testsupport::exists(tmp / p)) << p;
}

// A running tests/fixtures/https_server.py.
class HttpsServer {
 public:
  // Starts the server with its standard output on a pipe and waits for the first line, which holds
  // the port. A failure on the way leaves pid_ or port_ unset, and ok() then reports it.
  HttpsServer(const std::string& cert, const std::string& key, const std::string& body) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const std::string script = testsupport::sourceDir() + "/tests/fixtures/https_server.py";
    std::vector<std::string> args = {"python3", script, cert, key, body};
    std::vector<char*> argv;
    // The pointers refer into args, which must stay alive and unchanged until the spawn call
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The call returns an error number and may leave pid_ unspecified, so it is set back to -1.
    if (::posix_spawnp(&pid_, "python3", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // The parent's copy of the write end is closed by now. If the server dies early, read
    // therefore sees end of file and the loop ends, where it would otherwise wait forever.
    std::string line;
    char ch;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(fds[0]);
    port_ = line;
  }
  ~HttpsServer() {
    // The check matters: kill with -1 would signal every process the user may signal. The wait
    // reaps the child.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return pid_ > 0 && !port_.empty(); }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + port_ + path; }

 private:
  pid_t pid_ = -1;
  std::string port_;
};

// command -v is built into the shell, hence the detour through sh. The name goes in unquoted, so
// it must be a plain word.
bool have(const std::string& program) {
  return testsupport::runProgram({"sh", "-c", "command -v " + program}).status == 0;
}

// ASSERT_EQ needs a function returning void; on failure it marks the test failed and leaves just
// this helper.
void openssl(const V& args) {
  V argv = {"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = testsupport::runProgram(argv);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(Kurl, OnlineScriptOverHttps) {
  for (const char* p : {"python3", "curl", "openssl"}) {
    if (!have(p)) GTEST_SKIP() << p << " is missing";
  }
  TempDir tmp;
  // A test CA, a server certificate it signs for 127.0.0.1, and a second CA
  // that the server's certificate does not chain to.
  const V ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  // Takes the first list by value, so the shared key options can be appended for each call without
  // changing them.
  auto with = [](V a, const V& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  openssl(with({"req", "-x509", "-days", "2", "-subj", "/CN=plinthor test CA", "-keyout", tmp / "ca.key", "-out",
                tmp / "ca.pem"},
               ec));
  openssl(with({"req", "-x509", "-days", "2", "-subj", "/CN=other CA", "-keyout", tmp / "other.key", "-out",
                tmp / "other.pem"},
               ec));
  // Without -x509 this yields a signing request, which the first CA signs below.
  openssl(with({"req", "-subj", "/CN=127.0.0.1", "-keyout", tmp / "srv.key", "-out", tmp / "srv.csr"}, ec));
  // A client that connects to an address looks for it among the subjectAltName IP entries, so the
  // CN alone would not do.
  testsupport::writeFile(tmp / "ext.cnf",
                         "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  openssl({"x509", "-req", "-days", "2", "-in", tmp / "srv.csr", "-CA", tmp / "ca.pem", "-CAkey", tmp / "ca.key",
           "-CAcreateserial", "-extfile", tmp / "ext.cnf", "-out", tmp / "srv.pem"});

  // The served script records its words; its first and last lines leave
  // marks, so a half-delivered script that ran would show.
  std::string body = "#!/bin/bash\ntouch " + (tmp / "started") + "\n";
  // 2000 lines of 57 bytes, about 114 kB, lie between the first mark and the final record.
  for (int i = 0; i < 2000; ++i) body += "# padding line so that the transfer is cut in the middle\n";
  body += "printf '%s\\n' \"$PWD\" \"$@\" > " + (tmp / "record") + "\n";
  testsupport::writeFile(tmp / "body.sh", body);
  HttpsServer server(tmp / "srv.pem", tmp / "srv.key", tmp / "body.sh");
  ASSERT_TRUE(server.ok());

  // curl reads its CA file from this variable, so the command line under test needs no extra
  // option.
  EnvVar ca("CURL_CA_BUNDLE", tmp / "ca.pem");
  // Keeps a proxy configured on the host from taking the requests for the local server.
  EnvVar noProxy("NO_PROXY", "127.0.0.1");
  EnvVar noProxyLower("no_proxy", "127.0.0.1");

  // Fetched whole, then run with the words, in the working directory.
  {
    FakeRunner runner = FakeRunner::passingTo(process::systemRunner());
    LogCapture log;
    // The bundle directory does not exist; the online path must not depend on it.
    ASSERT_TRUE(installer::InstallKurl(runner, opts(false), kHash, "ha,$(touch " + (tmp / "pwn") + ")", "/nowhere",
                                       server.url("/ok")))
        << log.text();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(testsupport::readFile(tmp / "record"), std::string(cwd) + "\nha\n$(touch " + (tmp / "pwn") + ")\n");
    EXPECT_FALSE(testsupport::exists(tmp / "pwn"));
    ASSERT_EQ(runner.calls().size(), 2u);
    const std::string script = scriptOf(runner.calls()[1].cmd.args[2]);
    EXPECT_FALSE(testsupport::exists(script.substr(0, script.rfind('/'))));  // cleaned up
    EXPECT_TRUE(log.has("fetching the kurl installer script from [" + server.url("/ok/") + kHash + "]"));
  }
  ::unlink((tmp / "started").c_str());

  // A cut transfer, error statuses and an untrusted certificate: the
  // download fails and nothing runs.
  struct Case {
    std::string path;
    std::string caFile;
  } cases[] = {
      {"/cut", tmp / "ca.pem"},
      {"/status/500", tmp / "ca.pem"},
      {"/status/404", tmp / "ca.pem"},
      {"/ok", tmp / "other.pem"},
  };
  // The marks of the successful run are removed beforehand, so a mark found here can only come
  // from the current case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.caFile);
    ::unlink((tmp / "record").c_str());
    // Overrides the outer setting for this round and restores it at the end of the loop body.
    EnvVar caFor("CURL_CA_BUNDLE", c.caFile);
    FakeRunner runner = FakeRunner::passingTo(process::systemRunner());
    LogCapture log;
    auto st = installer::InstallKurl(runner, opts(false), kHash, "", "/nowhere", server.url(c.path));
    ASSERT_FALSE(st);
    // Compares the beginning only, since curl's exit status differs between the cases.
    EXPECT_EQ(st.error().message().rfind("error while fetching the kurl installer script from [" +
                                             server.url(c.path) + "/" + kHash + "]: exit status ",
                                         0),
              0u)
        << st.error().message();
    ASSERT_EQ(runner.calls().size(), 1u);  // curl only
    EXPECT_FALSE(testsupport::exists(tmp / "started"));
    EXPECT_FALSE(testsupport::exists(tmp / "record"));
    const std::string& script = runner.calls()[0].cmd.args[10];
    EXPECT_FALSE(testsupport::exists(script.substr(0, script.rfind('/'))));
  }
}

}  // namespace
