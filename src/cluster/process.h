// Running other programs: attached to the terminal, with output captured, or
// through the capturing runner that returns a result record.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "value/value.h"

namespace cluster {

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

ExecCmd GetCmd(const std::string& program, const std::vector<std::string>& args);
// Runs attached to the tool's standard streams; the runner's failure text unwrapped.
plinthor::Status ExecOnly(const ExecCmd& cmd);
// Runs with both streams captured; on failure the error reads
// "<stdout>. <stderr>: <failure>".
plinthor::Result<std::string> ExecAndGet(const ExecCmd& cmd);
// GetCmd, then setKubectlEnv (for helm as well as kubectl).
ExecCmd getKubeCtlCmd(const std::string& program, const std::vector<std::string>& args,
                      const std::string& adminConf = kAdminConf);
// Points the child at the cluster: KUBECONFIG if set, else the admin.conf of
// the node when it exists, else the default ~/.kube/config.
void setKubectlEnv(ExecCmd& cmd, const std::string& adminConf = kAdminConf);
// Masks passwords and tokens in an argument list before it is logged.
std::vector<std::string> Obfuscate(const std::vector<std::string>& args);

// The capturing runner and its shorthand; process-wide replaceable values.
ExecOutput defaultRun(const ExecCmd& cmd);
ExecOutput defaultRunCmdSimple(const std::string& program, const std::vector<std::string>& args);
extern std::function<ExecOutput(const ExecCmd&)> Run;
extern std::function<ExecOutput(const std::string&, const std::vector<std::string>&)> RunCmdSimple;

}  // namespace cluster
