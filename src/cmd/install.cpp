/*
 * Runs the full single-command installation and defines the command that starts it. RunInstall
 * goes from configuration and validation through preflight checks, registry resolution and
 * installer preparation to mounts, the kurl cluster, image loading and finally the helm
 * deployment. Each step returns its error at once, so later steps do not run after a failure, and
 * nothing done by earlier ones is undone here. The skip flags leave out single steps without
 * changing the order of the rest.
 */
#include "cmd/install_opts.h"
#include "cmd/root.h"
#include "hostinfo/facts.h"
#include "installer/bind_mounts.h"
#include "installer/deploy.h"
#include "installer/host_config.h"
#include "installer/identity.h"
#include "installer/image_loader.h"
#include "installer/kurl.h"
#include "installer/preflight.h"
#include "log/logger.h"

namespace cmd {

plinthor::Status RunInstall(process::Runner& runner, const hostinfo::HostFacts& facts, const std::string& baseDir,
                            const installCmdOpts& opts) {
  if (opts.dryRun) logging::info("starting the installation in dry-run mode");
  logging::info("the base dir initialized to " + baseDir);
  auto config = installer::LoadConfig(baseDir);
  if (!config) return plinthor::fail(config.error());
  const bool airgap = opts.airgap;
  // Runs even with skip-ni, so a missing values file stops the installation early in that case
  // too.
  if (auto st = preInstallNiValidate(opts); !st) return st;
  installer::InstallerOpts instOpts = createInstallerOpts(opts);
  // Host and prefix may still hold the kRegistryUnset marker here; ProcessRegistryOpts replaces it
  // further down.
  const installer::RegistryOpts regOpts = createRegistryOpts(opts);
  installer::MountOpts mountOpts;
  mountOpts.MountAllTo = opts.mountAllTo;
  mountOpts.MountDataTo = opts.mountDataTo;
  // The mount step is given mountOpts and not instOpts, so dry-run has to be copied into it
  // separately.
  mountOpts.DryRun = opts.dryRun;
  // The checks see the options before the registry step (no registry yet).
  if (auto st = installer::RunPreFlights(runner, facts, baseDir, *config, instOpts, mountOpts); !st) return st;
  instOpts.Registry = ProcessRegistryOpts(instOpts, regOpts);

  installer::InstallerParams params;
  if (!opts.skipNi) {
    // Prepared before the mounts and the cluster, so an error in the installer's parameters
    // returns before either is started.
    auto p = installer::InitInstaller(runner, baseDir, instOpts);
    if (!p) return plinthor::fail(p.error());
    params = std::move(*p);
  }
  // Must precede kurl: a bind mount hides what is already under its target, so data the cluster
  // wrote there first would drop out of view.
  if (auto st = installer::ProcessMounts(runner, mountOpts, *config); !st) return st;
  if (opts.skipKurl) {
    logging::info("skipping the kurl cluster installation");
  } else if (auto st = installer::InstallKurl(runner, instOpts, opts.kurlHash, opts.kurlOpts, baseDir); !st) {
    return st;
  }
  // Images are loaded only when airgap is on, skip-image-load is off and multi-node is off. The
  // branches below just pick the log line, and their order matters: with airgap, multi-node and
  // skip-image-load all set, the multi-node message is printed, not the last one.
  if (airgap && !opts.skipImageLoad && !instOpts.MultiNode) {
    if (auto st = installer::LoadImages(runner, instOpts, baseDir); !st) return st;
  } else if (!airgap) {
    logging::info("skipping the image loading since the cluster is not airgapped");
  } else if (instOpts.MultiNode) {
    logging::info("image load is not yet supported for multi node installations");
  } else {
    logging::info("skipping the image loading");
  }
  // With skip-ni, params was left default-constructed above, so this return must stay ahead of
  // DeployInstaller.
  if (opts.skipNi) {
    logging::info("skipping nembrix installer helm install");
    return plinthor::ok();
  }
  return installer::DeployInstaller(runner, baseDir, params);
}

std::unique_ptr<cli::Command> newInstallCmd() {
  auto c = std::make_unique<cli::Command>("install",
                                          "Installs Nembrix Platform and the dependencies in a single node VM");
  auto opts = std::make_shared<installCmdOpts>();
  auto& f = c->persistentFlags();
  sharedInstallFlags(f, *opts);
  niInstallFlags(f, *opts);
  f.addString("kurl-options", "s", &opts->kurlOpts, "",
              "The comma seperated key [value] pairs send to the kurl as -s option");
  f.addBool("skip-kurl", "", &opts->skipKurl, false, "Skip the cluster install with kurl");
  f.addString("kurl-hash", "", &opts->kurlHash, PLINTHOR_KURL_HASH, "The hash of the kurl spec");
  // Registered here and not in sharedInstallFlags, since install-ni uses that set as well and has
  // no image loading step.
  skipImageLoadFlag(f, *opts);
  f.addBool("skip-ni", "", &opts->skipNi, false, "Skip the nembrix installer helm install");
  f.addString("mount-to", "", &opts->mountAllTo, "",
              "Mount all the /var/** directories to a different data directory.\n"
              "This is required in cases where the /var directory size is fixed and cannot be expanded. \n"
              "eg. [ --mount-to=/data ]. The paths will be mounted as [mount --bind /var/lib/kubelet "
              "/data/var/lib/kubelet]\n");
  f.addString("mount-data-to", "", &opts->mountDataTo, "",
              "Mount only the data directories i.e used by databases.\n"
              "This is required in cases where the /var directory has at least 100GB, but not enough for "
              "databases. \n"
              "eg. [ --mount-data-to=/data ]. The paths will be mounted as [mount --bind /var/data "
              "/data/var/data]\n");
  c->run = [opts](cli::Command&, const std::vector<std::string>&) {
    // The base directory and host facts are fetched when the command runs, not when the command
    // tree is built.
    runDriver(RunInstall(process::systemRunner(), hostinfo::systemFacts(), getBaseDir(), *opts), kAbortInstall);
  };
  return c;
}

}  // namespace cmd
