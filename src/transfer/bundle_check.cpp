/*
 * Reads a bundle's parts as one stream while drawing progress, and compares files' digests with a
 * bundle's index. readBundleFile finds the parts and hands them to readBundleParts, where
 * archive::readBundle pulls its bytes through a source that reports each read to the progress
 * line. checkAgainstIndex does no reading: it takes digests already computed and turns differences
 * into findings.
 */
#include "transfer/bundle_check.h"

#include <algorithm>

#include "archive/part_source.h"
#include "signing/sums_file.h"
#include "transfer/bundle_trust.h"
#include "transfer/progress.h"
#include "transfer/scripts.h"

namespace transfer {

namespace {

// Draws the progress of the compressed bytes read.
class ProgressSource : public archive::ByteSource {
 public:
  ProgressSource(archive::PartsSource& inner, ProgressLine& line, std::uint64_t total)
      : inner_(inner), line_(line), total_(total) {}
  plinthor::Result<std::size_t> read(char* buf, std::size_t cap) override {
    auto n = inner_.read(buf, cap);
    // Updated after the read, so consumed() already covers these bytes. A read of 0 bytes, the end
    // of the stream, sets the last argument; a failed read draws nothing.
    if (n) line_.update(inner_.consumed(), total_, *n == 0);
    return n;
  }

 private:
  archive::PartsSource& inner_;
  ProgressLine& line_;
  std::uint64_t total_;
};

}  // namespace

const std::array<std::string_view, 3>& companionFiles() {
  static constexpr std::array<std::string_view, 3> kNames = {archive::kIndexName, kPushScript, kPushMonoScript};
  return kNames;
}

bool isCompanion(std::string_view name) {
  return std::ranges::find(companionFiles(), name) != companionFiles().end() || signing::isSumsFile(name);
}

plinthor::Result<archive::BundleContents> readBundleFile(const std::string& path, archive::BundleSink* sink,
                                                         std::ostream& out, bool showProgress,
                                                         const std::string& label) {
  auto parts = archive::findBundleParts(path);
  if (!parts) return plinthor::fail(parts.error());
  return readBundleParts(std::move(*parts), sink, out, showProgress, label);
}

plinthor::Result<archive::BundleContents> readBundleParts(archive::BundleParts parts, archive::BundleSink* sink,
                                                          std::ostream& out, bool showProgress,
                                                          const std::string& label) {
  // Taken first, because the next line moves the parts away.
  const std::uint64_t total = parts.totalSize();
  archive::PartsSource raw(std::move(parts));
  ProgressLine line(out, label, showProgress);
  // Holds references to raw and line, so both must be declared before it.
  ProgressSource counted(raw, line, total);
  archive::BundleReadOptions options;
  options.keep = trustFilesKept();
  auto contents = archive::readBundle(counted, sink, options);
  // Comes before the error check, so the progress line is ended on failure too.
  line.finish();
  if (!contents) return plinthor::fail(raw.located(contents.error()));
  return contents;
}

std::vector<Finding> checkAgainstIndex(const archive::BundleIndex& index,
                                       const std::map<std::string, std::string>& present, std::string_view where) {
  // Keyed by name so that the findings of both loops come out in one name order. With a and c in
  // the index, and b and a differing c present, the result is a missing, b not in the index, c
  // mismatched.
  std::map<std::string, Finding> byName;
  for (const auto& [name, want] : index.sums) {
    auto p = present.find(name);
    if (p == present.end()) {
      // Absence is tested before the empty checksum, so a listed file that is absent is a problem
      // even when the index has no checksum for it.
      byName[name] = {name, archive::missingFileText(name, where), true};
    } else if (want.empty()) {
      byName[name] = {name, "warning: " + archive::noChecksumText(name), false};
    } else if (p->second != want) {
      byName[name] = {name, archive::checksumMismatchText(name, want, p->second), true};
    }
  }
  for (const auto& [name, digest] : present) {
    if (!index.sums.contains(name) && !isCompanion(name)) {
      byName[name] = {name, "warning: " + archive::notInIndexText(name), false};
    }
  }
  std::vector<Finding> findings;
  for (auto& [name, f] : byName) findings.push_back(std::move(f));
  return findings;
}

}  // namespace transfer
