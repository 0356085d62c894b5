/*
 * Deletes the installer's Helm releases and then, if asked, its volume claims, by running the
 * bundle's own tools from the bundle directory. Both steps list the whole cluster as JSON, decode
 * it, filter by namespace and name, and delete the matches one command at a time. A listing that
 * cannot be fetched or decoded ends the run, so claims stay untouched when the release step fails
 * that way. A failed delete is only logged: an ok status means the listings were handled, not that
 * each object is gone.
 */
#include "installer/uninstall.h"

#include "process/runner.h"
#include "core/strings.h"
#include "log/logger.h"

namespace installer {

namespace {

constexpr const char* kHelm = "./tools/helm";
constexpr const char* kKubectl = "./tools/kubectl";

// The tool paths are relative, so a command built without this directory would look for ./tools
// under the caller's working directory.
process::ExecCmd bundleCmd(const std::string& dir, const std::string& program, const std::vector<std::string>& args) {
  process::ExecCmd cmd = process::getKubeCtlCmd(program, args);
  cmd.dir = dir;
  return cmd;
}

// This limit holds even with opts.All, which lifts the name test at the call sites but never the
// namespace test.
bool inScope(const std::string& ns, const UninstallNiOpts& opts) {
  return ns == opts.Namespace || ns == kMonitoringNamespace;
}

// "program program arg1 ...": the path, then the whole argument vector.
std::string failedCommand(const process::ExecCmd& cmd) { return cmd.path + " " + plinthor::join(cmd.args, " "); }

}  // namespace

plinthor::Status Uninstall(process::Runner& runner, const std::string& dir, UninstallNiOpts opts) {
  if (auto st = uninstallHelmReleases(runner, dir, opts); !st) return st;
  return deletePvcs(runner, dir, opts);
}

plinthor::Status uninstallHelmReleases(process::Runner& runner, const std::string& dir, const UninstallNiOpts& opts) {
  auto listing = runner.ExecAndGet(bundleCmd(dir, kHelm, {"list", "-a", "-A", "-o=json"}));
  if (!listing) return plinthor::fail("error while listing the helm releases", listing.error());
  auto releases = decodeHelmReleases(*listing);
  if (!releases) return plinthor::fail("error while parsing the helm releases. " + *listing, releases.error());
  if (releases->empty()) {
    logging::info("There are no helm releases in the cluster");
    return plinthor::ok();
  }
  for (const auto& r : *releases) {
    const std::string skipped = "skipping the helm release namespace=" + r.Namespace + ", release=" + r.Name;
    // With Namespace "ni" and ReleaseName "app", "app" is deleted in both "ni" and "monitoring",
    // "other" in "ni" only with All, and "app" in "default" not at all.
    if (!inScope(r.Namespace, opts) || !(opts.All || r.Name == opts.ReleaseName)) {
      logging::debug(skipped);
      continue;
    }
    const auto cmd = bundleCmd(dir, kHelm, {"delete", r.Name, "--namespace", r.Namespace});
    logging::info("deleting the helm release namespace=" + r.Namespace + ", release=" + r.Name + ", [" +
                  process::commandLine(cmd) + "]");
    // The check comes after the log line, so a dry run prints the same commands a real run would
    // execute.
    if (opts.DryRun) continue;
    if (auto st = runner.ExecOnly(cmd); !st) {
      logging::error("error while deleting the helm release [" + failedCommand(cmd) + "]", st.error());
    }
  }
  return plinthor::ok();
}

plinthor::Status deletePvcs(process::Runner& runner, const std::string& dir, const UninstallNiOpts& opts) {
  if (!opts.Volumes) {
    logging::info("skipping the volumes");
    return plinthor::ok();
  }
  auto listing = runner.ExecAndGet(bundleCmd(dir, kKubectl, {"get", "pvc", "-A", "-o=json"}));
  if (!listing) return plinthor::fail("error while listing the kubernetes pvc", listing.error());
  auto response = decodeKubeApiResponse(*listing);
  if (!response) return plinthor::fail("error while parsing the kubernetes pvc response", response.error());
  if (response->Items.empty()) {
    logging::info("There are no persistent volumes in the cluster");
    return plinthor::ok();
  }
  for (const auto& item : response->Items) {
    const std::string& name = item.Metadata.Name;
    const std::string& ns = item.Metadata.Namespace;
    // Claims are matched against the fixed claim name, not opts.ReleaseName, so a release with
    // another name needs All for its claims to go.
    if (!inScope(ns, opts) || !(opts.All || name == kInstallerPvc)) {
      logging::debug("skipping the PVC namespace=" + ns + ", pvc=" + name);
      continue;
    }
    // Kubernetes holds back the removal of a claim that a pod still uses; without --wait=false
    // kubectl would block here until that pod is gone.
    const auto cmd = bundleCmd(dir, kKubectl, {"delete", "pvc", name, "--namespace", ns, "--wait=false"});
    logging::info("deleting the PVC namespace=" + ns + ", pvc=" + name + ". [" + process::commandLine(cmd) + "]");
    if (opts.DryRun) continue;
    if (auto st = runner.ExecOnly(cmd); !st) {
      logging::error("error while deleting the PVC [" + failedCommand(cmd) + "]", st.error());
    }
  }
  return plinthor::ok();
}

}  // namespace installer
