#include "cmd/image.h"
#include "cmd/image_report.h"
#include "process/runner.h"
#include "transfer/bundle_copy.h"
#include "transfer/download.h"
#include "transfer/progress.h"
#include "transfer/split_size.h"
#include "transfer/stop.h"

namespace cmd {

std::unique_ptr<cli::Command> newDownloadCmd(std::shared_ptr<imgCmdOpts> img) {
  auto c = std::make_unique<cli::Command>("download",
                                          "Downloads the docker images into a tarball along with a script to push it");
  auto opts = std::make_shared<downloadCmdOpts>();
  auto& f = c->flags();
  f.addString("work-dir", "d", &opts->workDir, "./nembrix-images", "Working directory directory");
  f.addString("docker-cmd", "", &opts->dockerAlt, "docker", "Override the docker command eg. podman");
  f.addBool("script-only", "", &opts->scriptOnly, false, "Generate scripts Only");
  f.addBool("list-tar", "", &opts->listTar, false, "list the image tar files");
  f.addBool("skip-retag", "", &opts->skipRetag, false, "Skip Re Tagging the images");
  f.addBool("skip-gzip", "", &opts->skipGzip, false, "Skip creating a Gzip Image Bundle");
  f.addBool("diff-only", "", &opts->diffOnly, false,
            "Download the diff only, make sure that the `check` is executed first");
  f.addString("copy-to", "", &opts->copyDir, "", "If set the images will be copied to this directory");
  f.addString("move-to", "", &opts->moveDir, "", "If set the images will be moved to this directory");
  f.addString("compression", "", &opts->compression, "gzip",
              "Bundle compression: gzip (images.tgz) or zstd (images.tar.zst)")
      .completions = {"gzip", "zstd"};
  f.addString("split-size", "", &opts->splitSize, "",
              "Write the bundle as parts of this size for the media: bytes, K/M/G (1024), KB/MB/GB (1000) or fat32");
  c->run = [img, opts](cli::Command& self, const std::vector<std::string>&) {
    // A wrong value stops the command before anything is downloaded.
    auto compression = transfer::parseCompression(opts->compression);
    if (!compression) reportImageStop(transfer::abortError(compression.error()));
    transfer::DownloadOptions o;
    if (const cli::Flag* split = self.flags().find("split-size"); split != nullptr && split->changed) {
      auto size = transfer::parseSplitSize(opts->splitSize);
      if (!size) reportImageStop(transfer::abortError(size.error()));
      o.bundleWrite.splitSize = *size;
    }
    o.compression = *compression;
    o.image = imageFlags(*img);
    o.workDir = opts->workDir;
    o.copyDir = opts->copyDir;
    o.moveDir = opts->moveDir;
    o.dockerCmd = opts->dockerAlt;
    o.scriptOnly = opts->scriptOnly;
    o.listTar = opts->listTar;
    o.skipRetag = opts->skipRetag;
    o.skipGzip = opts->skipGzip;
    o.diffOnly = opts->diffOnly;
    o.showProgress = transfer::stdoutIsTerminal();
    auto result = transfer::downloadImages(process::systemRunner(), o, plinthor::stdoutStream());
    plinthor::stdoutStream().flush();
    if (!result) reportImageStop(result.error());
  };
  return c;
}

}  // namespace cmd
