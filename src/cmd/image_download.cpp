/*
 * Builds the download command, which maps its flags to transfer::DownloadOptions and runs
 * transfer::downloadImages. Flag values land in structs shared with the run hook, which reads them
 * only when the command is run. The hook first parses the values that have a fixed form, then
 * copies the rest, sets up signal handling and starts the download. Errors along the way end in
 * reportImageStop.
 */
#include <iostream>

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
  auto jobs = std::make_shared<jobCmdOpts>();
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
  // The completions list only feeds shell completion; parseCompression in the hook decides what is
  // accepted.
  f.addString("compression", "", &opts->compression, "gzip",
              "Bundle compression: gzip (images.tgz) or zstd (images.tar.zst)")
      .completions = {"gzip", "zstd"};
  f.addString("sign-key", "", &opts->signKey, "",
              "Sign the bundle with this PEM private key (writes SHA256SUMS and SHA256SUMS.sig into it)");
  f.addString("sign-key-pass-file", "", &opts->signKeyPassFile, "",
              "A file whose first line is the signing key's passphrase (else PLINTHOR_SIGN_KEY_PASS)");
  f.addString("via", "", &opts->via, "docker",
              "How each image becomes a tar: docker (the --docker-cmd pull, tag and save) or skopeo (copied from the "
              "registry, no daemon or local image store)")
      .completions = {"docker", "skopeo"};
  addJobFlags(f, *jobs);
  f.addString("split-size", "", &opts->splitSize, "",
              "Write the bundle as parts of this size for the media: bytes, K/M/G (1024), KB/MB/GB (1000) or fat32");
  // The flags hold raw pointers into these structs, so the hook's copies of the shared pointers
  // are what keeps the targets alive after this function returns.
  c->run = [img, opts, jobs](cli::Command& self, const std::vector<std::string>&) {
    // A wrong value stops the command before anything is downloaded.
    auto compression = transfer::parseCompression(opts->compression);
    // The result is dereferenced further down, so this relies on reportImageStop not returning;
    // the same holds for via and size.
    if (!compression) reportImageStop(transfer::abortError(compression.error()));
    auto via = transfer::parseVia(opts->via);
    if (!via) reportImageStop(transfer::abortError(via.error()));
    transfer::DownloadOptions o;
    o.via = *via;
    // Stops on a bad --jobs or --retries, but after compression and via, so with several wrong
    // values the first in this order is the one reported.
    o.run = runSettings(*jobs);
    o.childErr = &std::cerr;
    // The changed mark tells a given flag from its empty default, so an explicitly empty
    // --split-size= is parsed as well. Without the flag, splitSize keeps the default of
    // DownloadOptions.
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
    o.signKey = opts->signKey;
    o.signKeyPassFile = opts->signKeyPassFile;
    // The same test that runSettings uses for live lines, so both settings agree about the
    // terminal.
    o.showProgress = transfer::canRedraw();
    // A fatal signal stops the children before their temporary files go.
    if (auto st = process::StopChildrenOnSignal(); !st) reportImageStop(transfer::abortError(st.error()));
    // The signal handling above has to be in place before this call starts its first child.
    auto result = transfer::downloadImages(process::systemRunner(), o, plinthor::stdoutStream());
    // Flushed ahead of the error report, so that what the run printed comes out first.
    plinthor::stdoutStream().flush();
    if (!result) reportImageStop(result.error());
  };
  return c;
}

}  // namespace cmd
