#include "cmd/install_opts.h"
#include "cmd/not_implemented.h"
#include "cmd/root.h"

namespace cmd {

std::unique_ptr<cli::Command> newUpgradeCmd() {
  auto c = std::make_unique<cli::Command>("upgrade", "Upgrade the nembrix services in an existing installation");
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
    runDriver(notImplemented("upgrade"), kAbortInstall);
  };
  return c;
}

}  // namespace cmd
