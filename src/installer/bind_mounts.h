// Bind-mounting the data directories from another disk and recording the
// mounts in /etc/fstab.
#pragma once

#include "core/error.h"
#include "installer/host_config.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// Mounts every configured point from under --mount-to, or the "data" points
// from under --mount-data-to; neither given: nothing to do. Directories that
// are already mounted and fstab entries already present are left alone. A
// dry run prints the commands and changes nothing.
plinthor::Status ProcessMounts(process::Runner& runner, const MountOpts& opts, const PlinthorCfg& config);

}  // namespace installer
