/*
 * Hashes the image tars of a bundle file or a directory and compares the digests with the index,
 * then with the signed checksums. The entry point loads the keys, picks the bundle or directory
 * path by what the target is, and hands both the same report to fill. Each path gathers a map of
 * file name to SHA-256 digest, which the index check and the origin check then read. Findings are
 * collected rather than returned, so one bad file does not hide the next, and the printed report
 * decides the final status.
 */
#include "transfer/verify.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <vector>

#include "archive/part_source.h"
#include "archive/sha256.h"
#include "archive/tar_reader.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "fs/fd.h"
#include "fs/files.h"
#include "fs/path.h"
#include "signing/trust_check.h"
#include "transfer/bundle_check.h"
#include "transfer/bundle_trust.h"
#include "transfer/progress.h"
#include "transfer/stop.h"

namespace transfer {

namespace {

// Findings sorted by severity in the order they were added. Only problems make the command fail;
// notes come from the origin check alone.
struct Report {
  std::vector<std::string> notes;
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
  std::size_t checked = 0;

  void add(const Finding& f) { (f.problem ? problems : warnings).push_back(f.text); }
  void add(const signing::TrustReport& trust) {
    for (const auto& f : trust.findings) {
      using Level = signing::TrustFinding::Level;
      (f.level == Level::problem ? problems : f.level == Level::warning ? warnings : notes).push_back(f.text);
    }
  }
};

// Each early return leaves a problem behind, because the later checks need what the failed step
// would have given: no contents means no index, and no index means nothing to compare.
void checkBundle(const std::string& path, std::ostream& out, bool showProgress,
                 const std::vector<signing::TrustedKey>& keys, Report& report) {
  auto contents = readBundleFile(path, nullptr, out, showProgress, "verifying");
  if (!contents) {
    report.problems.push_back("the bundle is unusable: " + contents.error().message());
    return;
  }
  // Set before the index is looked at, so the summary still counts the files read when the index
  // is missing or malformed.
  report.checked = contents->files.size();
  if (!contents->index) {
    report.problems.push_back("the bundle holds no index.yaml");
    return;
  }
  auto index = archive::parseBundleIndex(*contents->index);
  if (!index) {
    report.problems.push_back("error while reading index.yaml: " + index.error().message());
    return;
  }
  std::map<std::string, std::string> present;
  // If a name occurs twice in the bundle, the digest of the later entry replaces the earlier one,
  // while the checked count includes both.
  for (const auto& f : contents->files) present[f.entry.name] = f.sha256;
  for (const auto& f : checkAgainstIndex(*index, present, "the bundle")) report.add(f);
  report.add(checkBundleTrust(*contents, keys));
}

// Works in two passes: first it collects the names and sizes of the files to hash, then it hashes
// them. The total for the progress line is thus known before the first byte is read.
void checkDirectory(const std::string& path, std::ostream& out, bool showProgress,
                    const std::vector<signing::TrustedKey>& keys, Report& report) {
  // A work directory keeps its tars under images/, an unpacked bundle beside the index.
  const std::string imagesDir = fs::Join({path, "images"});
  const std::string tarDir = fs::IsDir(imagesDir) ? imagesDir : path;
  const std::string indexPath = fs::Join({path, std::string(archive::kIndexName)});
  if (!fs::IsFile(indexPath)) {
    report.problems.push_back("there is no " + std::string(archive::kIndexName) + " in " + path);
    return;
  }
  auto index = archive::readBundleIndex(indexPath);
  if (!index) {
    report.problems.push_back(index.error().message());
    return;
  }
  auto names = fs::ReadDirNames(tarDir);
  if (!names) {
    report.problems.push_back(names.error().message());
    return;
  }
  // Read before the files are chosen, since the sums decide which extra files need a digest.
  auto signedSums = signing::readSignedSums(path);
  if (!signedSums) {
    report.problems.push_back(signedSums.error().message());
    return;
  }
  // Given keys force the origin check even when nothing is signed, so an unsigned directory cannot
  // pass unnoticed.
  const bool trustChecked = !keys.empty() || signedSums->sums || signedSums->signature;
  // The index and the push scripts sit beside SHA256SUMS; the tars may not.
  auto located = [&](const std::string& name) { return fs::Join({isCompanion(name) ? path : tarDir, name}); };
  // The tars in the directory and every file the index names; for the
  // origin check also the companions and every file SHA256SUMS lists.
  std::map<std::string, std::uint64_t> toHash;
  // Adds a name only if it is a regular file. A missing one is skipped without a message here, and
  // its absence from the digests is left to the checks below. A name offered by several sources is
  // hashed once, as the map holds it once.
  auto consider = [&](const std::string& name) {
    struct stat st {};
    const std::string p = located(name);
    if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) toHash[name] = static_cast<std::uint64_t>(st.st_size);
  };
  if (trustChecked) {
    for (const auto name : companionFiles()) consider(std::string(name));
    if (signedSums->sums) {
      // Sums that do not parse add no names here; the origin check later receives the same sums.
      const auto listed = signing::parseSums(*signedSums->sums).value_or(std::vector<signing::SumsEntry>{});
      for (const auto& e : listed) consider(e.name);
    }
  }
  for (const auto& name : *names) {
    if (plinthor::endsWith(name, ".tar")) consider(name);
  }
  for (const auto& [name, sum] : index->sums) {
    // Tested before the name is joined to a directory, so a refused name is reported and not
    // looked up from the index.
    if (const std::string why = archive::flatNameProblem(name); !why.empty()) {
      report.problems.push_back("index.yaml names [" + name + "], " + why);
      continue;
    }
    consider(name);
  }
  // For files of 100 and 50 bytes the total is 150, and done runs on across both instead of
  // restarting.
  std::uint64_t total = 0, done = 0;
  for (const auto& [name, size] : toHash) total += size;
  ProgressLine line(out, "verifying", showProgress);
  std::map<std::string, std::string> present;
  for (const auto& [name, size] : toHash) {
    const std::string p = located(name);
    fs::UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    // Starts out as the open error, taken while errno is still fresh; a successful open replaces
    // it with the hashing result.
    plinthor::Result<std::string> digest = plinthor::fail(plinthor::pathError("open", p, errno));
    if (fd.valid()) {
      digest = archive::sha256OfFd(fd.get(), p, [&](std::uint64_t n) { line.update(done += n, total); });
    }
    if (!digest) {
      report.problems.push_back(digest.error().message());
      continue;
    }
    present[name] = *digest;
  }
  line.update(done, total, true);
  line.finish();
  // Files that failed to open or hash are not counted.
  report.checked = present.size();
  for (const auto& f : checkAgainstIndex(*index, present, tarDir)) {
    // A file the index names that could not be read is already reported.
    if (f.problem && !present.contains(f.file) && toHash.contains(f.file)) continue;
    report.add(f);
  }
  if (trustChecked) report.add(signing::checkTrust(present, *signedSums, keys, path));
}

}  // namespace

