#include "installer/helm_args.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/sha256.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "fs/files.h"
#include "process/runner.h"
#include "templates/registry.h"

namespace installer {

const char* publicRegistryHost() { return PLINTHOR_PUBLIC_REGISTRY_HOST; }
const char* dockerHubRegistryHost() { return PLINTHOR_DOCKERHUB_REGISTRY_HOST; }

plinthor::Result<std::string> getNembrixHelmPkg(const std::string& baseDir) {
  const std::string dir = valuesDir(baseDir);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    return plinthor::fail("error while listing the nembrix directory " + dir,
                          plinthor::Error(plinthor::pathError("open", dir, errno)));
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (!plinthor::startsWith(name, "nembrix-installer-") || !plinthor::endsWith(name, ".tgz")) continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return path;
  }
  return plinthor::fail("cannot locate the nembrix installer helm package in " + dir);
}

namespace {

void addSet(std::vector<std::string>& args, const std::string& entry) {
  args.emplace_back("--set");
  args.push_back(entry);
}

std::string escapeDots(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '.') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

plinthor::Result<std::vector<std::string>> buildNiHelmArgs(const std::string& baseDir, const InstallerOpts& opts,
                                                           const NiHelmValues& values) {
  const std::string resolved = getResolvedValuesPath(baseDir);
  if (!fs::IsFile(resolved)) return plinthor::fail("cannot find the file " + resolved);
  auto chart = getNembrixHelmPkg(baseDir);
  if (!chart) return plinthor::fail(chart.error());

  std::vector<std::string> args;
  if (opts.DryRun) {
    args = {"template"};
  } else {
    args = {"upgrade", "--install"};
  }
  args.insert(args.end(), {opts.ReleaseName, *chart, "--namespace", opts.Namespace, "--create-namespace", "-f", resolved});
  for (const auto& f : opts.HelmValues) args.insert(args.end(), {"-f", f});
  for (const auto& s : opts.HelmSet) addSet(args, s);
  for (const auto& s : opts.HelmSetFile) args.insert(args.end(), {"--set-file", s});
  for (const auto& t : opts.Tfi) addSet(args, "cluster.tfi." + t);
  if (!opts.DnsAlreadySet) addSet(args, "cluster.tfi.dns=" + opts.Dns);
  if (!opts.EmailAlreadySet) addSet(args, "cluster.tfi.userEmail=" + opts.Email);
  if (!opts.PwdAlreadySet) addSet(args, "cluster.tfi.userPassword=" + opts.Password);
  const RegistryOpts& reg = opts.Registry;
  if (!reg.User.empty() && !reg.Password.empty()) {
    addSet(args, "cluster.imageRegistryUsername=" + reg.User);
    addSet(args, "cluster.imageRegistryPassword=" + reg.Password);
  }
  if (reg.MonoRepo) addSet(args, std::string("cluster.tfi.") + templates::DockerRegistryMonoRepoModeKey + "=true");
  const bool userGivenUsers = std::any_of(opts.HelmSet.begin(), opts.HelmSet.end(),
                                          [](const std::string& s) { return plinthor::startsWith(s, "niUsers."); });
  if (!opts.InsecureNi && values.NiUsers.empty() && !userGivenUsers) {
    addSet(args, "niUsers." + escapeDots(opts.Email) + "=" + plinthor::sha256Hex(opts.Password));
  }
  if (!opts.Version.empty()) addSet(args, "cluster.version=" + opts.Version);
  if (!opts.Airgap && reg.Host.empty() && reg.Prefix.empty()) {
    addSet(args, std::string("cluster.imageRegistryHost=") + publicRegistryHost());
    addSet(args, "cluster.imageRegistryPathPrefix=nembrix");
    addSet(args, "cluster.airGapEnabled=false");
  }
  return args;
}

std::vector<std::string> maskHelmArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out = process::Obfuscate(args);
  for (auto& a : out) {
    if (!plinthor::startsWith(a, "niUsers.")) continue;
    const auto eq = a.find('=');
    if (eq != std::string::npos) a = a.substr(0, eq + 1) + "*******";
  }
  return out;
}

}  // namespace installer
