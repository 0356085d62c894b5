// Upgrading the installed installer chart to the bundle's chart package,
// keeping the release's current user-supplied values.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "installer/deploy.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// <base>/nembrix/ni-values-current.yaml
std::string currentValuesPath(const std::string& baseDir);

// `helm get values RELEASE -n NS` written to the current values file (0600,
// atomically). Fails with "error while running the command [PROGRAM [ARGV]]
// to get the current helm values for RELEASE in ns NS: ..." or "cannot write
// the existign helm values to PATH: ...".
plinthor::Result<std::string> getValuesFilePath(process::Runner& runner, const std::string& baseDir,
                                                const InstallerOpts& opts);

// "upgrade" ["--dry-run" "--debug"] RELEASE CHART --namespace NS [-f current]
// [-f file]... [--set e]... [--set-file e]... [--set cluster.version=V]
// --set cluster.triggerUpgrade=true|false.
plinthor::Result<std::vector<std::string>> buildNiHelmArgsForUpgrade(const std::string& baseDir,
                                                                     const InstallerOpts& opts,
                                                                     const std::string& currValuesFile);

// Fetches the current values, upgrades (or renders in dry-run mode) and
// waits for readiness; the current values file is removed on every way out.
// Fails with the errors above, "error while helm command to upgrade the
// installer: ..." or, in dry-run mode, "error while helm command to deploy
// the installer: ...". A wait that ends without readiness is not an error.
plinthor::Status UpgradeInstaller(process::Runner& runner, const std::string& baseDir, const InstallerOpts& opts,
                                  const std::string& dryRunOutput = kDryRunOutputFile);

}  // namespace installer
