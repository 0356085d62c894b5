// `image download`: pulls each image of the mapping file with docker (or a
// replacement such as podman), saves it as a tar file with a ".info" record
// of its names and SHA-256, writes the push and pull scripts and the index,
// and packs the bundle. A tar file and its ".info" file that both exist are
// not downloaded again, so an interrupted run resumes where it stopped; the
// index then carries the checksum that the ".info" file recorded.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "archive/tgz_writer.h"
#include "core/error.h"
#include "process/runner.h"
#include "transfer/bundle_copy.h"
#include "transfer/naming.h"

namespace transfer {

struct DownloadOptions {
  ImageFlags image;
  std::string workDir = "./nembrix-images";
  std::string copyDir;
  std::string moveDir;
  std::string dockerCmd = "docker";
  bool scriptOnly = false;
  bool listTar = false;
  bool skipRetag = false;
  bool skipGzip = false;
  bool diffOnly = false;
  archive::Compression compression = archive::Compression::Gzip;  // of the bundle
  BundleWriteOptions bundleWrite;  // parts for the media, free-space figures
  bool showProgress = false;  // redrawn progress lines for save, hash and bundle
};

// The whole command; returns the image map (file name to ImageMeta).
// Progress goes to `out`. Errors carry the stop codes of transfer/stop.h.
// Every file is written under a temporary name and renamed when complete.
plinthor::Result<std::map<std::string, ImageMeta>> downloadImages(process::Runner& runner,
                                                                  const DownloadOptions& opts, std::ostream& out);

}  // namespace transfer
