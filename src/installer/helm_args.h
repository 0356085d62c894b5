// The installer chart package of the bundle and the helm argument lists of
// the install.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "installer/options.h"
#include "installer/values.h"

namespace installer {

inline constexpr const char* kHelm = "./tools/helm";
inline constexpr const char* kKubectl = "./tools/kubectl";

// The vendor's public image registry host and Docker Hub's registry host
// (build settings).
const char* publicRegistryHost();
const char* dockerHubRegistryHost();

// The first (by name) non-directory entry of <base>/nembrix named
// "nembrix-installer-*.tgz". Fails with "error while listing the nembrix
// directory DIR: ..." or "cannot locate the nembrix installer helm package
// in DIR".
plinthor::Result<std::string> getNembrixHelmPkg(const std::string& baseDir);

// The install's helm arguments, without the program name: "template" (dry
// run) or "upgrade --install", the release, chart, namespace and resolved
// values file, the user's files and entries, then the settled identity,
// registry, user, version and default-registry entries. Fails with "cannot
// find the file PATH" when the resolved values file is missing, or the
// chart package error.
plinthor::Result<std::vector<std::string>> buildNiHelmArgs(const std::string& baseDir, const InstallerOpts& opts,
                                                           const NiHelmValues& values);

// Obfuscate of a helm argument list, with the value of every "niUsers."
// entry masked as well.
std::vector<std::string> maskHelmArgs(const std::vector<std::string>& args);

}  // namespace installer
