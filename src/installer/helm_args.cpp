/*
 * Finds the chart package and turns the settled options into helm's argument list. buildNiHelmArgs
 * checks its input files first, then adds entries in an order that decides which one wins, because
 * helm lets a later entry of the same kind override an earlier one. Values that must stay literal
 * or hidden are written to files in the caller's private directory, and just their paths become
 * arguments. maskHelmArgs makes the copy of the list that may be logged.
 */
#include "installer/helm_args.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/sha256.h"
#include "core/strings.h"
#include "fs/files.h"
#include "process/runner.h"
#include "templates/registry.h"

namespace installer {

const char* publicRegistryHost() { return PLINTHOR_PUBLIC_REGISTRY_HOST; }
const char* dockerHubRegistryHost() { return PLINTHOR_DOCKERHUB_REGISTRY_HOST; }

plinthor::Result<std::string> getNembrixHelmPkg(const std::string& baseDir) {
  const std::string dir = valuesDir(baseDir);
  auto names = fs::ReadDirNames(dir);
  if (!names) return plinthor::fail("error while listing the nembrix directory " + dir, names.error());
  for (const auto& name : *names) {
    if (!plinthor::startsWith(name, "nembrix-installer-") || !plinthor::endsWith(name, ".tgz")) continue;
    const std::string path = dir + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a matching name is accepted even if it
    // points to a directory. When lstat itself fails the name is still returned, and helm reports
    // the problem.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return path;
  }
  return plinthor::fail("cannot locate the nembrix installer helm package in " + dir);
}

namespace {

// Flag and entry are two separate arguments. The entry is passed on unescaped, so helm parses it:
// a comma in it starts another assignment.
void addSet(std::vector<std::string>& args, const std::string& entry) {
  args.emplace_back("--set");
  args.push_back(entry);
}

std::string escapeEach(std::string_view text, std::string_view special) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// "--set-file KEY=FILE" with value written to the new file `name` of files.
plinthor::Status addSetFile(std::vector<std::string>& args, const fs::PrivateDir& files, const std::string& key,
                            const char* name, std::string_view value) {
  // The key must already be in helm's syntax, with literal dots escaped, since just the path is
  // escaped here. The error names the key and never the value, which may be a password.
  auto path = files.WriteFile(name, value);
  if (!path) return plinthor::fail("cannot write the helm value " + key, path.error());
  args.emplace_back("--set-file");
  args.push_back(key + "=" + helmFileValueEscape(*path));
  return plinthor::ok();
}

}  // namespace

std::string helmKeyEscape(std::string_view text) { return escapeEach(text, "\\.[,="); }
std::string helmFileValueEscape(std::string_view path) { return escapeEach(path, "\\,{"); }

plinthor::Result<std::vector<std::string>> buildNiHelmArgs(const std::string& baseDir, const InstallerOpts& opts,
                                                           const NiHelmValues& values, const fs::PrivateDir& files) {
  const std::string resolved = getResolvedValuesPath(baseDir);
  // Both this check and the chart lookup come before the first value file is written, so an
  // incomplete bundle leaves nothing in files.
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
  // Helm merges -f files from left to right, so the user's files must follow the resolved one to
  // override it.
  for (const auto& f : opts.HelmValues) args.insert(args.end(), {"-f", f});
  for (const auto& s : opts.HelmSet) addSet(args, s);

  const RegistryOpts& reg = opts.Registry;
  const bool userGivenUsers = std::any_of(opts.HelmSet.begin(), opts.HelmSet.end(),
                                          [](const std::string& s) { return plinthor::startsWith(s, "niUsers."); });
  // One value that goes through a file: key is the helm path, name the plain file name inside the
  // private directory. Names must differ between wanted entries, because an existing file is not
  // overwritten.
  struct FileEntry {
    bool wanted;
    std::string key;
    const char* name;
    std::string value;
  };
  // An AlreadySet flag means the value came from the user's entries or the values files, so helm
  // has it already. Registry user and password go together or not at all. The installer user is
  // added just when security is on and neither the values nor a "niUsers." entry supplies users;
  // its value is the password's SHA-256 as hex text, not the password.
  const FileEntry entries[] = {
      {!opts.DnsAlreadySet, "cluster.tfi.dns", "dns", opts.Dns},
      {!opts.EmailAlreadySet, "cluster.tfi.userEmail", "userEmail", opts.Email},
      {!opts.PwdAlreadySet, "cluster.tfi.userPassword", "userPassword", opts.Password},
      {!reg.User.empty() && !reg.Password.empty(), "cluster.imageRegistryUsername", "imageRegistryUsername", reg.User},
      {!reg.User.empty() && !reg.Password.empty(), "cluster.imageRegistryPassword", "imageRegistryPassword",
       reg.Password},
      {!opts.InsecureNi && values.NiUsers.empty() && !userGivenUsers, "niUsers." + helmKeyEscape(opts.Email), "niUser",
       plinthor::sha256Hex(opts.Password)},
  };
  for (const auto& e : entries) {
    if (!e.wanted) continue;
    if (auto st = addSetFile(args, files, e.key, e.name, e.value); !st) return plinthor::fail(st.error());
  }

  for (const auto& s : opts.HelmSetFile) args.insert(args.end(), {"--set-file", s});
  // Each entry is a bare assignment below cluster.tfi: "dns=a" becomes "cluster.tfi.dns=a".
  for (const auto& t : opts.Tfi) addSet(args, "cluster.tfi." + t);
  if (reg.MonoRepo) addSet(args, std::string("cluster.tfi.") + templates::DockerRegistryMonoRepoModeKey + "=true");
  if (!opts.Version.empty()) addSet(args, "cluster.version=" + opts.Version);
  // The public registry is a default for all three settings together: a host alone, a prefix alone
  // or an airgap install turns the whole group off.
  if (!opts.Airgap && reg.Host.empty() && reg.Prefix.empty()) {
    addSet(args, std::string("cluster.imageRegistryHost=") + publicRegistryHost());
    addSet(args, "cluster.imageRegistryPathPrefix=nembrix");
    addSet(args, "cluster.airGapEnabled=false");
  }
  return args;
}

std::vector<std::string> maskHelmArgs(const std::vector<std::string>& args) {
  std::vector<std::string> masked = args;
  for (auto& a : masked) {
    if (!plinthor::startsWith(a, "niUsers.")) continue;
    // The key ends at the first "=" that no backslash escapes.
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Skips the escaped character, so "niUsers.a\=b=xyz" becomes "niUsers.a\=b=*******" and not
      // a cut at the first "=". A trailing backslash just ends the loop, and an entry without an
      // unescaped "=" stays as it is.
      if (a[i] == '\\') {
        ++i;
      } else if (a[i] == '=') {
        a = a.substr(0, i + 1) + "*******";
        break;
      }
    }
  }
  return process::Obfuscate(masked);
}

}  // namespace installer
