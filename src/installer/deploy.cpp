/*
 * Puts the image-pull secret into the cluster, runs helm and waits for the result. DeployInstaller
 * drives the sequence: createRegCred goes first so that the credentials exist before helm creates
 * anything that pulls images, then one prepared argument list is either run attached or, in a dry
 * run, captured by dryRunHelmCommand. A kubectl or helm failure ends the deployment with an error.
 * The readiness wait comes last and its outcome is not returned.
 */
#include "installer/deploy.h"

#include <cstdio>

#include "core/base64.h"
#include "core/json_text.h"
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
  // The result is text for a shell, so whatever goes into create must already be quoted;
  // regCredNamespaceLine does this for the namespace.
  return create + " | " + kKubectl + " apply -f -";
}

plinthor::Status regCredFailure(const plinthor::Status& st) {
  return plinthor::fail(std::string("error while ") + kKubectl + " command to create the reg cred", st.error());
}

// The Secret object without its annotations: what --save-config records.
std::string secretObject(const std::string& ns, const std::string& data, const std::string* annotation) {
  // The JSON is put together by hand because key order and spacing count: the same text is also
  // recorded as the last-applied annotation.
  std::string out = R"({"kind":"Secret","apiVersion":"v1","metadata":{"name":"regcred","namespace":)";
  plinthor::appendJsonString(out, ns);
  out += R"(,"creationTimestamp":null)";
  if (annotation != nullptr) {
    out += R"(,"annotations":{"kubectl.kubernetes.io/last-applied-configuration":)";
    plinthor::appendJsonString(out, *annotation);
    out += '}';
  }
  // data goes in without JSON escaping. It is base64, whose alphabet has neither quotes nor
  // backslashes; raw text here would need appendJsonString.
  out += R"(},"data":{".dockerconfigjson":")" + data + R"("},"type":"kubernetes.io/dockerconfigjson"})";
  return out;
}

}  // namespace

// A plain "create namespace" fails when the namespace exists. Printing the manifest with
// --dry-run=client and applying it works both the first time and on a repeated install.
std::string regCredNamespaceLine(const std::string& ns) {
  return manifestPipeline(std::string(kKubectl) + " create namespace " + plinthor::shellQuote(ns) +
                          " --dry-run=client -o yaml");
}

std::string dockerConfigJson(const std::string& server, const std::string& user, const std::string& password) {
  std::string out = R"({"auths":{)";
  plinthor::appendJsonString(out, server);
  out += R"(:{"username":)";
  plinthor::appendJsonString(out, user);
  out += R"(,"password":)";
  plinthor::appendJsonString(out, password);
  // User and password are joined with a colon before encoding: user "u" with password "p" gives
  // "u:p", stored as "dTpw".
  out += R"(,"auth":")" + plinthor::base64Encode(user + ":" + password) + R"("}}})";
  return out;
}

std::string regCredSecretManifest(const std::string& ns, const std::string& server, const std::string& user,
                                  const std::string& password) {
  const std::string data = plinthor::base64Encode(dockerConfigJson(server, user, password));
  // The object is built twice, since the annotation cannot contain itself: first without it, then
  // with that text as an escaped JSON string. The line break belongs to the recorded text.
  const std::string lastApplied = secretObject(ns, data, nullptr) + "\n";
  return secretObject(ns, data, &lastApplied);
}

plinthor::Status createRegCred(process::Runner& runner, const InstallerOpts& opts, const NiHelmValues& helmValues) {
  const RegistryOpts& reg = opts.Registry;
  if (reg.Host.empty() || reg.User.empty() || reg.Password.empty() || !helmValues.Nginx.Enabled) return plinthor::ok();
  const std::string nsLine = regCredNamespaceLine(opts.Namespace);
  const std::vector<std::string> applyArgs = {"apply", "-f", "-"};
  // Returns before any command is built or run. The logged apply line shows no password, because
  // the manifest would travel on standard input.
  if (opts.DryRun) {
    logging::info("creating the namespace [" + nsLine + "]");
    logging::info("creating the regcred secret [" + std::string(kKubectl) + " " + plinthor::join(applyArgs, " ") + "]");
    return plinthor::ok();
  }
  // The line contains a pipe, so it needs a shell. It has to finish before the secret is applied,
  // because a namespaced object is rejected while its namespace does not exist; helm's own
  // --create-namespace would come too late.
  process::ExecCmd nsCmd = process::GetCmd("sh", {"-c", nsLine});
  process::setKubectlEnv(nsCmd);
  if (auto st = runner.ExecOnly(nsCmd); !st) return regCredFailure(st);
  // "reg:5000/team" gives "reg:5000". Without a slash find returns npos and substr keeps the whole
  // host.
  const std::string server = reg.Host.substr(0, reg.Host.find('/'));
  const process::ExecCmd apply = process::getKubeCtlCmd(kKubectl, applyArgs);
  if (auto st = runner.ExecWithInput(apply, regCredSecretManifest(opts.Namespace, server, reg.User, reg.Password));
      !st) {
    return regCredFailure(st);
  }
  return plinthor::ok();
}

plinthor::Status dryRunHelmCommand(process::Runner& runner, const process::ExecCmd& cmd, const std::string& outputFile) {
  auto out = runner.ExecAndGet(cmd);
  if (!out) return plinthor::fail("error while helm command to deploy the installer", out.error());
  // By now the rendering is complete in memory, so a file that cannot be written costs nothing but
  // its place: the text goes to the console and the run still succeeds.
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
  // Masking works on a copy; the command below gets the real arguments. Their --set-file entries
  // name files in the directory that params holds, so params must outlive the helm run.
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
