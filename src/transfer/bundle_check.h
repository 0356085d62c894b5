// What `image unpack` and `image verify` share: one pass over a bundle file
// with a progress line, and the check of files' digests against the index.
#pragma once

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/bundle_index.h"
#include "archive/bundle_reader.h"
#include "archive/part_source.h"
#include "core/error.h"

namespace transfer {

// Reads the bundle at `path` in one pass, feeding `sink` (may be null) and
// keeping SHA256SUMS and its signature in memory (`kept`): a file, or the
// parts of a split bundle read as one stream (path names its first part, or
// the unsplit name when only parts exist; see archive/part_source.h). With
// `showProgress`, a progress line of the compressed bytes read, led by
// `label`, is drawn on `out`. Fails with "open PATH: ...", the problems of
// the parts, or the reader's error (for a split bundle led by the part it
// happened in).
plinthor::Result<archive::BundleContents> readBundleFile(const std::string& path, archive::BundleSink* sink,
                                                         std::ostream& out, bool showProgress,
                                                         const std::string& label);

// readBundleFile over the parts archive::findBundleParts found, for a caller
// that has looked at them first. Fails as readBundleFile, bar finding them.
plinthor::Result<archive::BundleContents> readBundleParts(archive::BundleParts parts, archive::BundleSink* sink,
                                                          std::ostream& out, bool showProgress,
                                                          const std::string& label);

// One line of a check's report; problems fail the command, warnings do not.
struct Finding {
  std::string file;
  std::string text;
  bool problem = false;
};

// Checks files (name to SHA-256) against the index: a file whose digest
// differs or that the index names but `present` lacks (missing from
// `where`) is a problem; an index entry without a checksum and a file the
// index does not name are warnings. The bundle's own companions (the index
// and the push scripts) are not expected in the index. Findings come in
// file-name order.
std::vector<Finding> checkAgainstIndex(const archive::BundleIndex& index,
                                       const std::map<std::string, std::string>& present, std::string_view where);

// The index and the two push scripts, which travel beside the image tars.
const std::array<std::string_view, 3>& companionFiles();

// Whether a bundle file is one of companionFiles(), SHA256SUMS or its
// signature.
bool isCompanion(std::string_view name);

}  // namespace transfer
