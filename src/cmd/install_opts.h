// Flag records of the install-family commands (install, install-ni, upgrade,
// load-images) and their registration.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"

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

}  // namespace cmd
