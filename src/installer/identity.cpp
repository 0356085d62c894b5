/*
 * Settles who and where the installation is for: DNS name, administrator e-mail and password, each
 * taken from the first source that has one. The getters return the value with a flag that is true
 * when helm already gets it from the user's entries or values files, and buildNiHelmArgs leaves
 * those out. InitInstaller calls them in a fixed order, storing each result in its own copy of the
 * options, because the e-mail is derived from the DNS name and the arguments need all three. Some
 * failures are returned; others end in logging::fatal.
 */
#include "installer/identity.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <re2/re2.h>

#include "core/random.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "fs/atomic_file.h"
#include "fs/files.h"
#include "installer/helm_args.h"
#include "log/logger.h"

namespace installer {

// The "=" is part of the prefix, so the key "dns" does not match an entry for "dnsName". A match
// in Tfi ends the search even if its value is empty; HelmSet is not consulted then.
std::string getTfiValueFromOpts(const std::string& tfiKey, const InstallerOpts& opts) {
  if (auto v = firstWithPrefix(opts.Tfi, tfiKey + "=")) return *v;
  if (auto v = firstWithPrefix(opts.HelmSet, "cluster.tfi." + tfiKey + "=")) return *v;
  return "";
}

// An empty option counts as not given and falls through to the merged values; a key missing there
// too gives an empty string.
std::string getTfiValueFromProps(const std::string& tfiKey, const InstallerOpts& opts, const NiHelmValues& values) {
  std::string v = getTfiValueFromOpts(tfiKey, opts);
  if (!v.empty()) return v;
  auto it = values.Cluster.Tfi.find(tfiKey);
  return it == values.Cluster.Tfi.end() ? "" : it->second;
}

// Just the middle source returns true. A name from --dns or from the machine is unknown to helm
// and has to be passed on.
std::pair<std::string, bool> getDns(process::Runner& runner, const InstallerOpts& opts, const NiHelmValues& values) {
  if (!opts.Dns.empty()) return {opts.Dns, false};
  if (std::string v = getTfiValueFromProps("dns", opts, values); !v.empty()) return {v, true};
  const char* msg = "unable to find the hostname of the machine. Pass the --dns option";
  auto out = runner.ExecAndGet(process::GetCmd("hostname", {"-f"}));
  // logging::fatal must not return: the next line reads *out, which holds no value after a
  // failure.
  if (!out) logging::fatal(msg, out.error());
  std::string name = plinthor::trimSpace(*out);
  if (name.empty()) logging::fatal(msg);
  return {name, false};
}

plinthor::Status validateDns(const std::string& dns) {
  if (dns.size() > DNS1123SubdomainMaxLength) {
    return plinthor::fail("the dns [" + dns + "] is invalid, the maximum size should be " +
                          std::to_string(DNS1123SubdomainMaxLength));
  }
  // Static, so the pattern is compiled once. "node-1.example" and the single label "node" match;
  // "Node", "-a.b" and "a..b" do not.
  static const re2::RE2 dns1123SubdomainFmt("^[a-z0-9]([-a-z0-9]*[a-z0-9])?(\\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*$");
  if (!re2::RE2::FullMatch(dns, dns1123SubdomainFmt)) {
    return plinthor::fail("the dns [" + dns +
                          "] is invalid. dns must consist of lower case alphanumeric characters, '-' or '.', and must "
                          "start and end with an alphanumeric character");
  }
  return plinthor::ok();
}

// Call this after opts.Dns has been settled, since the fallback reads it.
std::pair<std::string, bool> getEmail(const InstallerOpts& opts, const NiHelmValues& values) {
  if (!opts.Email.empty()) return {opts.Email, false};
  if (std::string v = getTfiValueFromProps("userEmail", opts, values); !v.empty()) return {v, true};
  // With at least one dot, split gives two labels or more, which keeps the index size() - 2 below
  // from wrapping around.
  if (!plinthor::contains(opts.Dns, ".")) {
    logging::fatal("cannot extract the domain info from the dns [" + opts.Dns +
                   "] to generate user email. Please set email with the correct domain as the argument");
  }
  const auto labels = plinthor::split(opts.Dns, ".");
  // The last two labels form the domain: "a.b.c.d" gives "c.d", while "a.b" is used whole.
  return {"admin@" + labels[labels.size() - 2] + "." + labels.back(), false};
}

std::string getPwdFile(const std::string& baseDir) { return baseDir + "/passwd"; }

// A missing file is no error, and a failed removal is just logged, so callers carry on either way.
void softDeleteFile(const std::string& file) {
  if (!fs::IsFile(file)) return;
  if (std::remove(file.c_str()) != 0) {
    logging::error("error while deleting the file " + file, plinthor::Error(plinthor::pathError("remove", file, errno)));
  }
}

plinthor::Result<std::string> GeneratePassword(std::size_t length) {
  // Byte 62 wraps to "A" and 247 to "9". Keeping 248 to 255 would make "A" to "H" come up more
  // often than the rest.
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // 248 = 4 * 62: bytes at or above it are dropped so every letter is equally likely.
  constexpr unsigned kLimit = 4 * kAlphabet.size();
  std::string out;
  while (out.size() < length) {
    // Twice the length usually covers the dropped bytes: 16 bytes for 8 letters. If too many are
    // dropped the loop draws again; a length of 0 draws nothing.
    auto bytes = plinthor::randomBytes(length * 2);
    if (!bytes) return plinthor::fail(bytes.error());
    for (unsigned char b : *bytes) {
      if (b >= kLimit || out.size() == length) continue;
      out += kAlphabet[b % kAlphabet.size()];
    }
  }
  return out;
}

// Sources in order: the option, the user's entries or values, the passwd file, a new random
// password. The first two delete the file, which would otherwise keep a password that is no longer
// the one in use.
std::pair<std::string, bool> getPassword(const std::string& baseDir, const InstallerOpts& opts,
                                         const NiHelmValues& values) {
  const std::string pwdFile = getPwdFile(baseDir);
  if (!opts.Password.empty()) {
    softDeleteFile(pwdFile);
    return {opts.Password, false};
  }
  if (std::string v = getTfiValueFromProps("userPassword", opts, values); !v.empty()) {
    softDeleteFile(pwdFile);
    return {v, true};
  }
  // Reusing the file gives a repeated install the same password. An unreadable or blank file falls
  // through and is replaced by a new one.
  if (fs::IsFile(pwdFile)) {
    auto content = fs::readWholeFile(pwdFile);
    if (!content) {
      logging::warn("error while reading the pwd file [" + pwdFile + "]. a new file will be generated",
                    content.error());
    } else if (std::string pwd = plinthor::trimSpace(*content); !pwd.empty()) {
      logging::info("using the existing password from the file [" + pwdFile + "]");
      return {pwd, false};
    }
  }
  const std::string writeFailed = "unable to write the generated password to [" + pwdFile + "]";
  auto pwd = GeneratePassword(8);
  if (!pwd) logging::fatal(writeFailed, pwd.error());
  // Written before the password is used. If this fails the run stops, since nobody could look up
  // the generated password afterwards.
  if (auto st = fs::WriteFileAtomic(pwdFile, *pwd, {fs::FILE_PERM_RW_N_N, false}); !st) {
    logging::fatal(writeFailed, st.error());
  }
  logging::info("generating a random password and written it to [" + pwdFile + "]");
  return {*pwd, false};
}

plinthor::Result<InstallerParams> InitInstaller(process::Runner& runner, const std::string& baseDir,
                                                InstallerOpts opts) {
  auto resolved = unmarshallHelmValues(runner, baseDir, opts);
  if (!resolved) return plinthor::fail(resolved.error());
  const NiHelmValues& values = resolved->values;
  // Just success or failure matters here; the returned version is not used.
  if (auto version = computeClusterVersion(baseDir, opts, values); !version) return plinthor::fail(version.error());

  auto [dns, dnsSet] = getDns(runner, opts, values);
  if (auto st = validateDns(dns); !st) return plinthor::fail(st.error());
  // Must be stored before getEmail runs, which takes the domain from opts.Dns.
  opts.Dns = dns;
  opts.DnsAlreadySet = dnsSet;

  auto [email, emailSet] = getEmail(opts, values);
  opts.Email = email;
  opts.EmailAlreadySet = emailSet;

  auto [password, pwdSet] = getPassword(baseDir, opts, values);
  opts.Password = password;
  opts.PwdAlreadySet = pwdSet;

  // Created once the identity is settled, so a rejected DNS name leaves no directory behind.
  auto dir = fs::PrivateDir::Create(kHelmFilesPrefix);
  if (!dir) return plinthor::fail("cannot create a private directory for the helm values", dir.error());
  auto files = std::make_shared<const fs::PrivateDir>(std::move(*dir));
  auto args = buildNiHelmArgs(baseDir, opts, values, *files);
  if (!args) return plinthor::fail(args.error());
  // The arguments name files in this directory, so its owner travels with them in the result.
  // values refers into resolved, which ends with this function, and is therefore copied.
  return InstallerParams{std::move(opts), values, std::move(*args), std::move(files)};
}

}  // namespace installer
