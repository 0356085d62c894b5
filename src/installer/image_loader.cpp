#include "installer/image_loader.h"

#include <map>
#include <optional>
#include <set>

#include "archive/bundle_index.h"
#include "archive/sha256.h"
#include "core/strings.h"
#include "fs/files.h"
#include "log/logger.h"
#include "signing/trust_check.h"

namespace installer {

namespace {

// Whether the archive may be imported: its digest must match the index's
// when the index records one.
plinthor::Status checkArchive(const archive::BundleIndex& index, const std::string& name, const std::string& path,
                              const std::map<std::string, std::string>& hashed) {
  auto entry = index.sums.find(name);
  if (entry == index.sums.end()) {
    logging::warn(archive::notInIndexText(name));
    return plinthor::ok();
  }
  if (entry->second.empty()) {
    logging::warn(archive::noChecksumText(name));
    return plinthor::ok();
  }
  auto known = hashed.find(name);
  auto digest = known != hashed.end() ? plinthor::Result<std::string>(known->second) : archive::sha256OfFile(path);
  if (!digest) return plinthor::fail(digest.error());
  if (*digest != entry->second) {
    return plinthor::fail(archive::checksumMismatchText(name, entry->second, *digest));
  }
  return plinthor::ok();
}

// The origin check of the directory when keys are given or it is signed:
// the archives that would be imported, the index and every other file that
// SHA256SUMS lists, against SHA256SUMS and its signature. Fills `hashed`
// with the digests, so no archive is read twice.
plinthor::Status checkOrigin(const std::string& dir, const std::vector<std::string>& names,
                             const std::vector<std::string>& keyFiles, std::map<std::string, std::string>& hashed) {
  auto keys = signing::loadTrustedKeys(keyFiles);
  if (!keys) return plinthor::fail(keys.error());
  auto signedSums = signing::readSignedSums(dir);
  if (!signedSums) return plinthor::fail(signedSums.error());
  if (keys->empty() && !signedSums->sums && !signedSums->signature) return plinthor::ok();
  std::set<std::string> members;
  for (const auto& name : names) {
    if (plinthor::endsWith(name, ".tar") || name == archive::kIndexName) members.insert(name);
  }
  if (signedSums->sums) {
    for (const auto& e : signing::parseSums(*signedSums->sums).value_or(std::vector<signing::SumsEntry>{})) {
      if (fs::IsFile(dir + "/" + e.name)) members.insert(e.name);
    }
  }
  logging::info("checking the origin of the images in [" + dir + "] against " + std::string(signing::kSumsName));
  for (const auto& name : members) {
    auto digest = archive::sha256OfFile(dir + "/" + name);
    if (!digest) return plinthor::fail(digest.error());
    hashed[name] = *digest;
  }
  const auto report = signing::checkTrust(hashed, *signedSums, *keys, dir);
  std::string problems;
  for (const auto& f : report.findings) {
    if (f.problem()) {
      problems += (problems.empty() ? "" : "; ") + f.text;
    } else if (f.level == signing::TrustFinding::Level::warning) {
      logging::warn(f.text.substr(f.text.rfind("warning: ", 0) == 0 ? 9 : 0));
    } else {
      logging::info(f.text);
    }
  }
  if (!problems.empty()) return plinthor::fail(problems);
  return plinthor::ok();
}

}  // namespace

plinthor::Status LoadImages(process::Runner& runner, const InstallerOpts& opts, const std::string& baseDir) {
  const std::string dir = baseDir + "/images";
  if (!fs::IsDir(dir)) {
    logging::warn("The image directory [" + dir + "] doesn't exist, skipping the image load");
    return plinthor::ok();
  }
  logging::info("loading the images from the directory [" + dir + "]");
  auto names = fs::ReadDirNames(dir);
  if (!names) return plinthor::fail("error while listing the images from " + dir, names.error());
  std::map<std::string, std::string> hashed;
  if (auto st = checkOrigin(dir, *names, opts.TrustedKeys, hashed); !st) {
    return plinthor::fail("error while checking the images in " + dir, st.error());
  }
  std::optional<archive::BundleIndex> index;
  if (const std::string indexPath = dir + "/" + std::string(archive::kIndexName); fs::IsFile(indexPath)) {
    auto read = archive::readBundleIndex(indexPath);
    if (!read) return plinthor::fail(read.error());
    logging::info("checking the images against the index [" + indexPath + "]");
    index = std::move(*read);
  }
  for (const auto& name : *names) {
    if (!plinthor::endsWith(name, ".tar")) continue;
    const std::string path = dir + "/" + name;
    logging::info("Loading the image from " + path);
    if (index) {
      if (auto st = checkArchive(*index, name, path, hashed); !st) {
        return plinthor::fail("error while loading the image [" + path + "]", st.error());
      }
    }
    if (opts.DryRun) continue;
    if (auto st = runner.ExecOnly(process::GetCmd("ctr", {"-n=k8s.io", "images", "import", path})); !st) {
      return plinthor::fail("error while loading the image [" + path + "]", st.error());
    }
  }
  return plinthor::ok();
}

}  // namespace installer
