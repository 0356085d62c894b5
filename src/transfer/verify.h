// `image verify`: checks image tars against their index without extracting
// anything. The target is a bundle file (gzip or zstd), a download work
// directory (tars under "images", "index.yaml" beside it) or an unpacked
// bundle (tars and "index.yaml" side by side).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"

namespace transfer {

// Prints one line per finding (problems, then warnings such as a tar the
// index does not name or an entry without a checksum, in file-name order),
// then "checked N files of PATH: M problems, W warnings". A bundle must also
// be a whole, well-formed stream; its damage is a problem. Fails (fatal,
// transfer/stop.h) with "verification of PATH failed: M problems" when any
// problem was found, or "error while reading PATH: ..." when the target is
// neither a file nor a directory.
//
// With `keyFiles` (PEM public keys, any one may match) the origin check of
// signing/trust_check.h fails closed: a bundle or directory that is not
// signed, or whose signature or SHA256SUMS does not hold, has problems; a
// bad key stops before anything is read (abort). Without keys, a signed
// bundle is still checked against its SHA256SUMS, with a warning that the
// signature was not checked; an unsigned one is checked as above only.
// A directory's members are its tars, the index, the push scripts and every
// file SHA256SUMS lists, looked up beside SHA256SUMS (the index and the
// scripts) or where the tars are.
plinthor::Status verifyImages(const std::string& path, std::ostream& out, bool showProgress,
                              const std::vector<std::string>& keyFiles = {});

}  // namespace transfer
