/*
 * Connects the bundle reader to the signature check. The names from trustFilesKept select what the
 * reader holds in memory, and checkBundleTrust later looks up those same names, so the two must
 * stay in step.
 */
#include "transfer/bundle_trust.h"

#include "transfer/stop.h"

namespace transfer {

std::vector<std::string> trustFilesKept() {
  return {std::string(signing::kSumsName), std::string(signing::kSignatureName)};
}

plinthor::Result<std::vector<signing::TrustedKey>> loadKeys(const std::vector<std::string>& paths) {
  auto keys = signing::loadTrustedKeys(paths);
  if (!keys) return plinthor::fail(abortError(keys.error()));
  return keys;
}

signing::TrustReport checkBundleTrust(const archive::BundleContents& contents,
                                      const std::vector<signing::TrustedKey>& keys) {
  std::map<std::string, std::string> members;
  for (const auto& f : contents.files) {
    // The sums and signature files are left out because they describe the other members and are
    // passed separately.
    if (!signing::isSumsFile(f.entry.name)) members[f.entry.name] = f.sha256;
  }
  signing::SignedSums signedSums;
  // A bundle without this file leaves the field as constructed, so checkTrust, not this function,
  // decides what an unsigned bundle means.
  if (auto s = contents.kept.find(std::string(signing::kSumsName)); s != contents.kept.end()) signedSums.sums = s->second;
  if (auto s = contents.kept.find(std::string(signing::kSignatureName)); s != contents.kept.end()) {
    signedSums.signature = s->second;
  }
  return signing::checkTrust(members, signedSums, keys, "the bundle");
}

}  // namespace transfer
