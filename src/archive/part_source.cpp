/*
 * Works out which files make up a bundle, then reads them as one stream while hashing it.
 * findBundleParts() settles names, order, sizes and expected digests before any bundle data is
 * read, and PartsSource relies on that result: paths, sizes and, with a listing, sums share one
 * index. read() moves through the parts with index_, and finishPart() checks each one at its end.
 * Because the checks come at the end, a part's bytes have already been handed out when its digest
 * turns out wrong. located() adds the part's name to errors raised by whoever consumes the stream.
 */
#include "archive/part_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "archive/part_names.h"
#include "archive/sha256.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "fs/files.h"
#include "fs/path.h"

namespace archive {

namespace {

// Follows symbolic links. `size` is left untouched on failure, so callers set it to 0 beforehand.
bool isRegular(const std::string& path, std::uint64_t* size = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::string joinIn(const std::string& dir, const std::string& name) {
  return dir == "." ? name : fs::Join({dir, name});
}

// The whole stream's name and the part number when `path` is "X.NNN".
struct PartOf {
  std::string whole;
  unsigned number = 0;
};
std::optional<PartOf> asPart(const std::string& path) {
  // The shortest part name is one character plus the four of ".NNN", such as "a.001".
  if (path.size() < 5) return std::nullopt;
  const std::string whole = path.substr(0, path.size() - 4);
  auto n = partNumber(whole, path);
  if (!n) return std::nullopt;
  return PartOf{whole, *n};
}

// The sums file beside `whole`, when there is one.
plinthor::Result<std::optional<std::vector<SumLine>>> readSums(const std::string& sumsPath) {
  if (!isRegular(sumsPath)) return std::optional<std::vector<SumLine>>{};
  auto text = fs::readWholeFile(sumsPath);
  if (!text) return plinthor::fail(text.error());
  auto lines = parseSums(*text);
  if (!lines) return plinthor::fail(plinthor::Error(fs::Base(sumsPath), lines.error()));
  return std::optional<std::vector<SumLine>>(std::move(*lines));
}

}  // namespace

std::uint64_t BundleParts::totalSize() const {
  std::uint64_t total = 0;
  for (auto s : sizes) total += s;
  return total;
}

bool namesSplitBundle(const std::string& path) {
  // Only the first part has to exist: "X.007" counts as soon as X.001 is there, even if X.007
  // itself is not.
  if (auto part = asPart(path)) return isRegular(partName(part->whole, 1));
  return !isRegular(path) && isRegular(partName(path, 1));
}

plinthor::Result<BundleParts> findBundleParts(const std::string& path) {
  BundleParts set;
  std::string whole;
  // A name like "X.002" without X.001 beside it is not taken as a part; it falls through and is
  // treated as an ordinary file.
  if (auto part = asPart(path); part && isRegular(partName(part->whole, 1))) {
    if (part->number != 1) {
      return plinthor::fail(fs::Base(path) + " is part " + std::to_string(part->number) +
                            " of a split bundle: name its first part " + fs::Base(partName(part->whole, 1)));
    }
    whole = part->whole;
  } else if (std::uint64_t size = 0; isRegular(path, &size) || !isRegular(partName(path, 1))) {
    // One file (or nothing, which the open reports).
    set.paths = {path};
    // Stays 0 when the path is not a regular file.
    set.sizes = {size};
    set.whole = path;
    const std::string sumsPath = sumsName(path);
    auto sums = readSums(sumsPath);
    if (!sums) return plinthor::fail(sums.error());
    if (*sums) {
      for (const auto& l : **sums) {
        if (l.name == fs::Base(path)) {
          set.wholeSum = l.sha256;
          set.sumsFile = sumsPath;
        }
      }
    }
    return set;
  } else {
    whole = path;
  }

  set.split = true;
  set.whole = whole;
  const std::string dir = fs::Dir(whole);
  const std::string base = fs::Base(whole);
  auto names = fs::ReadDirNames(dir);
  if (!names) return plinthor::fail(names.error());
  // Ordered by number, which the search for gaps below depends on.
  std::map<unsigned, std::string> found;  // number to name
  for (const auto& name : *names) {
    if (auto n = partNumber(base, name); n && isRegular(joinIn(dir, name))) found[*n] = name;
  }
  const std::string sumsPath = sumsName(whole);
  auto sums = readSums(sumsPath);
  if (!sums) return plinthor::fail(sums.error());

  std::vector<std::string> problems;
  std::vector<std::pair<unsigned, std::string>> listed;  // number, digest
  if (*sums) {
    set.sumsFile = sumsPath;
    for (const auto& l : **sums) {
      if (l.name == base) set.wholeSum = l.sha256;
      if (auto n = partNumber(base, l.name)) listed.emplace_back(*n, l.sha256);
    }
    // The listing must name parts 1, 2, 3 and so on in that order. With 001 and 003 listed, index
    // 1 holds 3, so 003 is reported in place of 002. Only the first mismatch is reported, as later
    // entries would mostly be off by the same shift. Passing this check is what lets listed[n - 1]
    // stand for part n further down.
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (listed[i].first != i + 1) {
        problems.push_back(fs::Base(sumsPath) + " lists " + partName(base, listed[i].first) + " in place of " +
                           partName(base, static_cast<unsigned>(i + 1)));
        break;
      }
    }
    for (const auto& [n, sum] : listed) {
      if (!found.contains(n)) {
        problems.push_back("part " + partName(base, n) + " is missing (" + fs::Base(sumsPath) + " lists " +
                           std::to_string(listed.size()) + " parts)");
      }
    }
    for (const auto& [n, name] : found) {
      // A listing in order covers exactly 1 to listed.size(), so a higher number on disk is one it
      // does not know.
      if (n > listed.size()) problems.push_back("part " + name + " is not listed in " + fs::Base(sumsPath));
    }
  } else {
    // Without a listing only gaps can be noticed: 001 and 003 show that 002 is missing, but a lost
    // last part leaves no trace here.
    unsigned expect = 1;
    for (const auto& [n, name] : found) {
      if (n != expect) {
        problems.push_back("part " + partName(base, expect) + " is missing (" + name + " exists)");
        break;
      }
      ++expect;
    }
    if (found.empty()) problems.push_back("part " + partName(base, 1) + " is missing");
  }
  if (!problems.empty()) return plinthor::fail(plinthor::join(problems, "; "));

