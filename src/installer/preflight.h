// Pre-flight checks of CPU, memory and free disk space against the minimums
// of the cluster profile being installed.
#pragma once

#include <string>

#include "core/error.h"
#include "hostinfo/facts.h"
#include "installer/host_config.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// Skips when the configuration does not enable the checks or defines none
// for the profile (the resolved value "cluster.profile"). Fails with
// "aborting the installation due to pre-flight errors" when a check fails
// and errors are not ignored; the host is never changed.
plinthor::Status RunPreFlights(process::Runner& runner, const hostinfo::HostFacts& facts, const std::string& baseDir,
                               const PlinthorCfg& config, const InstallerOpts& instOpts, const MountOpts& mountOpts);

}  // namespace installer
