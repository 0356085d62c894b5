#include "cmd/install_opts.h"
#include "cmd/not_implemented.h"
#include "cmd/root.h"

namespace cmd {

std::unique_ptr<cli::Command> newLoadImagesCmd() {
  auto c = std::make_unique<cli::Command>(
      "load-images", "Load images locally into container",
      "Load images locally into containerd. It uses the containerd cli to load the images. \nContainerd must be "
      "installed locally");
  auto opts = std::make_shared<installCmdOpts>();
  dryRunFlag(c->persistentFlags(), *opts);
  c->run = [opts](cli::Command&, const std::vector<std::string>&) {
    runDriver(notImplemented("load-images"), kAbortInstall);
  };
  return c;
}

}  // namespace cmd
