// `image verify`: checks image tars against their index without extracting
// anything. The target is a bundle file (gzip or zstd), a download work
// directory (tars under "images", "index.yaml" beside it) or an unpacked
// bundle (tars and "index.yaml" side by side).
#pragma once

#include <ostream>
#include <string>

#include "core/error.h"

namespace transfer {

// Prints one line per finding (problems, then warnings such as a tar the
// index does not name or an entry without a checksum, in file-name order),
// then "checked N files of PATH: M problems, W warnings". A bundle must also
// be a whole, well-formed stream; its damage is a problem. Fails (fatal,
// transfer/stop.h) with "verification of PATH failed: M problems" when any
// problem was found, or "error while reading PATH: ..." when the target is
// neither a file nor a directory.
plinthor::Status verifyImages(const std::string& path, std::ostream& out, bool showProgress);

}  // namespace transfer
