// The resolved options of one install-family run, handed by value from the
// command drivers to the installation engine.
#pragma once

#include <string>
#include <vector>

namespace installer {

struct RegistryOpts {
  std::string Host;    // registry host, optionally followed by a path suffix
  std::string Prefix;  // repository path prefix inside the registry
  std::string User;
  std::string Password;
  bool MonoRepo = false;  // all images live in one repository of the registry
};

struct InstallerOpts {
  std::string Version;
  bool Airgap = false;
  std::string Email;
  std::string Dns;
  std::string Password;
  bool InsecureNi = false;
  std::vector<std::string> HelmSet;      // --ni-set
  std::vector<std::string> HelmSetFile;  // --ni-set-file
  std::vector<std::string> HelmValues;   // --ni-values
  std::vector<std::string> Tfi;          // --ni-args, key=value under cluster.tfi
  // True when the value already reaches the chart as a first-install
  // parameter, so no --set entry is added for it.
  bool DnsAlreadySet = false;
  bool PwdAlreadySet = false;
  bool EmailAlreadySet = false;
  RegistryOpts Registry;
  bool DryRun = false;
  std::string Namespace;
  bool SkipWorkflowExec = false;
  bool MultiNode = false;
  std::string ReleaseName;
  // PEM public keys, one of which must have signed images/SHA256SUMS.
  std::vector<std::string> TrustedKeys;
};

// Where the data directories are bind-mounted from (install's --mount-to and
// --mount-data-to; empty when not given).
struct MountOpts {
  std::string MountAllTo;
  std::string MountDataTo;
  bool IgnoreWarning = false;
  bool DryRun = false;
};

}  // namespace installer
