// Free space of file systems, and the one way the tool reports that a file
// system has too little of it: before work starts (a check against the
// figures) and when a write fails anyway (ENOSPC, EDQUOT).
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"

namespace fs {

struct DiskSpace {
  std::uint64_t available = 0;  // bytes free for unprivileged users
  std::uint64_t blockSize = 1;  // allocation unit: files take whole blocks
};

// statvfs of path: available blocks times fragment size. Fails with
// "statvfs PATH: <reason>".
plinthor::Result<DiskSpace> QueryDiskSpace(const std::string& path);

// The free-space figures behind an interface, so callers can be tested
// against a small disk.
class SpaceQuery {
 public:
  virtual ~SpaceQuery() = default;
  virtual plinthor::Result<DiskSpace> space(const std::string& path) const = 0;
};
// QueryDiskSpace itself.
const SpaceQuery& systemSpace();

// "not enough space at PATH: 1.5 MiB (1572864 bytes) needed, 12.0 KiB
// (12288 bytes) free".
std::string noSpaceText(const std::string& path, std::uint64_t needed, std::uint64_t free);

// Succeeds when the file system of `dir` has room for `bytes` more (rounded
// up to whole blocks), else fails with noSpaceText. A file system whose
// space cannot be queried counts as having room: the write itself then
// decides.
plinthor::Status CheckRoom(const SpaceQuery& query, const std::string& dir, std::uint64_t bytes);

// The error of a failed write-side step (`op` on `file`, `pending` bytes not
// yet written, 0 when unknown): for ENOSPC and EDQUOT noSpaceText for
// file's directory (only the free bytes when `pending` is 0) with the
// system's words in brackets, else "<op> <file>: <reason>".
plinthor::Error WriteFailure(const std::string& op, const std::string& file, int err, std::uint64_t pending);

}  // namespace fs
