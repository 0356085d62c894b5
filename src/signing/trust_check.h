// The one check of a bundle's origin, shared by every command that reads a
// bundle or an unpacked one: the signature of SHA256SUMS against the keys
// the operator trusts, then every member's SHA-256 against SHA256SUMS.
// Callers compute the members' digests as they already do (while streaming
// a bundle, or by hashing a directory's files) and hand them in.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "signing/keys.h"
#include "signing/sums_file.h"

namespace signing {

struct TrustedKey {
  std::string path;
  PKey key;
};

// Reads each "--key" file (PEM public key); the first unreadable, foreign or
// weak key fails, naming its path.
plinthor::Result<std::vector<TrustedKey>> loadTrustedKeys(const std::vector<std::string>& paths);

// The bytes of SHA256SUMS and SHA256SUMS.sig, each when present.
struct SignedSums {
  std::optional<std::string> sums;
  std::optional<std::string> signature;
};

// Reads both files from `dir`, each when it is there. Fails with the read
// error of one that exists but cannot be read.
plinthor::Result<SignedSums> readSignedSums(const std::string& dir);

// SHA256SUMS for the members in bundle order and its signature file's text.
plinthor::Result<SignedSums> signMembers(const std::vector<SumsEntry>& members, EVP_PKEY* key);

struct TrustFinding {
  enum class Level { info, warning, problem };
  std::string member;  // empty when the finding is about the bundle as a whole
  std::string text;    // warnings start with "warning: "
  Level level = Level::info;
  bool problem() const { return level == Level::problem; }
};

struct TrustReport {
  bool isSigned = false;       // the bundle carries SHA256SUMS
  std::string verifiedBy;      // the key that verified the signature, if one did
  std::vector<TrustFinding> findings;

  bool ok() const;
  // The first problem's text, or empty.
  std::string firstProblem() const;
};

// Checks `members` (file name to SHA-256; SHA256SUMS and its signature are
// not members) against `signedSums`. `where` names the place of the members
// in texts ("the bundle", a directory).
//
// With keys, fails closed: "the bundle is not signed: SHA256SUMS missing" /
// "...: SHA256SUMS.sig missing", "SHA256SUMS.sig is damaged: CAUSE", "the
// signature of SHA256SUMS does not verify with any of the given keys" and
// "SHA256SUMS is damaged: CAUSE" are bundle problems (nothing else is then
// reported); then per member "[NAME] is not listed in SHA256SUMS", "[NAME] is
// listed in SHA256SUMS but missing from WHERE" and "checksum mismatch for
// [NAME]: SHA256SUMS has X, the file has Y" are problems. A good signature
// adds the info "the signature of SHA256SUMS verifies with the KIND key
// PATH".
//
// Without keys, an unsigned bundle (neither file) gives no finding at all; a
// signed one is checked member by member as above and the warning "warning:
// the signature of SHA256SUMS was not checked (no --key given)" is added;
// SHA256SUMS.sig without SHA256SUMS is a problem.
//
// Member findings come in name order after the bundle's own.
TrustReport checkTrust(const std::map<std::string, std::string>& members, const SignedSums& signedSums,
                       const std::vector<TrustedKey>& keys, const std::string& where);

}  // namespace signing
