// Removing the installer's Helm releases and, on request, their volume claims.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "process/runner.h"
#include "records/nilable.h"

namespace installer {

struct UninstallNiOpts {
  bool DryRun = false;
  bool Volumes = false;
  bool All = false;
  std::string Namespace;
  std::string ReleaseName;
};

struct HelmReleaseInfo {
  std::string Name;
  std::string Namespace;
};

struct GenericKubeApiMetadata {
  std::string Name;
  std::string Namespace;
};

struct GenericKubeApiItem {
  GenericKubeApiMetadata Metadata;
  std::string Kind;
};

struct GenericKubeApiResponse {
  records::Slice<GenericKubeApiItem> Items;
};

// Besides the chosen namespace, releases and claims here are always considered.
inline constexpr const char* kMonitoringNamespace = "monitoring";
// The only claim deleted without --all.
inline constexpr const char* kInstallerPvc = "data-nembrix-installer-0";

// `dir` is the bundle's base directory: the bundle's ./tools/helm and
// ./tools/kubectl are run from there.
plinthor::Status Uninstall(process::Runner& runner, const std::string& dir, UninstallNiOpts opts);
plinthor::Status uninstallHelmReleases(process::Runner& runner, const std::string& dir, const UninstallNiOpts& opts);
plinthor::Status deletePvcs(process::Runner& runner, const std::string& dir, const UninstallNiOpts& opts);

// Decoders of the listings' JSON, with encoding/json's matching rules
// (keys matched exactly or else case-insensitively, unknown keys ignored).
plinthor::Result<std::vector<HelmReleaseInfo>> decodeHelmReleases(const std::string& json);
plinthor::Result<GenericKubeApiResponse> decodeKubeApiResponse(const std::string& json);

}  // namespace installer
