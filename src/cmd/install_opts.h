// Flag records of the install-family commands (install, install-ni, upgrade,
// load-images) and their registration.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "core/error.h"
#include "hostinfo/facts.h"
#include "installer/options.h"
#include "process/runner.h"

namespace cmd {

// One record per command: a flag given to one command never shows in another's.
// Fields of flags a command does not register keep their empty values.
struct installCmdOpts {
  bool airgap = false;
  std::string kurlOpts;
  std::string kurlHash;
  bool skipKurl = false;
  bool skipImageLoad = false;
  bool skipNi = false;
  std::string version;
  std::vector<std::string> tfiArgs;
  std::vector<std::string> helmSet;
  std::vector<std::string> helmSetFile;
  std::vector<std::string> helmValuesFile;
  std::string dns;
  std::string email;
  std::string password;
  bool insecureNi = false;
  bool enableSecurityContext = false;
  std::string registryHost;
  std::string registryPrefix;
  std::string registryUser;
  std::string registryPassword;
  bool singleRepo = false;
  bool dryRun = false;
  std::string mountAllTo;
  std::string mountDataTo;
  std::string namespace_;
  bool skipWorkflowExec = false;
  bool multiNode = false;
  std::string releaseName;
  std::vector<std::string> keys;  // load-images --key
};

// "<>": the registry host/prefix flag was not given.
inline constexpr const char* kRegistryUnset = "<>";

void sharedInstallFlags(cli::FlagSet& flags, installCmdOpts& opts);
void niInstallFlags(cli::FlagSet& flags, installCmdOpts& opts);
// The single flags that upgrade and load-images pick from the sets above.
void namespaceFlag(cli::FlagSet& flags, installCmdOpts& opts);
void releaseNameFlag(cli::FlagSet& flags, installCmdOpts& opts);
void dryRunFlag(cli::FlagSet& flags, installCmdOpts& opts);
void versionFlag(cli::FlagSet& flags, installCmdOpts& opts);
void helmFlags(cli::FlagSet& flags, installCmdOpts& opts);  // --ni-set, --ni-set-file, --ni-values
void skipImageLoadFlag(cli::FlagSet& flags, installCmdOpts& opts);

// The resolved options of a run (the "already set" flags false, the
// registry options empty).
installer::InstallerOpts createInstallerOpts(const installCmdOpts& opts);
// The registry flags as given ("<>" where a flag was not given).
installer::RegistryOpts createRegistryOpts(const installCmdOpts& opts);
// "<>" host: Docker Hub's registry host when air-gapped, else the vendor's
// public image registry host; "<>" prefix: empty. Given values, the empty
// text included, stay.
installer::RegistryOpts ProcessRegistryOpts(const installer::InstallerOpts& instOpts, installer::RegistryOpts rOpts);
// Every --ni-values entry must name an existing regular file; fails with
// "The helm values file [ENTRY] is not found" for the first that does not.
plinthor::Status preInstallNiValidate(const installCmdOpts& opts);

// The drivers of install-ni, install, upgrade and load-images; every engine
// step runs its children through runner and takes its bundle files from
// baseDir. Each returns the first step error unchanged; skips are info
// entries. install reads the machine through facts for its pre-flight checks.
plinthor::Status RunNiInstall(process::Runner& runner, const std::string& baseDir, const installCmdOpts& opts);
plinthor::Status RunInstall(process::Runner& runner, const hostinfo::HostFacts& facts, const std::string& baseDir,
                            const installCmdOpts& opts);
plinthor::Status RunUpgrade(process::Runner& runner, const std::string& baseDir, const installCmdOpts& opts);
plinthor::Status RunLoadImages(process::Runner& runner, const std::string& baseDir, const installCmdOpts& opts);

}  // namespace cmd
