/*
 * Hands each .tar archive of the image directory to ctr one at a time and stops at the first
 * failure. LoadImages reads the index once, before the loop, so an unreadable index fails the run
 * before an import starts. checkArchive then hashes an archive right before its own import, so
 * when a later archive mismatches, the earlier ones are already in containerd.
 */
#include "installer/image_loader.h"

#include <optional>

#include "archive/bundle_index.h"
#include "archive/sha256.h"
#include "core/strings.h"
#include "fs/files.h"
#include "log/logger.h"

namespace installer {

namespace {

// Whether the archive may be imported: its digest must match the index's
// when the index records one.
plinthor::Status checkArchive(const archive::BundleIndex& index, const std::string& name, const std::string& path) {
  // The key is the bare file name, not the path, so the index has to name archives as they appear
  // in the directory.
  auto entry = index.sums.find(name);
  if (entry == index.sums.end()) {
    logging::warn(archive::notInIndexText(name));
    return plinthor::ok();
  }
  if (entry->second.empty()) {
    logging::warn(archive::noChecksumText(name));
    return plinthor::ok();
  }
  auto digest = archive::sha256OfFile(path);
  if (!digest) return plinthor::fail(digest.error());
  if (*digest != entry->second) {
    return plinthor::fail(archive::checksumMismatchText(name, entry->second, *digest));
  }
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
  // Stays empty when the directory has no index file; the loop then skips checkArchive and gives
  // no warning per archive.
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
      if (auto st = checkArchive(*index, name, path); !st) {
        return plinthor::fail("error while loading the image [" + path + "]", st.error());
      }
    }
    // Stands after the digest check on purpose: moved above it, a dry run would pass a bundle that
    // the real run rejects.
    if (opts.DryRun) continue;
    if (auto st = runner.ExecOnly(process::GetCmd("ctr", {"-n=k8s.io", "images", "import", path})); !st) {
      return plinthor::fail("error while loading the image [" + path + "]", st.error());
    }
  }
  return plinthor::ok();
}

}  // namespace installer
