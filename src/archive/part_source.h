// Reading a bundle that was split for the media (see part_names.h) as the
// one stream it was cut from. The parts are found beside the name given
// (the first part, or the unsplit name when only parts exist) and read in
// order; with the sums file beside them every part's SHA-256 is checked as
// it passes, and the whole stream's when the listing has it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/decompress.h"
#include "core/error.h"
#include "core/sha256.h"
#include "fs/fd.h"

namespace archive {

// The compressed bytes of a bundle on disk: one file, or the parts of a
// split one.
struct BundleParts {
  std::vector<std::string> paths;    // read in this order
  std::vector<std::uint64_t> sizes;  // of each path when found
  std::vector<std::string> sums;     // expected SHA-256 of each path; empty without a listing
  std::string whole;                 // the unsplit name ("dir/images.tgz")
  std::string wholeSum;              // expected SHA-256 of the whole stream, or empty
  std::string sumsFile;              // the listing they come from, or empty
  bool split = false;

  std::uint64_t totalSize() const;
};

// Whether `path` names a split bundle: "X.NNN" where X.001 exists, or a
// missing X with X.001 beside it.
bool namesSplitBundle(const std::string& path);

// The bytes to read for `path`: the file itself when it exists and is no
// part, else the parts of a split bundle. A file with the sums file "X.sha256"
// beside it that lists X is checked against that line. Fails with "open
// PATH: <reason>" when there is nothing to read; for a split bundle with
// every problem found, joined by "; ": "part X.003 is missing (X.sha256
// lists 4 parts)", "part X.005 is not listed in X.sha256", "part X.002 is
// missing (X.003 exists)", "X.002 is part 2 of a split bundle: name its
// first part X.001", "X.sha256: line N: ...".
plinthor::Result<BundleParts> findBundleParts(const std::string& path);

class PartsSource final : public ByteSource {
 public:
  explicit PartsSource(BundleParts parts) : parts_(std::move(parts)) {}

  // The parts' bytes in order. Fails with "open PART: ...", "read PART:
  // ...", "part PART is damaged or out of place: its SHA-256 is H, SUMS
  // lists W", "PART changed size while being read" or, at the end, "the
  // parts of X together have SHA-256 H, SUMS lists W".
  plinthor::Result<std::size_t> read(char* buf, std::size_t cap) override;

  std::uint64_t consumed() const { return consumed_; }

  // `error` (from a reader of this source) with the part it happened in,
  // unless it names that part already: the listing's verdict when that
  // part's digest differs from it, else "in part PART: ..." while parts
  // are left, "after the last part PART: ..." once all were read (a part
  // may be missing).
  plinthor::Error located(const plinthor::Error& error) const;

 private:
  plinthor::Status finishPart();
  plinthor::Error misplaced(std::size_t i, const std::string& digest) const;

  BundleParts parts_;
  std::atomic<std::size_t> index_{0};  // the part being read
  std::atomic<bool> exhausted_{false};
  fs::UniqueFd fd_;
  std::uint64_t inPart_ = 0;
  std::uint64_t consumed_ = 0;
  plinthor::Sha256Hasher part_, whole_;
};

}  // namespace archive
