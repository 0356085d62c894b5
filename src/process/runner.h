// Running other programs: attached to the terminal, with output captured, or
// through the capturing runner that returns a result record.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "value/value.h"

namespace process {

// A child process to run. Callers may change the working directory and the
// environment between building and running it.
struct ExecCmd {
  std::string program;              // as the caller named it
  std::string path;                 // resolved program path (PATH lookup for bare names)
  std::optional<std::string> lookupError;  // a bare name not found in PATH; reported at run time
  std::vector<std::string> args;    // the whole argument vector, args[0] being `program`
  std::optional<std::vector<std::string>> env;  // absent: inherit the tool's environment
  std::string dir;                  // empty: inherit the working directory
};

struct ExecOutput {
  std::vector<std::string> Cmd;
  std::string OutStr;
  std::string ErrStr;
  std::optional<plinthor::Error> Err;
  value::Value Out;  // slot for a decoded result; the runner leaves it empty
  int Code = 0;
};

inline constexpr const char* kAdminConf = "/etc/kubernetes/admin.conf";

// A command record for program with args (argv[0] is program). A bare name is
// looked up in PATH now; when it is not found, lookupError holds
// exec: "NAME": executable file not found in $PATH and running the record
// fails with that text.
ExecCmd GetCmd(const std::string& program, const std::vector<std::string>& args);
// The command as log lines show it: the resolved program path, then the
// arguments after argv[0], separated by single spaces.
std::string commandLine(const ExecCmd& cmd);
// GetCmd, then setKubectlEnv (for helm as well as kubectl).
ExecCmd getKubeCtlCmd(const std::string& program, const std::vector<std::string>& args,
                      const std::string& adminConf = kAdminConf);
// Points the child at the cluster: KUBECONFIG if set, else the admin.conf of
// the node when it exists, else the default ~/.kube/config.
void setKubectlEnv(ExecCmd& cmd, const std::string& adminConf = kAdminConf);
// Masks passwords and tokens in an argument list before it is logged: an
// argument whose lower-case text holds "password" or "token" keeps its text
// up to and including "=" followed by "*******", or, without "=", is
// followed by "********" in place of the next argument.
std::vector<std::string> Obfuscate(const std::vector<std::string>& args);
// Masks environment entries before they are logged: an entry NAME=VALUE whose
// name holds PASSWORD, TOKEN, SECRET, KEY or CREDENTIAL (any case) becomes
// NAME=*******; other entries go through Obfuscate.
std::vector<std::string> ObfuscateEnv(const std::vector<std::string>& env);

// Runs child processes. Every engine receives one by reference, so tests can
// hand it a recording fake; systemRunner() is the real one. A child is never
// started through a shell: args reach it exactly as given.
class Runner {
 public:
  virtual ~Runner() = default;

  // Runs cmd attached to the tool's standard streams and waits for it.
  // Fails with the start failure (the PATH lookup text, "fork/exec PATH:
  // ...", "chdir DIR: ...") or the way it ended ("exit status N",
  // "signal: killed").
  virtual plinthor::Status ExecOnly(const ExecCmd& cmd) = 0;

  // Runs cmd with both output streams captured and returns its standard
  // output. On failure the error reads "<stdout>. <stderr>: <failure>",
  // where failure is the start failure or the way it ended.
  virtual plinthor::Result<std::string> ExecAndGet(const ExecCmd& cmd) = 0;

  // Where ExecStreamed delivers a child's output: `stream` 1 (standard
  // output) or 2 (standard error), each piece as it was read.
  using OutputSink = std::function<void(int stream, std::string_view data)>;

  // Runs cmd with an empty standard input, its standard output written to
  // outFd when outFd >= 0 (the descriptor stays the caller's), and its
  // output streams (only standard error when outFd >= 0) passed to onOutput
  // as they arrive, on the calling thread, and waits for it. Fails as
  // ExecOnly; onOutput has then received everything the child wrote. The
  // child never reads the terminal: the system runner starts it in a
  // process group of its own, which StopChildren() ends as a whole (a fatal
  // signal of the tool does so, see StopChildrenOnSignal()).
  virtual plinthor::Status ExecStreamed(const ExecCmd& cmd, int outFd, const OutputSink& onOutput) = 0;

  // Runs cmd with `input` as its standard input (a pipe, closed after the
  // last byte) and its standard output and error the tool's own, and waits
  // for it. A child that exits without reading all of it is not a failure of
  // its own. Fails as ExecOnly, or with "write <program> standard input:
  // <reason>" when feeding it fails otherwise.
  virtual plinthor::Status ExecWithInput(const ExecCmd& cmd, std::string_view input) = 0;

  // Runs cmd with both output streams captured and returns the record; it
  // does not fail itself. Err is empty on success; otherwise it holds
  // "failed to start command: <start failure>" with Code 0, "exit status N"
  // with Code N, or "signal: NAME" with Code -1. Logs the command at debug
  // level with arguments and environment masked.
  virtual ExecOutput Run(const ExecCmd& cmd) = 0;

  // Run(GetCmd(program, args)).
  ExecOutput RunCmdSimple(const std::string& program, const std::vector<std::string>& args) {
    return Run(GetCmd(program, args));
  }
};

// Runs real child processes (fork and execve; standard input of a captured
// child is an empty pipe).
class SystemRunner final : public Runner {
 public:
  plinthor::Status ExecOnly(const ExecCmd& cmd) override;
  plinthor::Result<std::string> ExecAndGet(const ExecCmd& cmd) override;
  plinthor::Status ExecWithInput(const ExecCmd& cmd, std::string_view input) override;
  plinthor::Status ExecStreamed(const ExecCmd& cmd, int outFd, const OutputSink& onOutput) override;
  ExecOutput Run(const ExecCmd& cmd) override;
};

// Every child the system runner started and has not waited for yet is
// known to the process. StopChildren() ends them: it refuses every later
// start ("cancelled"), sends SIGTERM to each (to the whole group of an
// ExecStreamed child), waits up to `graceMs` for them to exit, then sends
// SIGKILL to the rest and waits up to a second more.
// It is async-signal-safe (system calls only) and leaves the children to
// be reaped by the threads that started them.
void StopChildren(int graceMs = 2000);
// Makes a fatal signal (fs/signal_cleanup.h) run StopChildren() before the
// temporary files go, so no child writes into a file after it is removed.
plinthor::Status StopChildrenOnSignal();

// The process's one SystemRunner.
Runner& systemRunner();

}  // namespace process
