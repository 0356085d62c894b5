/*
 * Clears an earlier bundle out of the work directory and estimates the bytes a new one still
 * needs. Removal first gathers final names, then unlinks each in finished and temporary form. The
 * estimate sums the tar size once, at construction; later answers are arithmetic on that total.
 */
#include "transfer/bundle_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "archive/part_names.h"
#include "archive/tar_header.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "fs/files.h"
#include "fs/path.h"
#include "transfer/stop.h"

namespace transfer {

plinthor::Status removeOldBundle(const std::string& workDir, const std::string& name) {
  std::vector<std::string> old = {name, archive::sumsName(name)};
  if (auto names = fs::ReadDirNames(workDir)) {
    for (const auto& n : *names) {
      // A part may survive only as "NAME.001.tmp", so the suffix is cut before the number is
      // parsed. With both forms present the base is listed twice, and the second unlink just meets
      // ENOENT.
      const std::string base = plinthor::endsWith(n, ".tmp") ? n.substr(0, n.size() - 4) : n;
      if (archive::partNumber(name, base)) old.push_back(base);
    }
  }
  for (const auto& n : old) {
    for (const std::string& path : {fs::Join({workDir, n}), fs::Join({workDir, n + ".tmp"})}) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return plinthor::fail(fatalError("error while deleting the file " + path,
                                         plinthor::Error(plinthor::pathError("remove", path, errno))));
      }
    }
  }
  return plinthor::ok();
}

BundleEstimate::BundleEstimate(const std::vector<std::string>& files, archive::Compression compression)
    : gzip_(compression == archive::Compression::Gzip) {
  const std::uint64_t block = archive::kTarBlockSize;
  for (const auto& f : files) {
    struct stat st {};
    // A path that cannot be read or is no regular file adds nothing to the total.
    if (::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // With 512-byte blocks, a 1000-byte file counts 512 + 1000 + 24 = 1536.
    tarBytes_ += block + size + archive::tarPadding(size);
  }
  // A tar ends with two zero blocks, so even an empty list has a size.
  tarBytes_ += 2 * block;
}

std::uint64_t BundleEstimate::remaining(std::uint64_t written, std::uint64_t pending) const {
  // Comparing first keeps the unsigned subtraction from wrapping once more than the tar's size is
  // written.
  const std::uint64_t rest = gzip_ && tarBytes_ > written ? tarBytes_ - written : 0;
  return std::max(rest, pending);
}

}  // namespace transfer