  const unsigned count = *sums ? static_cast<unsigned>(listed.size()) : static_cast<unsigned>(found.size());
  for (unsigned n = 1; n <= count; ++n) {
    const std::string p = joinIn(dir, partName(base, n));
    std::uint64_t size = 0;
    isRegular(p, &size);
    set.paths.push_back(p);
    set.sizes.push_back(size);
    if (*sums) set.sums.push_back(listed[n - 1].second);
  }
  return set;
}

// Needs a listing that covers part i, as it reads parts_.sums[i].
plinthor::Error PartsSource::misplaced(std::size_t i, const std::string& digest) const {
  return plinthor::Error("part " + fs::Base(parts_.paths[i]) + " is damaged or out of place: its SHA-256 is " +
                         digest + ", " + fs::Base(parts_.sumsFile) + " lists " + parts_.sums[i]);
}

plinthor::Status PartsSource::finishPart() {
  const std::size_t i = index_.load();
  // The next part goes into the same hasher with no reset in between, so this relies on
  // hexDigest() starting it afresh.
  const std::string digest = part_.hexDigest();
  fd_.reset();
  // Compared before the size, so a listed part that was altered is reported by its digest.
  if (i < parts_.sums.size() && digest != parts_.sums[i]) return plinthor::fail(misplaced(i, digest));
  if (parts_.split && i < parts_.sizes.size() && inPart_ != parts_.sizes[i]) {
    return plinthor::fail(parts_.paths[i] + " changed size while being read");
  }
  // Moves on only after the checks pass, so an error still finds index_ at the part that failed.
  index_.store(i + 1);
  return plinthor::ok();
}

// Loops until it has bytes, an error or the end of the last part, so an empty part never looks
// like the end of the stream. `cap` must be above 0, because a read of 0 bytes is taken as the end
// of the current part.
plinthor::Result<std::size_t> PartsSource::read(char* buf, std::size_t cap) {
  for (;;) {
    const std::size_t i = index_.load();
    if (i >= parts_.paths.size()) {
      // exchange() makes this check run once, however often read() is called at the end.
      if (!exhausted_.exchange(true) && !parts_.wholeSum.empty()) {
        const std::string digest = whole_.hexDigest();
        if (digest != parts_.wholeSum) {
          return plinthor::fail("the " + std::string(parts_.split ? "parts of " : "") + fs::Base(parts_.whole) +
                                (parts_.split ? " together have" : " has") + " SHA-256 " + digest + ", " +
                                fs::Base(parts_.sumsFile) + " lists " + parts_.wholeSum);
        }
      }
      return std::size_t{0};
    }
    const std::string& path = parts_.paths[i];
    if (!fd_.valid()) {
      fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd_.valid()) return plinthor::fail(plinthor::pathError("open", path, errno));
      (void)::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
      inPart_ = 0;
    }
    const ssize_t n = ::read(fd_.get(), buf, cap);
    if (n < 0) {
      // An interrupted read is repeated; the descriptor is still open, so it goes on from the same
      // position.
      if (errno == EINTR) continue;
      return plinthor::fail(plinthor::pathError("read", path, errno));
    }
    if (n == 0) {
      if (auto st = finishPart(); !st) return plinthor::fail(st.error());
      continue;
    }
    const auto got = static_cast<std::size_t>(n);
    part_.update(buf, got);
    whole_.update(buf, got);
    inPart_ += got;
    consumed_ += got;
    return got;
  }
}

// Uses only the two atomics and parts_, which read() does not change. Expects at least one path,
// which findBundleParts() provides.
plinthor::Error PartsSource::located(const plinthor::Error& error) const {
  if (!parts_.split) return error;
  const bool done = exhausted_.load();
  // After the last part index_ equals the number of paths, so it is held at the last one: with
  // three parts, 3 becomes 2.
  const std::size_t i = std::min(index_.load(), parts_.paths.size() - 1);
  const std::string name = fs::Base(parts_.paths[i]);
  if (plinthor::contains(error.message(), name)) return error;
  // A stream that breaks inside a listed part: the part's digest tells
  // whether it is the wrong one.
  if (!done && i < parts_.sums.size()) {
    // Hashes the file again from the start, since part_ has seen only the bytes read so far. If
    // that fails, the general wording below is used.
    auto digest = sha256OfFile(parts_.paths[i]);
    if (digest && *digest != parts_.sums[i]) return misplaced(i, *digest);
  }
  return plinthor::Error((done ? "after the last part " : "in part ") + name, error);
}

}  // namespace archive
