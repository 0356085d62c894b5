// The files a bundle leaves in the work directory, and how much room the
// next of them needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/tgz_writer.h"
#include "core/error.h"

namespace transfer {

// Removes what an earlier run left of the bundle `name` in workDir: the
// bundle, its parts ("NAME.001", ...), its sums file and the temporary file
// of each (followed by ".tmp"), so that an old part never sits beside a new
// set. Fails (fatal) with "error while deleting the file PATH: ...".
plinthor::Status removeOldBundle(const std::string& workDir, const std::string& name);

// The compressed size still to come, as far as it can be known before it is
// written.
class BundleEstimate {
 public:
  BundleEstimate(const std::vector<std::string>& files, archive::Compression compression);

  // Bytes still to come after `written`, of which `pending` are on their
  // way now: for gzip the tar's size less `written` (image tars hold
  // compressed layers, which gzip does not shrink); for zstd, whose long
  // matches may shrink a bundle several times, only `pending`.
  std::uint64_t remaining(std::uint64_t written, std::uint64_t pending = 0) const;
  // The fewest compressed bytes there will surely be: for gzip, whose
  // deflate stores at most 1,032 bytes in one, the tar's size / 1,032; for
  // zstd 0 (no such bound).
  std::uint64_t least() const { return gzip_ ? tarBytes_ / 1032 : 0; }

 private:
  std::uint64_t tarBytes_ = 0;  // the tar stream's size, headers included
  bool gzip_;
};

}  // namespace transfer
