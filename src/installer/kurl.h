// Bringing up single-node Kubernetes with the kURL installer script.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// The option words handed to the script: kopts split at "," (empty words
// kept, nothing trimmed), plus "airgap" for an air-gapped install when no
// word is "airgap".
std::vector<std::string> getKurlOptsAsArgs(bool airgap, const std::string& kopts);

// The kURL service's installer URL for a spec hash: serviceBase with the
// hash appended as the last path element.
std::string kurlInstallerUrl(const std::string& serviceBase, const std::string& kurlHash);

// Runs the kURL installer script with the option words through
// `sh -c "SOURCE | bash -s WORDS"`, attached to the terminal; every word
// built from input stands in the line as one shell word.
// Air-gapped: SOURCE is "cat install.sh", run in <baseDir>/kurl.
// Online: the script for kurlHash is first fetched completely from the
// build's kURL service (HTTPS only, certificate verified, an HTTP error
// status fails) into a private temporary directory with
// `curl --fail ... --output FILE URL`; SOURCE is then "cat FILE", run in the
// working directory, and the directory is removed afterwards. Nothing runs
// the script unless the fetch succeeded.
// Logs "Running the kurl installer [LINE]"; a dry run only logs. Fails with
// "error while fetching the kurl installer script from [URL]: ..." or
// "error while running the kurl install with args [sh -c LINE]: ...".
plinthor::Status InstallKurl(process::Runner& runner, const InstallerOpts& opts, const std::string& kurlHash,
                             const std::string& kopts, const std::string& baseDir);
// As above, with the kURL service at serviceBase instead of the build's.
plinthor::Status InstallKurl(process::Runner& runner, const InstallerOpts& opts, const std::string& kurlHash,
                             const std::string& kopts, const std::string& baseDir, const std::string& serviceBase);

}  // namespace installer
