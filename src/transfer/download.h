// `image download`: pulls each image of the mapping file with docker (or a
// replacement such as podman), saves it as a tar file with a ".info" record
// of its names and SHA-256, writes the push and pull scripts and the index,
// and packs the bundle. A tar file and its ".info" file that both exist are
// not downloaded again, so an interrupted run resumes where it stopped; the
// index then carries the checksum that the ".info" file recorded.
//
// Images are fetched several at a time (RunSettings::jobs) through the job
// pool: what each prints, its children's output included, reaches `out` in
// mapping order, so the text reads as a run of one image after another. A
// failed pull, tag, save or copy is tried again as RetryPolicy says; each
// try of a save or copy starts from an empty temporary file, and only a
// complete tar takes its final name.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "archive/tgz_writer.h"
#include "core/error.h"
#include "process/runner.h"
#include "transfer/bundle_copy.h"
#include "transfer/naming.h"
#include "transfer/retry.h"

namespace transfer {

// How the tar of an image is made: pulled, tagged and saved by the docker
// command, or copied from the registry by skopeo without any local store.
enum class Via { Docker, Skopeo };

// "docker" or "skopeo"; otherwise "unknown --via \"X\": use docker or skopeo".
plinthor::Result<Via> parseVia(const std::string& name);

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
  bool showProgress = false;  // a redrawn progress line for the bundle
  Via via = Via::Docker;
  RunSettings run;  // images at once, retries, live lines per image in flight
  // Where a child's standard error goes when one image runs at a time (the
  // tool's own standard error); null, or several at a time: into `out`.
  std::ostream* childErr = nullptr;
  // A PEM private key: SHA256SUMS of the bundle's members and its signature
  // SHA256SUMS.sig are written beside index.yaml and packed after it. Not
  // with scriptOnly, which hashes no tar.
  std::string signKey;
  std::string signKeyPassFile;  // the key's passphrase, else PLINTHOR_SIGN_KEY_PASS
};

// The whole command; returns the image map (file name to ImageMeta).
// Progress goes to `out`. Errors carry the stop codes of transfer/stop.h.
// Every file is written under a temporary name and renamed when complete.
// Without signKey, a SHA256SUMS and SHA256SUMS.sig of an earlier signed run
// are removed once the index is rewritten. A signing key that cannot be read
// stops the run before anything is downloaded.
plinthor::Result<std::map<std::string, ImageMeta>> downloadImages(process::Runner& runner,
                                                                  const DownloadOptions& opts, std::ostream& out);

}  // namespace transfer
