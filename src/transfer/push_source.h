// What `image push` reads: an unpacked bundle (tars beside index.yaml), a
// download work directory (tars under images/), or a bundle file (or a
// split bundle: its first part, or its unsplit name when only the parts
// exist), which is unpacked into a private scratch directory on disk first. Every tar is
// checked against index.yaml before the source is handed out.
#pragma once

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "fs/private_dir.h"

namespace transfer {

class PushSource {
 public:
  // Where index.yaml and the push scripts are.
  const std::string& root() const { return root_; }
  // Where the tars are.
  const std::string& tarDir() const { return tarDir_; }
  // The tar files the source holds: those index.yaml names and every other
  // "*.tar" of the tar directory.
  const std::set<std::string>& tars() const { return tars_; }
  // Whether index.yaml names the tar (else it is only a "*.tar" that lies there).
  bool indexed(const std::string& fileName) const { return indexed_.contains(fileName); }
  // The tar's path.
  std::string tarPath(const std::string& fileName) const;
  // The unpacked bundle's directory, or "" for a directory source.
  std::string scratchPath() const { return scratch_ ? scratch_->path() : ""; }

  // Opens `path` and checks it: a directory as `image verify` checks it, a
  // bundle file as `image unpack` reads it (both with `keys`, the --key
  // files of their origin check), into "plinthor-push-XXXXXX"
  // under `scratchRoot` (fs::PrivateDir::DiskRoot() when empty). The
  // scratch directory goes with the object, and on a fatal signal. Fails
  // (fatal, transfer/stop.h) with the check's error, naming the bad tars;
  // nothing is left behind then.
  static plinthor::Result<PushSource> Open(const std::string& path, std::ostream& out, bool showProgress,
                                           const std::string& scratchRoot = {},
                                           const std::vector<std::string>& keys = {});

 private:
  std::string root_;
  std::string tarDir_;
  std::set<std::string> tars_;
  std::set<std::string> indexed_;
  std::optional<fs::PrivateDir> scratch_;
};

}  // namespace transfer
