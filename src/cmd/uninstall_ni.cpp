/*
 * Defines the uninstall command and its driver. The flags fill an option record held jointly with
 * the run hook; when the hook fires, the driver finds the base directory, copies the record into
 * the installer's options and returns the uninstall status. The hook reports a failure with the
 * uninstall abort text.
 */
#include "cmd/root.h"
#include "installer/uninstall.h"
#include "log/logger.h"
#include "process/runner.h"

namespace cmd {

namespace {
struct uninstallCmdOpts {
  bool dryRun = false;
  bool volumes = false;
  bool all = false;
  // Both names start empty here; their defaults are given where the flags are registered.
  std::string namespace_;
  std::string releaseName;
};

plinthor::Status RunNiUninstall(const uninstallCmdOpts& o) {
  if (o.dryRun) logging::info("starting the uninstallation in dry-run mode");
  const std::string dir = getBaseDir();
  logging::info("the base dir initialized to " + dir);
  // The options go by position, three bools and then two strings, so swapping two fields of the
  // same type would still compile but change what gets uninstalled. Dry-run travels with them, as
  // the system runner is passed in either mode.
  return installer::Uninstall(process::systemRunner(), dir, installer::UninstallNiOpts{o.dryRun, o.volumes, o.all, o.namespace_, o.releaseName});
}
}  // namespace

std::unique_ptr<cli::Command> newUninstallNiCmd() {
  auto c = std::make_unique<cli::Command>(
      "uninstall-ni", "Uninstall the nembrix-installer and the related workloads and volumes from the kubernetes cluster");
  auto opts = std::make_shared<uninstallCmdOpts>();
  auto& f = c->persistentFlags();
  f.addBool("dry-run", "", &opts->dryRun, false, "Execute in dry run mode");
  f.addBool("volumes", "", &opts->volumes, false,
            "Delete all the persistent volume claims also. \nIf not set, only the workloads will be deleted and the "
            "existing data (volumes) in the disk will be conserved");
  f.addBool("all", "", &opts->all, false,
            "Uninstall all the workloads from the namespaces nembrix and monitoring. \nIf the flag --volumes is set, "
            "then it will delete all the volume claims from these namespaces");
  f.addString("namespace", "n", &opts->namespace_, "nembrix", "The namespace to install the platform, defaults to nembrix");
  f.addString("release-name", "", &opts->releaseName, "nembrix-installer", "The release name for the nembrix-installer");
  c->run = [opts](cli::Command&, const std::vector<std::string>&) { runDriver(RunNiUninstall(*opts), kAbortUninstall); };
  return c;
}

}  // namespace cmd
