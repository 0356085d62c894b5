/*
 * Upgrades an installed release in place while carrying over the values it was installed with. The
 * current values are fetched from Helm into a file in a private directory, that file becomes the
 * first values file of the upgrade command, and the command is then run and followed by the
 * readiness wait, or only rendered in dry-run mode. The directory object has to outlive the Helm
 * run, because the arguments name a file inside it.
 */
#include "installer/upgrade.h"

#include "core/strings.h"
#include "fs/files.h"
#include "installer/helm_args.h"
#include "installer/readiness.h"
#include "installer/values.h"
#include "log/logger.h"

namespace installer {

// The returned path points into dir and is of use only while dir exists.
plinthor::Result<std::string> getValuesFilePath(process::Runner& runner, const fs::PrivateDir& dir,
                                                const InstallerOpts& opts) {
  process::ExecCmd cmd = process::GetCmd(kHelm, {"get", "values", opts.ReleaseName, "-n", opts.Namespace});
  process::setKubectlEnv(cmd);
  auto out = runner.ExecAndGet(cmd);
  if (!out) {
    return plinthor::fail("error while running the command [" + cmd.path + " " + plinthor::goList(cmd.args) +
                              "] to get the current helm values for " + opts.ReleaseName + " in ns " + opts.Namespace,
                          out.error());
  }
  auto path = dir.WriteFile(kCurrentValuesName, *out);
  if (!path) {
    return plinthor::fail("cannot write the existign helm values to " + dir.path() + "/" + kCurrentValuesName,
                          path.error());
  }
  return path;
}

// Argument order sets precedence: Helm lets a later -f override an earlier one, and --set override
// values files. The release's current values therefore come first and yield to the caller's files
// and settings.
plinthor::Result<std::vector<std::string>> buildNiHelmArgsForUpgrade(const std::string& baseDir,
                                                                     const InstallerOpts& opts,
                                                                     const std::string& currValuesFile) {
  auto chart = getNembrixHelmPkg(baseDir);
  if (!chart) return plinthor::fail(chart.error());
  std::vector<std::string> args{"upgrade"};
  if (opts.DryRun) args.insert(args.end(), {"--dry-run", "--debug"});
  args.insert(args.end(), {opts.ReleaseName, *chart, "--namespace", opts.Namespace});
  if (fs::IsFile(currValuesFile)) args.insert(args.end(), {"-f", currValuesFile});
  for (const auto& f : opts.HelmValues) args.insert(args.end(), {"-f", f});
  for (const auto& s : opts.HelmSet) args.insert(args.end(), {"--set", s});
  for (const auto& s : opts.HelmSetFile) args.insert(args.end(), {"--set-file", s});
  // Placed after the HelmSet entries so that Version wins over a "cluster.version=" entry among
  // them.
  if (!opts.Version.empty()) args.insert(args.end(), {"--set", "cluster.version=" + opts.Version});
  // The option is a negative and the chart value a positive, so SkipWorkflowExec true gives
  // "cluster.triggerUpgrade=false". Being last, it also overrides a HelmSet entry for this key.
  args.insert(args.end(),
              {"--set", std::string("cluster.triggerUpgrade=") + (opts.SkipWorkflowExec ? "false" : "true")});
  return args;
}

plinthor::Status UpgradeInstaller(process::Runner& runner, const std::string& baseDir, const InstallerOpts& opts,
                                  const std::string& dryRunOutput) {
  auto dir = fs::PrivateDir::Create(kHelmFilesPrefix);
  if (!dir) return plinthor::fail("cannot create a private directory for the helm values", dir.error());
  auto currValuesFile = getValuesFilePath(runner, *dir, opts);
  if (!currValuesFile) return plinthor::fail(currValuesFile.error());

  auto args = buildNiHelmArgsForUpgrade(baseDir, opts, *currValuesFile);
  if (!args) return plinthor::fail(args.error());
  // The arguments can carry passwords in --set entries, so only the masked form is logged; the
  // command below gets the real ones.
  logging::info("the helm install args are " + plinthor::goList(maskHelmArgs(*args)));
  process::ExecCmd cmd = process::GetCmd(kHelm, *args);
  process::setKubectlEnv(cmd);
  // Leaves before the readiness wait, as a dry run changes nothing to wait for.
  if (opts.DryRun) return dryRunHelmCommand(runner, cmd, dryRunOutput);
  if (auto st = runner.ExecOnly(cmd); !st) {
    return plinthor::fail("error while helm command to upgrade the installer", st.error());
  }
  // Only Opts is filled in; the decoded values and Helm arguments stay empty for the wait.
  InstallerParams params;
  params.Opts = opts;
  if (waitForDeployment(runner, baseDir, params)) {
    logging::info("Nembrix Installer is upgraded. Please login to installer to upgrade the platform");
  }
  return plinthor::ok();
}

}  // namespace installer
