/*
 * Builds the process settings from environment variables. initFromEnvironment finds the data
 * directory, creates it if missing and then fills gSettings, which settings() hands out by
 * reference; before that, readers see a default-constructed Settings. loadSettings takes its
 * variables through an EnvLookup, so it can run on another source, while IsCliMode asks the
 * process environment on each call.
 */
#include "settings/settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "core/syserr.h"
#include "fs/files.h"
#include "fs/path.h"
#include "log/logger.h"

namespace settings {

namespace {

Settings gSettings;

// A variable that is set but empty counts as unset and gives def.
std::string orDefault(const EnvLookup& env, const std::string& name, const std::string& def) {
  auto v = env(name);
  return (v && !v->empty()) ? *v : def;
}

}  // namespace

std::optional<std::string> processEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::string dataDirPath(const EnvLookup& env) {
  auto top = env("TOP_DATA_PATH");
  if (top && !top->empty()) return *top;
  // An unset HOME is passed on as an empty first element, not reported as an error.
  return fs::Join({env("HOME").value_or(""), ".nembrix-installer/"});
}

plinthor::Status ensureDataDir(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return plinthor::ok();
  // Only a missing path is created; after another stat failure the function returns ok without
  // touching the path.
  if (errno != ENOENT) return plinthor::ok();
  return fs::MkdirAll(path, fs::DIR_PERM);
}

Settings loadSettings(const EnvLookup& env) {
  Settings s;
  s.BaseDataDir = dataDirPath(env);
  s.ClustersDir = env("TOP_BASE_DIR").value_or("");
  // Only the exact text true counts; TRUE or 1 gives false.
  s.InCluster = env("NI_IN_CLUSTER").value_or("") == "true";
  s.InstallNamespace = orDefault(env, "NI_NAMESPACE", "nembrix");
  s.InstallScope = orDefault(env, "NI_INSTALL_SCOPE", "cluster");
  s.InstanceName = orDefault(env, "NI_INSTANCE_NAME", "nembrix-installer");
  s.CfgProps.UiFsPath = orDefault(env, "NI_UI_FS_PATH", "/app/ui/");
  s.CfgProps.NiContextPath = orDefault(env, "NI_CONTEXT_PATH", "/ni");
  s.CfgProps.AppMode = orDefault(env, "NI_APP_MODE", "installer");
  return s;
}

void initFromEnvironment() {
  const std::string dir = dataDirPath(processEnv);
  if (auto st = ensureDataDir(dir); !st) {
    logging::fatal("Failed to create the data dir " + dir + ". The error is " + st.error().message());
  }
  // loadSettings works out the data path again from the same lookup, so BaseDataDir matches the
  // directory handled above.
  gSettings = loadSettings(processEnv);
}

const Settings& settings() { return gSettings; }

bool IsCliMode() {
  const char* v = std::getenv("CLI_MODE");
  return v != nullptr && std::string(v) == "true";
}

}  // namespace settings
