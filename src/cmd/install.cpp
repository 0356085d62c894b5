#include "cmd/install_opts.h"
#include "cmd/not_implemented.h"
#include "cmd/root.h"

namespace cmd {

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
    runDriver(notImplemented("install"), kAbortInstall);
  };
  return c;
}

}  // namespace cmd
