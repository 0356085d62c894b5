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

// The `sh -c` line that creates (or updates) the namespace: "kubectl create
// namespace NS --dry-run=client -o yaml | kubectl apply -f -", the namespace
// one single-quoted shell word.
std::string regCredNamespaceLine(const std::string& ns);

// The ".dockerconfigjson" of a docker-registry secret, byte for byte as
// `kubectl create secret docker-registry` writes it for server, user and
// password without an e-mail: {"auths":{SERVER:{"username":..,
// "password":..,"auth":base64(USER:PASSWORD)}}}, strings escaped as Go's
// encoding/json does.
std::string dockerConfigJson(const std::string& server, const std::string& user, const std::string& password);

// The "regcred" Secret in namespace ns, as `kubectl create secret
// docker-registry regcred --save-config --dry-run=client -o json` prints it
// for the same values, in compact JSON: type kubernetes.io/dockerconfigjson,
// data the base64 of dockerConfigJson, and the last-applied-configuration
// annotation that --save-config adds (the object without annotations, then
// a line break).
std::string regCredSecretManifest(const std::string& ns, const std::string& server, const std::string& user,
                                  const std::string& password);

// Acts only when registry host, user and password are all set and the
// values enable nembrix-nginx: runs the namespace line, then feeds the
// secret manifest to `./tools/kubectl apply -f -` on its standard input, so
// that the password is never in an argument list. The server is the host up
// to its first "/". In dry-run mode both are only logged ("creating the
// namespace [LINE]", "creating the regcred secret [./tools/kubectl apply -f
// -]"). Fails with "error while ./tools/kubectl command to create the reg
// cred: ...".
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
