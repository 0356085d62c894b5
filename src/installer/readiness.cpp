/*
 * Waits for the installer's rollout by asking kubectl again and again, and prints either the
 * access notes or diagnostics. The wait itself happens inside kubectl, which gives up after 30
 * seconds, so the loop in waitForDeployment needs no sleep. Diagnostics follow each failed
 * attempt, and false is returned only when the attempts run out.
 */
#include "installer/readiness.h"

#include "fs/files.h"
#include "installer/deploy.h"
#include "installer/helm_args.h"
#include "installer/identity.h"
#include "log/logger.h"

namespace installer {

namespace {

plinthor::Status kubectl(process::Runner& runner, const std::vector<std::string>& args) {
  return runner.ExecOnly(process::getKubeCtlCmd(kKubectl, args));
}

// A failed diagnostic is logged and not passed on, so it cannot change the result of the wait.
void diagnostic(process::Runner& runner, const std::string& heading, const std::vector<std::string>& args,
                const std::string& failure) {
  printStdout(heading + "\n");
  if (auto st = kubectl(runner, args); !st) logging::error(failure, st.error());
}

}  // namespace

void printPostInstallNotes(const std::string& baseDir, const InstallerParams& params) {
  // Without a DNS name there is no URL to show, so the notes are left out altogether.
  if (params.Opts.Dns.empty()) return;
  // The password itself is not printed in either case: the notes show a command to read it when
  // the password file exists, and asterisks otherwise.
  const std::string hint = fs::IsFile(getPwdFile(baseDir)) ? "$(cat ./passwd)" : "******";
  printStdout("\n\nThe nembrix installer is deployed!\n\nNembrix Installer UI\n----------------------\nURL: https://" +
              params.Opts.Dns + "/ni\nUsername: " + params.Opts.Email + "\nPassword: " + hint + "\n\n\n");
}

bool waitForDeployment(process::Runner& runner, const std::string& baseDir, const InstallerParams& params) {
  const std::string& ns = params.Opts.Namespace;
  const std::string& name = params.Opts.ReleaseName;
  for (int attempt = 0; attempt < kReadinessAttempts; ++attempt) {
    logging::info("waiting for the installer..");
    // A kubectl that fails at once uses up its attempt without waiting, so the whole wait can be
    // shorter than 30 seconds times the attempts.
    if (kubectl(runner, {"-n", ns, "rollout", "status", "sts", name, "--timeout=30s"})) {
      printPostInstallNotes(baseDir, params);
      return true;
    }
    logging::warn("The nembrix installer pod is not ready yet; will retry again..");
    diagnostic(runner, "Pods:", {"-n", ns, "get", "pods"}, "error while getting the pods");
    diagnostic(runner, "Persistent Volume Claims:", {"-n", ns, "get", "pvc"}, "error while getting the pvcs");
    diagnostic(runner, "Pod Events:",
               {"-n", ns, "get", "event", "--field-selector", std::string("involvedObject.name=") + kInstallerPod},
               "error while getting the events");
  }
  // The events of the whole namespace are printed once, after the last attempt; inside the loop
  // the field selector limits them to the installer pod.
  diagnostic(runner, "Namespace Events:", {"-n", ns, "get", "event"}, "error while getting the events");
  logging::error(
      "The nembrix installer didn't start even after the given time range. Please contact Nembrix Support with this "
      "console output");
  return false;
}

}  // namespace installer
