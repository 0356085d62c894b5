/*
 * Runs real child processes through the system runner and pins down what callers see: output, exit
 * status, error texts, environment, working directory, standard input and logging. Most cases are
 * short shell scripts built by one helper, so the expected bytes and status can be read from the
 * script. Tests that change the environment, the log sink or the log level put them back, as the
 * whole process shares these. Stopping all children cannot be undone, so that test works in a
 * forked process.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string_view>
#include <thread>

#include "process/runner.h"
#include "log/logger.h"
#include "support/test_support.h"

namespace {

using process::ExecCmd;
using testsupport::TempDir;

ExecCmd sh(const std::string& script) { return process::GetCmd("sh", {"-c", script}); }

TEST(ExecAndGet, ReturnsStdoutOnlyOnSuccess) {
  auto out = process::systemRunner().ExecAndGet(sh("printf out; printf err >&2"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "out");
}

// The error text is standard output, ". ", standard error, ": " and the status. The streams are
// not trimmed, so the second case keeps its newlines.
TEST(ExecAndGet, FailureTextCarriesBothStreamsAndStatus) {
  auto out = process::systemRunner().ExecAndGet(sh("printf a; printf b >&2; exit 3"));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "a. b: exit status 3");

  auto nl = process::systemRunner().ExecAndGet(sh("echo a; echo b >&2; exit 1"));
  ASSERT_FALSE(nl);
  EXPECT_EQ(nl.error().message(), "a\n. b\n: exit status 1");
}

TEST(ExecAndGet, SignalAndMissingProgram) {
  // $$ is the shell's own process id, so the child itself dies by the signal.
  auto killed = process::systemRunner().ExecAndGet(sh("kill -9 $$"));
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error().message(), ". : signal: killed");

  TempDir dir;
  ExecCmd helm = process::GetCmd("./tools/helm", {"list"});
  helm.dir = dir.path();
  auto missing = process::systemRunner().ExecAndGet(helm);
  ASSERT_FALSE(missing);
  // A program name with a slash is started as a path and fails with the system's reason.
  EXPECT_EQ(missing.error().message(), ". : fork/exec ./tools/helm: no such file or directory");

  // A name without a slash is looked up on the search path first, so the failure has a different
  // text.
  auto notInPath = process::systemRunner().ExecAndGet(process::GetCmd("no-such-program-here", {}));
  ASSERT_FALSE(notInPath);
  EXPECT_EQ(notInPath.error().message(), ". : exec: \"no-such-program-here\": executable file not found in $PATH");
}

TEST(ExecAndGet, RelativeProgramResolvesAgainstChildDirectory) {
  TempDir dir;
  testsupport::writeFile(dir / "tools/helm", "#!/bin/sh\npwd -P\n", 0755);
  ExecCmd helm = process::GetCmd("./tools/helm", {});
  helm.dir = dir.path();
  auto out = process::systemRunner().ExecAndGet(helm);
  ASSERT_TRUE(out) << out.error().message();
  char real[4096];
  // pwd -P prints the path with symbolic links resolved, and the temporary directory may lie
  // behind one.
  ASSERT_TRUE(realpath(dir.path().c_str(), real));
  EXPECT_EQ(*out, std::string(real) + "\n");

  // sh exists, so the error must name the directory change and not the program.
  ExecCmd badDir = process::GetCmd("sh", {"-c", "true"});
  badDir.dir = dir / "missing";
  auto err = process::systemRunner().ExecAndGet(badDir);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().message(), ". : chdir " + (dir / "missing") + ": no such file or directory");
}

// cat ends at once only if its input is empty; with an inherited terminal it would wait.
TEST(ExecAndGet, StandardInputIsTheNullDevice) {
  auto out = process::systemRunner().ExecAndGet(process::GetCmd("cat", {}));
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "");
}

TEST(ExecOnly, ReportsExitStatusAndStartFailure) {
  EXPECT_TRUE(process::systemRunner().ExecOnly(sh("exit 0")));
  auto st = process::systemRunner().ExecOnly(sh("exit 7"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "exit status 7");
  auto missing = process::systemRunner().ExecOnly(process::GetCmd("/nonexistent/prog", {}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "fork/exec /nonexistent/prog: no such file or directory");
}

// The child's standard input carries exactly the bytes given, however many;
// one that stops reading early neither blocks nor kills the tool.
TEST(ExecWithInput, FeedsTheStandardInput) {
  TempDir dir;
  // Three million bytes exceed what a pipe buffers, so the runner has to keep writing while the
  // child reads. The zero byte and the final newline would reveal any handling as a C string or as
  // lines.
  std::string big(3000000, 'x');
  big[17] = '\0';
  big.back() = '\n';
  struct Case {
    std::string name, script, input;
    // An empty value means success, after which the copy is compared. The first row passes its
    // length of 9 explicitly, because the zero byte would otherwise end the literal after the a.
    std::string want;  // the child's copy of its input, or its failure
  } cases[] = {
      {"bytes", "cat > " + (dir / "got"), std::string("a\0b'\"$x\n\xff", 9), ""},
      {"more than a pipe holds", "cat > " + (dir / "got"), big, ""},
      {"empty", "cat > " + (dir / "got"), "", ""},
      {"child reads nothing", "exit 0", big, ""},
      {"child reads a little", "head -c 10 > " + (dir / "got"), big, ""},
      {"exit status", "cat >/dev/null; exit 3", "abc", "exit status 3"},
  };
  for (const auto& c : cases) {
    ::unlink((dir / "got").c_str());
    auto st = process::systemRunner().ExecWithInput(sh(c.script), c.input);
    if (!c.want.empty()) {
      // The child reads all its input before exiting with 3, so the status and not a write error
      // must be reported.
      ASSERT_FALSE(st) << c.name;
      EXPECT_EQ(st.error().message(), c.want) << c.name;
      continue;
    }
    ASSERT_TRUE(st) << c.name << ": " << st.error().message();
    // This script writes no file, and the one from the round before was removed, so success is all
    // there is to check.
    if (c.name == "child reads nothing") continue;
    const std::string want = c.name == "child reads a little" ? c.input.substr(0, 10) : c.input;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes.
    EXPECT_TRUE(testsupport::readFile(dir / "got") == want) << c.name;
  }
  auto missing = process::systemRunner().ExecWithInput(process::GetCmd("/nonexistent/prog", {}), "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "fork/exec /nonexistent/prog: no such file or directory");
}

TEST(Run, CapturesLargeOutputOnBothStreamsWithoutBlocking) {
  // 4 MiB on each stream, written interleaved: a runner that reads one
  // stream at a time deadlocks here.
  auto r = process::systemRunner().Run(sh("i=0; while [ $i -lt 64 ]; do head -c 65536 /dev/zero; head -c 65536 /dev/zero >&2; "
                           "i=$((i+1)); done"));
  EXPECT_FALSE(r.Err);
  // 64 rounds of 65536 bytes are 4194304, which is 4 shifted left by 20.
  EXPECT_EQ(r.OutStr.size(), 4u << 20);
  EXPECT_EQ(r.ErrStr.size(), 4u << 20);
  EXPECT_EQ(r.Code, 0);
}

TEST(Run, ResultRecord) {
  struct Case {
    const char* script;
    int code;
    const char* err;  // nullptr: no error
    const char* out;
    const char* errOut;
  };
  // A normal exit gives its own status as the code, up to 255. Death by a signal gives -1, and the
  // error text names the signal.
  for (const Case& c : {Case{"echo hi", 0, nullptr, "hi\n", ""}, Case{"echo x >&2; exit 255", 255, "exit status 255", "", "x\n"},
                        Case{"kill -TERM $$", -1, "signal: terminated", "", ""},
                        Case{"kill -SEGV $$", -1, "signal: segmentation fault", "", ""}}) {
    auto r = process::systemRunner().Run(sh(c.script));
    EXPECT_EQ(r.Code, c.code) << c.script;
    EXPECT_EQ(r.OutStr, c.out) << c.script;
    EXPECT_EQ(r.ErrStr, c.errOut) << c.script;
    if (c.err) {
      ASSERT_TRUE(r.Err) << c.script;
      // Just the beginning is compared, so the text may carry more after the signal's name.
      EXPECT_EQ(r.Err->message().rfind(c.err, 0), 0u) << r.Err->message();
    } else {
      EXPECT_FALSE(r.Err) << c.script;
    }
    EXPECT_EQ(r.Cmd, (std::vector<std::string>{"sh", "-c", c.script}));
    // Run leaves the structured result nil and delivers the output as plain text in OutStr.
    EXPECT_TRUE(r.Out.isNil());
  }
}

TEST(Run, UnstartableProgram) {
  auto r = process::systemRunner().RunCmdSimple("/nonexistent/prog", {"a"});
  // The code stays 0 although nothing ran, so callers must look at Err and not only at Code.
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.OutStr, "");
  EXPECT_EQ(r.ErrStr, "");
  ASSERT_TRUE(r.Err);
  EXPECT_EQ(r.Err->message(), "failed to start command: fork/exec /nonexistent/prog: no such file or directory");
  EXPECT_EQ(r.Cmd, (std::vector<std::string>{"/nonexistent/prog", "a"}));
}

TEST(Run, LogsTheCommandWithSecretsMasked) {
  std::vector<std::string> logged;
  // The sink refers to a local variable, so it has to be reset before the test ends.
  logging::setSink([&](std::string_view l) { logged.emplace_back(l); });
  logging::setLevel(logging::Level::Trace);
  ExecCmd cmd = sh("true");
  cmd.args = {"sh", "-c", "true", "--password", "s3cret"};
  // Setting env replaces the whole environment, so PATH is listed too. The names show that letter
  // case does not matter, and MODE=token=t0k that a telling word in the value also hides
  // everything after the first equals sign.
  cmd.env = std::vector<std::string>{"PATH=/usr/bin:/bin",          "DB_PASSWORD=hunter2",
                                     "AWS_SECRET_ACCESS_KEY=wJalr", "github_token=ghp1",
                                     "Api_Key=k3y",                 "GOOGLE_CREDENTIALS=c3d",
                                     "MODE=token=t0k"};
  cmd.dir = "/";
  process::systemRunner().Run(cmd);
  logging::setLevel(logging::Level::Info);
  logging::resetSink();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("\"running the command [" + cmd.path +
                           "], args=[[sh -c true --password ********]], env=[PATH=/usr/bin:/bin DB_PASSWORD=******* "
                           "AWS_SECRET_ACCESS_KEY=******* github_token=******* Api_Key=******* "
                           "GOOGLE_CREDENTIALS=******* MODE=*******], workdir=[/] \""),
            std::string::npos)
      << logged[0];
  // Searches the whole record, so a secret repeated outside the expected text would be found as
  // well.
  for (const char* secret : {"s3cret", "hunter2", "wJalr", "ghp1", "k3y", "c3d", "t0k"}) {
    EXPECT_EQ(logged[0].find(secret), std::string::npos) << secret;
  }
}

// A telling word without an equals sign hides the word after it, while name=value hides its own
// value from the first equals sign on: password-token=a=b loses a=b, and next stays. When the
// telling word comes last, a mask is still appended, so the result can be longer than the input.
TEST(Obfuscate, MasksSecrets) {
  using V = std::vector<std::string>;
  struct Case {
    V in, want;
  };
  const Case cases[] = {
      {{"--password", "p", "x"}, {"--password", "********", "x"}},
      {{"--set", "cluster.tfi.userPassword=abc"}, {"--set", "cluster.tfi.userPassword=*******"}},
      {{"a", "--token"}, {"a", "--token", "********"}},
      {{"--PASSWORD", "p"}, {"--PASSWORD", "********"}},
      {{"x", "password"}, {"x", "password", "********"}},
      {{"password-token=a=b", "next"}, {"password-token=*******", "next"}},
      {{"TOKEN", "t", "--password", "p"}, {"TOKEN", "********", "--password", "********"}},
      {{"plain", "values"}, {"plain", "values"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    V input = c.in;
    EXPECT_EQ(process::Obfuscate(input), c.want);
    // The masked list is a new one; the arguments used to start the program must not change.
    EXPECT_EQ(input, c.in);
  }
}

TEST(SetKubectlEnv, ChoosesTheClusterConfiguration) {
  TempDir dir;
  const std::string admin = dir / "admin.conf";
  const char* saved = std::getenv("KUBECONFIG");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  std::string savedValue = saved ? saved : "";

  setenv("KUBECONFIG", "/home/op/.kube/other", 1);
  testsupport::writeFile(admin, "apiVersion: v1\n");
  ExecCmd a = process::getKubeCtlCmd("./tools/kubectl", {"get", "pvc"}, admin);
  EXPECT_FALSE(a.env);  // inherits the operator's KUBECONFIG

  setenv("KUBECONFIG", "", 1);  // empty counts as unset
  ExecCmd b = process::getKubeCtlCmd("./tools/kubectl", {}, admin);
  ASSERT_TRUE(b.env);
  // The entry comes last, so it wins over the empty KUBECONFIG the process environment still
  // holds.
  EXPECT_EQ(b.env->back(), "KUBECONFIG=" + admin);
  // The list replaces the child's environment, so it has to carry the inherited variables as well.
  EXPECT_GT(b.env->size(), 1u);

  std::vector<std::string> logged;
  logging::setSink([&](std::string_view l) { logged.emplace_back(l); });
  logging::setLevel(logging::Level::Debug);
  // KUBECONFIG is still empty here, so the file decides. A directory or a missing file leaves env
  // unset, with one log message per call.
  ExecCmd c = process::getKubeCtlCmd("./tools/helm", {}, dir.path());  // a directory, not a file
  ExecCmd d = process::getKubeCtlCmd("./tools/helm", {}, dir / "absent.conf");
  logging::setLevel(logging::Level::Info);
  logging::resetSink();
  EXPECT_FALSE(c.env);
  EXPECT_FALSE(d.env);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("The kubectl commands will be executed with the default ~/.kube/config"), std::string::npos);

  // Distinguishes a variable that was unset from one that was empty, so later tests see the
  // original state.
  if (saved) {
    setenv("KUBECONFIG", savedValue.c_str(), 1);
  } else {
    unsetenv("KUBECONFIG");
  }
}

}  // namespace

namespace {
TEST(ExecAndGet, LaterEnvironmentEntriesWin) {
  auto cmd = process::GetCmd("sh", {"-c", "printf '%s|%s' \"$A\" \"$B\""});
  // A is given twice and the second value must reach the child, which is what lets callers
  // override a variable by appending. PATH is needed because nothing is inherited once env is set.
  cmd.env = std::vector<std::string>{"A=first", "B=b", "A=second", "PATH=/usr/bin:/bin"};
  auto out = process::systemRunner().ExecAndGet(cmd);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "second|b");
}
}  // namespace

namespace {

// Both streams reach the sink as they come, marked; with a descriptor the
// standard output goes there and only standard error to the sink.
TEST(ExecStreamed, DeliversEachStreamMarked) {
  std::string seen;
  // Stream 1 is standard output and 2 is standard error; the mark shows where each piece begins.
  auto sink = [&seen](int stream, std::string_view data) { seen += std::to_string(stream) + ":" + std::string(data); };
  // The descriptor -1 means none, so both streams go to the sink. The pauses keep the three writes
  // apart; without them a and c could arrive as one piece.
  EXPECT_TRUE(process::systemRunner().ExecStreamed(sh("printf a; sleep 0.05; printf b >&2; sleep 0.05; printf c"), -1, sink));
  EXPECT_EQ(seen, "1:a2:b1:c");
  TempDir dir;
  const std::string path = dir / "out";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  seen.clear();
  // The large output goes to the file, so the sink must receive the one line from standard error
  // and nothing else, even though the command fails.
  auto failed = process::systemRunner().ExecStreamed(sh("head -c 300000 /dev/zero; echo why >&2; exit 3"), fd, sink);
  ::close(fd);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "exit status 3");
  EXPECT_EQ(seen, "2:why\n");
  EXPECT_EQ(testsupport::readFile(path).size(), 300000u);
  auto missing = process::systemRunner().ExecStreamed(process::GetCmd("no-such-program-x", {}), -1, sink);
  EXPECT_EQ(missing.error().message(), "exec: \"no-such-program-x\": executable file not found in $PATH");
}

// StopChildren ends every running child, one that ignores SIGTERM with
// SIGKILL, and refuses later starts. It runs in a forked process, since
// the refusal lasts for the rest of the process.
TEST(StopChildren, EndsRunningChildrenAndRefusesNewOnes) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string polite, stubborn;
    // Runs in its own thread, because ExecStreamed returns only when its child has ended. The
    // outcome is written through the pointer and read after join.
    auto run = [](const char* script, std::string* how) {
      auto st = process::systemRunner().ExecStreamed(sh(script), -1, [](int, std::string_view) {});
      *how = st ? "ok" : st.error().message();
    };
    // exec replaces the shell, so SIGTERM reaches sleep itself and ends it.
    std::thread a(run, "exec sleep 30", &polite);
    // An ignored signal stays ignored in the programs the shell starts, so SIGTERM ends neither
    // the shell nor its sleep; SIGKILL cannot be ignored.
    std::thread b(run, "trap '' TERM; echo ready; sleep 30 & wait; sleep 30", &stubborn);
    ::usleep(300 * 1000);
    // The pause before this call gives both children time to start and the shell time to set its
    // trap.
    process::StopChildren(300);
    a.join();
    b.join();
    // true would succeed at any other time, so a failure here means the start was refused.
    const bool refused = !process::systemRunner().ExecOnly(sh("true"));
    ::_exit(polite == "signal: terminated" && stubborn == "signal: killed" && refused ? 0 : 1);
  }
  int status = 0;
  // The forked process leaves through _exit and never returns into the test framework. Its exit
  // status carries the verdict: 0 when both endings and the refusal were as expected, 1 otherwise.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
