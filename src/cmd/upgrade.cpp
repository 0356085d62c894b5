/*
 * Runs an upgrade in two steps, loading the images and then upgrading the installer, and registers
 * the command that starts it. A loading error ends the run before the upgrade step begins, while a
 * requested skip goes straight to it.
 */
#include "cmd/install_opts.h"
#include "cmd/root.h"
#include "installer/image_loader.h"
#include "installer/upgrade.h"
#include "log/logger.h"

namespace cmd {

plinthor::Status RunUpgrade(process::Runner& runner, const std::string& baseDir, const installCmdOpts& opts) {
  if (opts.dryRun) logging::info("starting the installation in dry-run mode");
  logging::info("the base dir initialized to " + baseDir);
  // Resolved once, so both steps work from the same options.
  const installer::InstallerOpts instOpts = createInstallerOpts(opts);
  if (opts.skipImageLoad) {
    logging::info("skipping the image loading");
  } else if (auto st = installer::LoadImages(runner, instOpts, baseDir); !st) {
    return st;
  }
  return installer::UpgradeInstaller(runner, baseDir, instOpts);
}

std::unique_ptr<cli::Command> newUpgradeCmd() {
  auto c = std::make_unique<cli::Command>("upgrade", "Upgrade the nembrix services in an existing installation");
  // The helpers below bind flags to fields of this record, so it must outlive parsing; the hook's
  // captured pointer ensures that.
  auto opts = std::make_shared<installCmdOpts>();
  auto& f = c->persistentFlags();
  namespaceFlag(f, *opts);
  releaseNameFlag(f, *opts);
  dryRunFlag(f, *opts);
  versionFlag(f, *opts);
  helmFlags(f, *opts);
  skipImageLoadFlag(f, *opts);
  f.addBool("skip-workflow-exec", "", &opts->skipWorkflowExec, false, "Skip the execution of the upgrade workflow");
  c->run = [opts](cli::Command&, const std::vector<std::string>&) {
    runDriver(RunUpgrade(process::systemRunner(), getBaseDir(), *opts), kAbortInstall);
  };
  return c;
}

}  // namespace cmd
