// Upgrading the installed installer chart to the bundle's chart package,
// keeping the release's current user-supplied values.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "fs/private_dir.h"
#include "installer/deploy.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// The name of the current values file in the upgrade's private directory.
inline constexpr const char* kCurrentValuesName = "ni-values-current.yaml";

// `helm get values RELEASE -n NS` written to a new file named
// kCurrentValuesName in dir (0600; the release's values hold its passwords).
// Fails with "error while running the command [PROGRAM [ARGV]] to get the
// current helm values for RELEASE in ns NS: ..." or "cannot write the
// existign helm values to PATH: ...".
plinthor::Result<std::string> getValuesFilePath(process::Runner& runner, const fs::PrivateDir& dir,
                                                const InstallerOpts& opts);

// "upgrade" ["--dry-run" "--debug"] RELEASE CHART --namespace NS [-f current]
// [-f file]... [--set e]... [--set-file e]... [--set cluster.version=V]
// --set cluster.triggerUpgrade=true|false.
plinthor::Result<std::vector<std::string>> buildNiHelmArgsForUpgrade(const std::string& baseDir,
                                                                     const InstallerOpts& opts,
                                                                     const std::string& currValuesFile);

// Fetches the current values into a new private directory, upgrades (or
// renders in dry-run mode) and waits for readiness; the directory and the
// current values file go on every way out (signals included, see
// fs::PrivateDir). A directory that cannot be made fails with "cannot create
// a private directory for the helm values: ...".
// Fails with the errors above, "error while helm command to upgrade the
// installer: ..." or, in dry-run mode, "error while helm command to deploy
// the installer: ...". A wait that ends without readiness is not an error.
plinthor::Status UpgradeInstaller(process::Runner& runner, const std::string& baseDir, const InstallerOpts& opts,
                                  const std::string& dryRunOutput = kDryRunOutputFile);

}  // namespace installer
