// Bringing up single-node Kubernetes with the kURL installer script.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// The option words handed to the script: kopts split at ",", plus "airgap"
// for an air-gapped install when no word is "airgap".
std::vector<std::string> getKurlOptsAsArgs(bool airgap, const std::string& kopts);

// Runs the bundle's kurl/install.sh (air-gapped) or the script the kURL
// service serves for kurlHash (online) with the option words. A dry run only
// logs the command line. Fails with "error while running the kurl install
// with args [...]: ...".
plinthor::Status InstallKurl(process::Runner& runner, const InstallerOpts& opts, const std::string& kurlHash,
                             const std::string& kopts, const std::string& baseDir);

}  // namespace installer
