#include "cmd/install_opts.h"
#include "cmd/not_implemented.h"
#include "cmd/root.h"

namespace cmd {

std::unique_ptr<cli::Command> newInstallNiCmd() {
  auto c = std::make_unique<cli::Command>("install-ni", "Deploy the nembrix installer into an existing cluster");
  auto opts = std::make_shared<installCmdOpts>();
  sharedInstallFlags(c->persistentFlags(), *opts);
  niInstallFlags(c->persistentFlags(), *opts);
  c->run = [opts](cli::Command&, const std::vector<std::string>&) {
    runDriver(notImplemented("install-ni"), kAbortInstall);
  };
  return c;
}

}  // namespace cmd