plinthor::Status verifyImages(const std::string& path, std::ostream& out, bool showProgress,
                              const std::vector<std::string>& keyFiles) {
  // Loaded first, so a bad key ends the command before any output or reading.
  auto keys = loadKeys(keyFiles);
  if (!keys) return plinthor::fail(keys.error());
  Report report;
  if (fs::IsDir(path)) {
    out << "verifying the directory " << path << "\n" << std::flush;
    checkDirectory(path, out, showProgress, *keys, report);
  } else if (fs::IsFile(path) || archive::namesSplitBundle(path)) {
    out << "verifying the bundle " << path << "\n" << std::flush;
    checkBundle(path, out, showProgress, *keys, report);
  } else {
    struct stat st {};
    // A missing path keeps its own stat error, such as ENOENT; one that exists but is of no usable
    // type gets ENOTDIR.
    const int err = ::stat(path.c_str(), &st) == 0 ? ENOTDIR : errno;
    return plinthor::fail(
        fatalError("error while reading " + path, plinthor::Error(plinthor::pathError("stat", path, err))));
  }
  for (const auto& n : report.notes) out << n << "\n";
  for (const auto& p : report.problems) out << p << "\n";
  for (const auto& w : report.warnings) out << w << "\n";
  out << "checked " << report.checked << " files of " << path << ": " << report.problems.size() << " problems, "
      << report.warnings.size() << " warnings\n"
      << std::flush;
  // Tested after the whole report is printed. Three warnings and no problems still return ok.
  if (!report.problems.empty()) {
    return plinthor::fail(
        fatalError("verification of " + path + " failed: " + std::to_string(report.problems.size()) + " problems"));
  }
  return plinthor::ok();
}

}  // namespace transfer
