/*
 * Deploys only the nembrix installer into a cluster that already exists. RunNiInstall validates
 * the values files, resolves the registry, prepares the parameters and deploys, returning at the
 * first error. Unlike RunInstall it does no preflight checks, mounts, kurl install or image
 * loading.
 */
#include "cmd/install_opts.h"
#include "cmd/root.h"
#include "installer/deploy.h"
#include "installer/identity.h"
#include "log/logger.h"

namespace cmd {

plinthor::Status RunNiInstall(process::Runner& runner, const std::string& baseDir, const installCmdOpts& opts) {
  if (opts.dryRun) logging::info("starting the installation in dry-run mode");
  logging::info("the base dir initialized to " + baseDir);
  if (auto st = preInstallNiValidate(opts); !st) return st;
  installer::InstallerOpts instOpts = createInstallerOpts(opts);
  // Registry must be filled in before InitInstaller, which receives instOpts with it.
  // ProcessRegistryOpts reads Airgap from instOpts, so createInstallerOpts has to come first.
  instOpts.Registry = ProcessRegistryOpts(instOpts, createRegistryOpts(opts));
  auto params = installer::InitInstaller(runner, baseDir, instOpts);
  if (!params) return plinthor::fail(params.error());
  return installer::DeployInstaller(runner, baseDir, *params);
}

std::unique_ptr<cli::Command> newInstallNiCmd() {
  auto c = std::make_unique<cli::Command>("install-ni", "Deploy the nembrix installer into an existing cluster");
  auto opts = std::make_shared<installCmdOpts>();
  // Both flag sets bind to the same object, which the handler keeps alive through its shared
  // pointer.
  sharedInstallFlags(c->persistentFlags(), *opts);
  niInstallFlags(c->persistentFlags(), *opts);
  c->run = [opts](cli::Command&, const std::vector<std::string>&) {
    runDriver(RunNiInstall(process::systemRunner(), getBaseDir(), *opts), kAbortInstall);
  };
  return c;
}

}  // namespace cmd
