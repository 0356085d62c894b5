/*
 * Builds the parent command for the image operations and attaches its subcommands. The persistent
 * flags write into one options object, and check, download and generate receive that same object,
 * so a value parsed on the parent reaches whichever of them runs.
 */
#include "cmd/image.h"

#include "cmd/install_opts.h"
#include "cmd/root.h"
#include "templates/registry.h"

namespace cmd {

std::unique_ptr<cli::Command> newImageCmd() {
  auto c = std::make_unique<cli::Command>("image", "Base command for docker image operations");
  // Shared ownership is needed because the flags keep raw pointers into this object and the
  // subcommand handlers read it after this function has returned.
  auto opts = std::make_shared<imgCmdOpts>();
  auto& f = c->persistentFlags();
  f.addString("mapping-file", "f", &opts->file, "image-mapping.yaml", "The name of the file");
  f.addString("dest-host", "", &opts->destHost, "",
              "The host name of the destination docker repository, eg. proxy.example.local:5000");
  f.addString("dest-prefix", "", &opts->destPrefix, "",
              "The path prefix for the destination docker repository `your-org/your-id`");
  f.addBool(templates::DockerRegistryMonoRepoModeOpt, "", &opts->singleRepo, false,
            "If all the images are uploaded to a single repo within the docker registry");
  c->addCommand(newCheckCmd(opts));
  c->addCommand(newDownloadCmd(opts));
  c->addCommand(newGenerateCmd(opts));
  // Unpack and verify get no shared options: their input is a positional argument.
  c->addCommand(newUnpackCmd());
  c->addCommand(newVerifyCmd());
  return c;
}

}  // namespace cmd
