#include "installer/deploy.h"

#include <cstdio>

#include "core/strings.h"
#include "fs/atomic_file.h"
#include "fs/files.h"
#include "installer/helm_args.h"
#include "installer/readiness.h"
#include "log/logger.h"
#include "core/shell_quote.h"

namespace installer {

void printStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

namespace {

// CREATE | APPLY: the manifest printed by the first kubectl is applied by the
// second; a failed first step leaves apply nothing, which it rejects.
std::string manifestPipeline(const std::string& create) {
  return create + " | " + kKubectl + " apply -f -";
}

plinthor::Status runRegCredLine(process::Runner& runner, const std::string& line, const std::string& logPrefix,
                                bool dryRun) {
  if (dryRun) {
    // Obfuscate of the list that holds the line: a line that mentions a
    // password shows only its text up to the first "=".
    const auto shown = process::Obfuscate({line});
    logging::info(logPrefix + "[" + shown.front() + "]");
    return plinthor::ok();
  }
  process::ExecCmd cmd = process::GetCmd("sh", {"-c", line});
  process::setKubectlEnv(cmd);
  if (auto st = runner.ExecOnly(cmd); !st) {
    return plinthor::fail(std::string("error while ") + kKubectl + " command to create the reg cred", st.error());
  }
  return plinthor::ok();
}

}  // namespace

std::string regCredNamespaceLine(const std::string& ns) {
  return manifestPipeline(std::string(kKubectl) + " create namespace " + plinthor::shellQuote(ns) +
                          " --dry-run=client -o yaml");
}

std::string regCredSecretLine(const std::string& ns, const std::string& server, const std::string& user,
                              const std::string& password) {
  return manifestPipeline(std::string(kKubectl) +
                          " create secret docker-registry regcred --save-config --dry-run=client --namespace " +
                          plinthor::shellQuote(ns) + " " + plinthor::shellQuote("--docker-server=" + server) + " " +
                          plinthor::shellQuote("--docker-username=" + user) + " " +
                          plinthor::shellQuote("--docker-password=" + password) + " -o yaml");
}

plinthor::Status createRegCred(process::Runner& runner, const InstallerOpts& opts, const NiHelmValues& helmValues) {
  const RegistryOpts& reg = opts.Registry;
  if (reg.Host.empty() || reg.User.empty() || reg.Password.empty() || !helmValues.Nginx.Enabled) return plinthor::ok();
  const std::string server = reg.Host.substr(0, reg.Host.find('/'));
  if (auto st = runRegCredLine(runner, regCredNamespaceLine(opts.Namespace), "creating the namespace ", opts.DryRun);
      !st) {
    return st;
  }
  return runRegCredLine(runner, regCredSecretLine(opts.Namespace, server, reg.User, reg.Password),
                        "creating the regcred secret ", opts.DryRun);
}

plinthor::Status dryRunHelmCommand(process::Runner& runner, const process::ExecCmd& cmd, const std::string& outputFile) {
  auto out = runner.ExecAndGet(cmd);
  if (!out) return plinthor::fail("error while helm command to deploy the installer", out.error());
  if (auto st = fs::WriteFileAtomic(outputFile, *out, {fs::FILE_PERM, false}); !st) {
    logging::error("error while writing the helm template to file " + outputFile +
                       ". the output will be printed to the console.",
                   st.error());
    printStdout(*out + "\n");
    return plinthor::ok();
  }
  logging::info("the helm template output is written to the file " + outputFile);
  return plinthor::ok();
}

plinthor::Status DeployInstaller(process::Runner& runner, const std::string& baseDir, const InstallerParams& params,
                                 const std::string& dryRunOutput) {
  if (auto st = createRegCred(runner, params.Opts, params.HelmValues); !st) return st;
  logging::info("the helm install args are " + plinthor::goList(maskHelmArgs(params.HelmArgs)));
  process::ExecCmd cmd = process::GetCmd(kHelm, params.HelmArgs);
  process::setKubectlEnv(cmd);
  if (params.Opts.DryRun) return dryRunHelmCommand(runner, cmd, dryRunOutput);
  if (auto st = runner.ExecOnly(cmd); !st) {
    return plinthor::fail("error while helm command to deploy the installer", st.error());
  }
  waitForDeployment(runner, baseDir, params);
  return plinthor::ok();
}

}  // namespace installer
