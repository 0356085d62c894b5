#include "cmd/image.h"
#include "cmd/not_implemented.h"
#include "log/plain.h"

namespace cmd {

std::unique_ptr<cli::Command> newCheckCmd(std::shared_ptr<imgCmdOpts> img) {
  auto c = std::make_unique<cli::Command>("check", "Checks the manifests and save it");
  auto opts = std::make_shared<checkCmdOpts>();
  auto& f = c->flags();
  f.addBool("source", "s", &opts->source, false, "Checks the source");
  f.addBool("destination", "d", &opts->dest, false, "Checks the destination");
  f.addString("digest-cache-file", "c", &opts->digestCache, "digest-cache.yaml",
              "The index file to store the digests");
  c->run = [img, opts](cli::Command&, const std::vector<std::string>&) {
    logging::plainFatal("", notImplemented("image check").error());
  };
  return c;
}

}  // namespace cmd
