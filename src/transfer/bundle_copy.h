// What leaves the work directory: the gzip'd tar bundle of chosen files, and
// the image tar files with their ".info" files copied or moved elsewhere.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "archive/tgz_writer.h"
#include "core/error.h"
#include "fs/free_space.h"
#include "transfer/naming.h"

namespace transfer {

// True when dest is a file and both files can be queried and have the same
// size (contents are not compared).
bool sizeMatches(const std::string& src, const std::string& dest);

// Copies (copy true) or renames every image's tar and ".info" file from
// srcDir to destDir, skipping a pair whose tar file already has the same
// size there, then writes indexYml as destDir/"index.yaml". Errors carry the
// stop codes of transfer/stop.h: a missing tar file aborts with "File PATH
// not found", a failed copy or rename aborts with its error, an index that
// cannot be written is fatal.
plinthor::Status copyImages(const std::string& srcDir, const std::string& destDir,
                            const std::map<std::string, ImageMeta>& imgMap, const std::string& indexYml, bool copy,
                            std::ostream& out);

// The bundle's file name: "images.tgz" for gzip, "images.tar.zst" for zstd.
std::string bundleFileName(archive::Compression compression);
// The compression named "gzip" or "zstd"; anything else fails with
// `unknown compression "NAME": use gzip or zstd`.
plinthor::Result<archive::Compression> parseCompression(const std::string& name);

// How the bundle reaches the disk.
struct BundleWriteOptions {
  // Split into parts of this many bytes (archive/part_writer.h); 0: one file.
  std::uint64_t splitSize = 0;
  // The free-space figures checked before each file or part; null: the real
  // file systems (fs::systemSpace).
  const fs::SpaceQuery* space = nullptr;
};

// Writes the bundle of `files` (flat, in list order) to workDir joined with
// bundleFileName(compression): removes an old bundle, its parts, its sums
// file and their temporary files (the names followed by ".tmp"), writes the
// temporary file and renames it only when the archive is complete and on
// disk. With a split size, writes the parts and the sums file instead
// (archive/part_writer.h). Before the file, and before each part, the work
// directory must have room for what is about to be written, as far as it
// can be known (BundleEstimate): for gzip the tar's size (image layers are
// already compressed), for zstd the bytes on their way; a full part at
// most. Prints the progress lines, which name that file, to `out`; with
// `showProgress` a progress line too. Errors are fatal (transfer/stop.h),
// "not enough space at DIR: N needed, M free" among them.
plinthor::Status writeBundle(const std::string& workDir, const std::vector<std::string>& files, std::ostream& out,
                             bool showProgress, archive::Compression compression = archive::Compression::Gzip,
                             const BundleWriteOptions& write = {});

// Permission bits of a new file created with `requested` under the process's
// file-creation mask.
unsigned underUmask(unsigned requested);

}  // namespace transfer
