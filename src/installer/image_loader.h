// Importing the bundle's image archives into containerd.
#pragma once

#include <string>

#include "core/error.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// Runs `ctr -n=k8s.io images import ARCHIVE` attached to the terminal for
// every "*.tar" entry of <base>/images, by name; in dry-run mode only logs
// them. A missing image directory is a warning, not an error. Fails with
// "error while listing the images from DIR: ..." or "error while loading the
// image [PATH]: ..." (later archives are not imported).
plinthor::Status LoadImages(process::Runner& runner, const InstallerOpts& opts, const std::string& baseDir);

}  // namespace installer
