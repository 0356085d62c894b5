// `image unpack`: extracts a bundle (gzip or zstd, told apart by content)
// into a directory in one streaming pass, checking every image tar against
// the bundle's index as it goes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "fs/free_space.h"

namespace transfer {

struct UnpackOptions {
  std::string bundle;
  std::string dir = ".";       // created (0755) when missing
  bool showProgress = false;   // a redrawn progress line
  std::vector<std::string> keys;  // --key files: the origin check fails closed
  // The free-space figures of DIR; null: the real file system.
  const fs::SpaceQuery* space = nullptr;
};

// Every entry is written through the atomic writer with its recorded
// permission bits (set-id and sticky bits dropped) and waits under its
// temporary name until the whole stream, index included, has been read and
// checked. Then files whose digest matches the index (and files the index
// does not name or records no checksum for, with a warning line) take their
// final names; a file whose digest differs never does. Prints "created the
// file PATH" per file and "Complete. N files unpacked into DIR".
//
// Before the first file, DIR must have room for what the bundle surely
// holds (its compressed size less the formats' largest overhead: image
// layers do not shrink), and before each file for that file's size (its
// tar header gives it); else, and when the disk fills anyway, the command
// stops with "not enough space at DIR: N needed, M free" and keeps nothing.
//
// Errors are fatal (transfer/stop.h): "error while creating the dir DIR";
// "error while unpacking the bundle [BUNDLE]" wrapping the stream's or an
// entry's error (nothing is kept), "the bundle holds no index.yaml" or the
// index's decoding error (nothing is kept), or the problems found against
// the index joined by "; " (the good files are kept). No temporary file
// remains in any case.
//
// The origin check (signing/trust_check.h) runs after the index check: with
// `keys`, any of its problems keeps nothing at all (a bad key stops before
// the bundle is read, abort); without, a signed bundle's member whose
// checksum differs from SHA256SUMS is refused as above and a line says that
// the signature was not checked.
plinthor::Status unpackBundle(const UnpackOptions& opts, std::ostream& out);

}  // namespace transfer
