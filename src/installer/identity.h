// The installer's identity parameters (DNS name, administrator e-mail and
// password) settled from the command line, the resolved defaults, the host
// and the password file, and the record that carries them to the deployment.
#pragma once

#include <string>
#include <utility>

#include "core/error.h"
#include "installer/options.h"
#include "installer/values.h"
#include "process/runner.h"

namespace installer {

inline constexpr std::size_t DNS1123SubdomainMaxLength = 253;

// Resolves the values (writing the resolved values file), checks the
// version, settles DNS name, e-mail and password, and builds the helm
// argument list, whose value files go to a new private directory that the
// record holds (HelmFiles). Any error is returned unchanged; a directory that
// cannot be made fails with "cannot create a private directory for the helm
// values: ...". The fatal cases of the DNS name, e-mail and password end the
// process with status 1.
plinthor::Result<InstallerParams> InitInstaller(process::Runner& runner, const std::string& baseDir,
                                                InstallerOpts opts);

// The first-install parameter tfiKey from "tfiKey=" --ni-args entries, then
// "cluster.tfi.tfiKey=" --ni-set entries (the first match decides, even
// when empty); "" when none.
std::string getTfiValueFromOpts(const std::string& tfiKey, const InstallerOpts& opts);
// getTfiValueFromOpts, else values.Cluster.Tfi[tfiKey].
std::string getTfiValueFromProps(const std::string& tfiKey, const InstallerOpts& opts, const NiHelmValues& values);

// (name, already set): --dns, then the first-install parameter "dns", then
// `hostname -f` (fatal when it fails or prints only white space).
std::pair<std::string, bool> getDns(process::Runner& runner, const InstallerOpts& opts, const NiHelmValues& values);
// At most 253 characters and an RFC 1123 subdomain.
plinthor::Status validateDns(const std::string& dns);
// (e-mail, already set): --email, then "userEmail", then admin@ the last
// two labels of opts.Dns (fatal when the name has no ".").
std::pair<std::string, bool> getEmail(const InstallerOpts& opts, const NiHelmValues& values);
// (password, already set): --password or "userPassword" (either removes a
// password file left earlier), then the password file, then a generated one
// written to the password file with mode 0600 (fatal when that fails).
std::pair<std::string, bool> getPassword(const std::string& baseDir, const InstallerOpts& opts,
                                         const NiHelmValues& values);
std::string getPwdFile(const std::string& baseDir);
// Removes file if it is one; a failed removal is logged at error level.
void softDeleteFile(const std::string& file);
// length characters drawn uniformly from A-Z, a-z, 0-9 with the kernel's
// cryptographic random source.
plinthor::Result<std::string> GeneratePassword(std::size_t length);

}  // namespace installer
