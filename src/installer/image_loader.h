// Importing the bundle's image archives into containerd.
#pragma once

#include <string>

#include "core/error.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// Runs `ctr -n=k8s.io images import ARCHIVE` attached to the terminal for
// every "*.tar" entry of <base>/images, by name; in dry-run mode only logs
// them. A missing image directory is a warning, not an error. When the
// directory holds an "index.yaml", each archive the index records a
// checksum for is hashed first (also in dry-run mode) and a mismatch stops
// the run before ctr sees the archive; an archive the index does not name,
// or names without a checksum, is imported with a warning. Fails with
// "error while listing the images from DIR: ...", "error while reading the
// index PATH: ..." or "error while loading the image [PATH]: ..." (a
// checksum mismatch or a failed import; later archives are not imported).
//
// With opts.TrustedKeys, or when the directory holds SHA256SUMS, its origin
// is checked before the first import (signing/trust_check.h; fail closed
// with keys): the members are the "*.tar" archives, index.yaml and every
// other file there that SHA256SUMS lists. A problem fails with "error while
// checking the images in DIR: ..." (the problems joined by "; ") and no
// archive is imported; a bad key fails the same way.
plinthor::Status LoadImages(process::Runner& runner, const InstallerOpts& opts, const std::string& baseDir);

}  // namespace installer
