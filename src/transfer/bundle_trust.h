// The origin check of a bundle as the image commands run it: the keys the
// operator named with --key, and the signature and SHA256SUMS of a bundle
// read in one pass (see signing/trust_check.h for the check itself).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "archive/bundle_reader.h"
#include "core/error.h"
#include "signing/trust_check.h"

namespace transfer {

// The files readBundleFile keeps in memory besides the index.
std::vector<std::string> trustFilesKept();

// Loads the --key files; a bad key stops the command (abort, transfer/stop.h)
// before anything is read.
plinthor::Result<std::vector<signing::TrustedKey>> loadKeys(const std::vector<std::string>& paths);

// The check of a bundle read by readBundleFile: its members are every file
// but SHA256SUMS and SHA256SUMS.sig.
signing::TrustReport checkBundleTrust(const archive::BundleContents& contents,
                                      const std::vector<signing::TrustedKey>& keys);

}  // namespace transfer
