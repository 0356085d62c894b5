// Waiting for the installer's StatefulSet after helm, with diagnostics when
// it does not come up and the access notes when it does.
#pragma once

#include <string>

#include "installer/values.h"
#include "process/runner.h"

namespace installer {

inline constexpr int kReadinessAttempts = 3;
// The installer's first pod, whose events the diagnostics show.
inline constexpr const char* kInstallerPod = "nembrix-installer-0";

// Up to three `kubectl rollout status sts RELEASE --timeout=30s` checks, with
// pods, claims and the pod's events shown after each failed one and the
// namespace's events after the last. True (after the notes) when the
// installer became ready; false after the final error line.
bool waitForDeployment(process::Runner& runner, const std::string& baseDir, const InstallerParams& params);

// The access notes on standard output when params.Opts.Dns is set; the
// password is never shown, only "$(cat ./passwd)" when the password file
// exists, else "******".
void printPostInstallNotes(const std::string& baseDir, const InstallerParams& params);

}  // namespace installer
