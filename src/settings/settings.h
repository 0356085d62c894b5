// Process settings, read once from the environment at start-up.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/error.h"

namespace settings {

struct NiConfigProps {
  std::string UiFsPath;
  std::string NiContextPath;
  std::string AppMode;
  std::string ManagerPlusClusterId;
};

struct Settings {
  std::string BaseDataDir;
  std::string ClustersDir;
  std::string CliClusterDir = ".";
  bool InCluster = false;
  std::string InstallNamespace;
  std::string InstallScope;
  std::string InstanceName;
  NiConfigProps CfgProps;
};

// Looks an environment variable up; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
std::optional<std::string> processEnv(const std::string& name);

// The settings as the given environment defines them (no side effects).
Settings loadSettings(const EnvLookup& env);

// The data directory chosen from TOP_DATA_PATH / HOME.
std::string dataDirPath(const EnvLookup& env);

// Creates the data directory (and parents, mode 0755) when it does not exist.
// Exists-as-something-else and status failures other than "missing" are
// silently accepted, as start-up must go on in those cases.
plinthor::Status ensureDataDir(const std::string& path);

// Start-up step: data directory, then the settings. On a creation failure
// writes the JSON fatal entry and exits with status 1.
void initFromEnvironment();

// The settings read at start-up.
const Settings& settings();

// True only when CLI_MODE is exactly "true", read at each call.
bool IsCliMode();

}  // namespace settings
