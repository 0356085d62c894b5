// The installer chart package of the bundle and the helm argument lists of
// the install.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "fs/private_dir.h"
#include "installer/options.h"
#include "installer/values.h"

namespace installer {

inline constexpr const char* kHelm = "./tools/helm";
inline constexpr const char* kKubectl = "./tools/kubectl";
// The name of the private directories (see fs::PrivateDir) that hold the
// values helm reads from files.
inline constexpr const char* kHelmFilesPrefix = "plinthor-values-";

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
// registry, user, version and default-registry entries.
//
// The values the tool adds from the DNS name, e-mail, passwords, registry
// user and the generated installer user go as "--set-file KEY=FILE", each
// FILE a new file in `files`: helm reads a file's bytes as one literal
// string (a --set value would be parsed: 12345 a number, "a,b" two
// entries...), and no secret lands on a command line. Helm applies every
// --set before every --set-file, so these entries still win over the user's
// --ni-set and --ni-args; they come before the user's --ni-set-file entries,
// which keep winning over them as before. Fails with "cannot find the file
// PATH" when the resolved values file is missing, the chart package error,
// or "cannot write the helm value KEY: ..." (a file exists already).
plinthor::Result<std::vector<std::string>> buildNiHelmArgs(const std::string& baseDir, const InstallerOpts& opts,
                                                           const NiHelmValues& values, const fs::PrivateDir& files);

// Text for a helm key, with a backslash before each character helm's
// --set/--set-file key syntax gives a meaning ('.', '[', ',', '=' and the
// backslash itself), so that it stays one literal key segment.
std::string helmKeyEscape(std::string_view text);
// A file path as the value of a --set-file entry: a backslash before ',',
// '{' and the backslash itself, which helm's value syntax would read.
std::string helmFileValueEscape(std::string_view path);

// Obfuscate of a helm argument list, with the value of every "niUsers."
// entry masked as well (after the first "=" its key does not escape).
std::vector<std::string> maskHelmArgs(const std::vector<std::string>& args);

}  // namespace installer
