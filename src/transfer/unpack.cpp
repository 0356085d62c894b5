#include "transfer/unpack.h"

#include <fcntl.h>

#include <set>
#include <utility>
#include <vector>

#include "archive/part_source.h"
#include "fs/atomic_file.h"
#include "fs/files.h"
#include "fs/path.h"
#include "transfer/bundle_check.h"
#include "transfer/bundle_trust.h"
#include "transfer/stop.h"

namespace transfer {

namespace {

// Writes each entry to a temporary file that waits for the verdict.
class PendingFiles : public archive::BundleSink {
 public:
  PendingFiles(std::string dir, const fs::SpaceQuery& space) : dir_(std::move(dir)), space_(space) {}

  plinthor::Status begin(const archive::TarFileEntry& entry) override {
    // Every file waits beside the others, so the room left must hold it.
    if (auto st = fs::CheckRoom(space_, dir_, entry.size); !st) return st;
    // Permission bits only: a bundle must not plant set-id programs.
    auto f = fs::AtomicFile::Create(fs::Join({dir_, entry.name}), {entry.mode & 0777});
    if (!f) return plinthor::fail(f.error());
    files_.emplace_back(entry.name, std::move(*f));
    written_ = flushed_ = 0;
    return plinthor::ok();
  }
  plinthor::Status data(const char* bytes, std::size_t n) override {
    fs::AtomicFile& f = files_.back().second;
    if (auto st = f.Write(std::string_view(bytes, n)); !st) return st;
    // Start writing back what has piled up, so that the disk works while
    // the stream is still being read and the final flush finds little left.
    written_ += n;
    if (written_ - flushed_ >= kWriteBehind) {
      (void)::sync_file_range(f.fd(), static_cast<off_t>(flushed_), static_cast<off_t>(written_ - flushed_),
                              SYNC_FILE_RANGE_WRITE);
      flushed_ = written_;
    }
    return plinthor::ok();
  }
  plinthor::Status end(const std::string&) override { return plinthor::ok(); }

  std::vector<std::pair<std::string, fs::AtomicFile>>& files() { return files_; }

 private:
  static constexpr std::uint64_t kWriteBehind = 8 << 20;

  std::string dir_;
  const fs::SpaceQuery& space_;
  std::vector<std::pair<std::string, fs::AtomicFile>> files_;
  std::uint64_t written_ = 0, flushed_ = 0;  // of the current file
};

// The least a bundle of `compressed` bytes unpacks to: gzip and zstd add at
// most about 0.01 % to data they cannot shrink, plus headers; the margin
// also covers the tar headers, which are not unpacked.
std::uint64_t leastContent(std::uint64_t compressed) {
  const std::uint64_t margin = compressed / 1000 + (1 << 20);
  return compressed > margin ? compressed - margin : 0;
}

}  // namespace

plinthor::Status unpackBundle(const UnpackOptions& opts, std::ostream& out) {
  auto keys = loadKeys(opts.keys);
  if (!keys) return plinthor::fail(keys.error());
  const std::string dir = opts.dir.empty() ? "." : opts.dir;
  if (!fs::IsDir(dir)) {
    if (auto st = fs::MkdirAll(dir, 0755); !st) {
      return plinthor::fail(fatalError("error while creating the dir " + dir, st.error()));
    }
  }
  const std::string failed = "error while unpacking the bundle [" + opts.bundle + "]";
  out << "unpacking the bundle " << opts.bundle << " into " << dir << "\n" << std::flush;

  const fs::SpaceQuery& space = opts.space != nullptr ? *opts.space : fs::systemSpace();
  auto parts = archive::findBundleParts(opts.bundle);
  if (!parts) return plinthor::fail(fatalError(failed, parts.error()));
  if (auto st = fs::CheckRoom(space, dir, leastContent(parts->totalSize())); !st) {
    return plinthor::fail(fatalError(failed, st.error()));
  }
  PendingFiles pending(dir, space);
  auto contents = readBundleParts(std::move(*parts), &pending, out, opts.showProgress, "unpacking");
  if (!contents) return plinthor::fail(fatalError(failed, contents.error()));
  if (!contents->index) return plinthor::fail(fatalError(failed, plinthor::Error("the bundle holds no index.yaml")));
  auto index = archive::parseBundleIndex(*contents->index);
  if (!index) return plinthor::fail(fatalError(failed, index.error().wrap("error while reading index.yaml")));

  std::map<std::string, std::string> present;
  for (const auto& f : contents->files) present[f.entry.name] = f.sha256;
  std::set<std::string> refused;
  std::string problems;
  for (const auto& finding : checkAgainstIndex(*index, present, "the bundle")) {
    out << finding.text << "\n";
    if (!finding.problem) continue;
    refused.insert(finding.file);
    problems += (problems.empty() ? "" : "; ") + finding.text;
  }
  // With keys nothing is kept unless the whole bundle holds; without, a
  // member SHA256SUMS refutes is refused like one the index refutes.
  bool refuseAll = false;
  for (const auto& finding : checkBundleTrust(*contents, *keys).findings) {
    out << finding.text << "\n";
    if (!finding.problem()) continue;
    refuseAll = refuseAll || !keys->empty() || finding.member.empty();
    refused.insert(finding.member);
    problems += (problems.empty() ? "" : "; ") + finding.text;
  }
  if (refuseAll) {
    out << std::flush;
    return plinthor::fail(fatalError(failed, plinthor::Error(problems)));
  }
  std::size_t created = 0;
  for (auto& [name, file] : pending.files()) {
    if (refused.contains(name)) continue;  // its temporary file goes with `pending`
    if (auto st = file.Commit(); !st) return plinthor::fail(fatalError(failed, st.error()));
    out << "created the file " << file.path() << "\n";
    ++created;
  }
  out << std::flush;
  if (!problems.empty()) return plinthor::fail(fatalError(failed, plinthor::Error(problems)));
  out << "Complete. " << created << " files unpacked into " << dir << "\n" << std::flush;
  return plinthor::ok();
}

}  // namespace transfer
