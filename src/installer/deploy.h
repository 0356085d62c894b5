// Putting the installer chart into the cluster: the namespace and image-pull
// secret when a private registry with credentials is used, helm in the
// foreground (or a rendering in dry-run mode), then the readiness wait.
#pragma once

#include <string>

#include "core/error.h"
#include "installer/options.h"
#include "installer/values.h"
#include "process/runner.h"

namespace installer {

// Where a dry run keeps helm's rendered output.
inline constexpr const char* kDryRunOutputFile = "/tmp/ni-helm-template.yaml";

// The two `sh -c` lines that create (or update) the namespace and the
// "regcred" docker-registry secret: "kubectl create ... -o yaml | kubectl
// apply -f -". Every word built from input is one single-quoted shell word.
std::string regCredNamespaceLine(const std::string& ns);
std::string regCredSecretLine(const std::string& ns, const std::string& server, const std::string& user,
                              const std::string& password);

// Acts only when registry host, user and password are all set and the
// values enable nembrix-nginx: runs (or in dry-run mode logs, masked) the
// namespace line, then the secret line. Fails with "error while
// ./tools/kubectl command to create the reg cred: ...".
plinthor::Status createRegCred(process::Runner& runner, const InstallerOpts& opts, const NiHelmValues& helmValues);

// createRegCred, the masked argument list logged, then helm: attached to the
// terminal, followed by the readiness wait (whose outcome does not fail the
// deployment), or in dry-run mode dryRunHelmCommand. Fails with "error while
// helm command to deploy the installer: ...".
plinthor::Status DeployInstaller(process::Runner& runner, const std::string& baseDir, const InstallerParams& params,
                                 const std::string& dryRunOutput = kDryRunOutputFile);

// Runs a rendering-only helm command with its output captured and writes the
// output to outputFile (0640, replaced atomically, so a symbolic link there
// is replaced and never followed). When the file cannot be written the output
// goes to standard output after an error line. Fails only when helm fails:
// "error while helm command to deploy the installer: <helm's output>...".
plinthor::Status dryRunHelmCommand(process::Runner& runner, const process::ExecCmd& cmd,
                                   const std::string& outputFile = kDryRunOutputFile);

// Writes text to standard output and flushes it, so that it keeps its place
// among the output of children attached to the terminal.
void printStdout(const std::string& text);

}  // namespace installer
