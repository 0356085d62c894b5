/*
 * Builds the `load-images` command and its driver. The run hook supplies the system process runner
 * and the base directory, and runDriver turns a failed status into the fatal exit; RunLoadImages
 * itself only logs and delegates, so it can be called with another runner or directory.
 */
#include "cmd/install_opts.h"
#include "cmd/root.h"
#include "installer/image_loader.h"
#include "log/logger.h"

namespace cmd {

plinthor::Status RunLoadImages(process::Runner& runner, const std::string& baseDir, const installCmdOpts& opts) {
  if (opts.dryRun) logging::info("starting in dry-run mode");
  logging::info("the base dir initialized to " + baseDir);
  // newLoadImagesCmd registers only --dry-run and --key, so on that path just DryRun and
  // TrustedKeys can carry user input.
  return installer::LoadImages(runner, createInstallerOpts(opts), baseDir);
}

std::unique_ptr<cli::Command> newLoadImagesCmd() {
  auto c = std::make_unique<cli::Command>(
      "load-images", "Load images locally into container",
      "Load images locally into containerd. It uses the containerd cli to load the images. \nContainerd must be "
      "installed locally");
  auto opts = std::make_shared<installCmdOpts>();
  dryRunFlag(c->persistentFlags(), *opts);
  c->flags().addStringArray("key", "", &opts->keys,
                            "A PEM public key that must have signed images/SHA256SUMS (repeatable: any one may match)");
  c->run = [opts](cli::Command&, const std::vector<std::string>&) {
    runDriver(RunLoadImages(process::systemRunner(), getBaseDir(), *opts), kAbortInstall);
  };
  return c;
}

}  // namespace cmd
