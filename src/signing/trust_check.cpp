#include "signing/trust_check.h"

#include "fs/files.h"
#include "fs/path.h"

namespace signing {

namespace {

using Level = TrustFinding::Level;

std::string quoted(std::string_view name) { return "[" + std::string(name) + "]"; }

void compareMembers(const std::map<std::string, std::string>& members, const std::vector<SumsEntry>& listed,
                    const std::string& where, TrustReport& report) {
  std::map<std::string, TrustFinding> byName;
  std::map<std::string, std::string> sums;
  for (const auto& e : listed) sums[e.name] = e.sha256;
  for (const auto& [name, want] : sums) {
    auto m = members.find(name);
    if (m == members.end()) {
      byName[name] = {name, quoted(name) + " is listed in " + std::string(kSumsName) + " but missing from " + where,
                      Level::problem};
    } else if (m->second != want) {
      byName[name] = {name,
                      "checksum mismatch for " + quoted(name) + ": " + std::string(kSumsName) + " has " + want +
                          ", the file has " + m->second,
                      Level::problem};
    }
  }
  for (const auto& [name, digest] : members) {
    if (!sums.contains(name)) {
      byName[name] = {name, quoted(name) + " is not listed in " + std::string(kSumsName), Level::problem};
    }
  }
  for (auto& [name, f] : byName) report.findings.push_back(std::move(f));
}

void bundleProblem(TrustReport& report, std::string text) {
  report.findings.push_back({"", std::move(text), Level::problem});
}

}  // namespace

plinthor::Result<std::vector<TrustedKey>> loadTrustedKeys(const std::vector<std::string>& paths) {
  std::vector<TrustedKey> keys;
  for (const auto& path : paths) {
    auto key = loadPublicKey(path);
    if (!key) return plinthor::fail(key.error());
    keys.push_back({path, std::move(*key)});
  }
  return keys;
}

plinthor::Result<SignedSums> readSignedSums(const std::string& dir) {
  SignedSums out;
  for (auto [name, slot] : {std::pair{kSumsName, &out.sums}, std::pair{kSignatureName, &out.signature}}) {
    const std::string path = fs::Join({dir, std::string(name)});
    if (!fs::IsFile(path)) continue;
    auto bytes = fs::readWholeFile(path);
    if (!bytes) return plinthor::fail(bytes.error());
    *slot = std::move(*bytes);
  }
  return out;
}

plinthor::Result<SignedSums> signMembers(const std::vector<SumsEntry>& members, EVP_PKEY* key) {
  SignedSums out;
  out.sums = formatSums(members);
  auto sig = sign(key, *out.sums);
  if (!sig) return plinthor::fail(sig.error());
  out.signature = encodeSignature(*sig);
  return out;
}

bool TrustReport::ok() const { return firstProblem().empty(); }

std::string TrustReport::firstProblem() const {
  for (const auto& f : findings) {
    if (f.problem()) return f.text;
  }
  return "";
}

TrustReport checkTrust(const std::map<std::string, std::string>& members, const SignedSums& signedSums,
                       const std::vector<TrustedKey>& keys, const std::string& where) {
  TrustReport report;
  report.isSigned = signedSums.sums.has_value();
  const std::string sumsName(kSumsName), sigName(kSignatureName);
  if (keys.empty()) {
    if (!signedSums.sums && !signedSums.signature) return report;
    if (!signedSums.sums) {
      bundleProblem(report, sigName + " is there but " + sumsName + " is missing");
      return report;
    }
  } else {
    if (!signedSums.sums) {
      bundleProblem(report, "the bundle is not signed: " + sumsName + " missing");
      return report;
    }
    if (!signedSums.signature) {
      bundleProblem(report, "the bundle is not signed: " + sigName + " missing");
      return report;
    }
    auto sig = decodeSignature(*signedSums.signature);
    if (!sig) {
      bundleProblem(report, sigName + " is damaged: " + sig.error().message());
      return report;
    }
    for (const auto& k : keys) {
      if (verifies(k.key.get(), *signedSums.sums, *sig)) {
        report.verifiedBy = k.path;
        report.findings.push_back(
            {"", "the signature of " + sumsName + " verifies with the " + describeKey(k.key.get()) + " key " + k.path,
             Level::info});
        break;
      }
    }
    if (report.verifiedBy.empty()) {
      bundleProblem(report, "the signature of " + sumsName + " does not verify with any of the given keys");
      return report;
    }
  }
  auto listed = parseSums(*signedSums.sums);
  if (!listed) {
    bundleProblem(report, sumsName + " is damaged: " + listed.error().message());
    return report;
  }
  if (keys.empty()) {
    report.findings.push_back(
        {"", "warning: the signature of " + sumsName + " was not checked (no --key given)", Level::warning});
  }
  compareMembers(members, *listed, where, report);
  return report;
}

}  // namespace signing
