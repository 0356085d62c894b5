#include "fs/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "core/byte_size.h"
#include "core/syserr.h"

namespace fs {

namespace {

class SystemSpace final : public SpaceQuery {
 public:
  plinthor::Result<DiskSpace> space(const std::string& path) const override { return QueryDiskSpace(path); }
};

std::string dirOf(const std::string& file) {
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

plinthor::Result<DiskSpace> QueryDiskSpace(const std::string& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return plinthor::fail(plinthor::pathError("statvfs", path, errno));
  DiskSpace s;
  s.available = static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
  s.blockSize = st.f_frsize > 0 ? static_cast<std::uint64_t>(st.f_frsize) : 1;
  return s;
}

const SpaceQuery& systemSpace() {
  static const SystemSpace query;
  return query;
}

std::string noSpaceText(const std::string& path, std::uint64_t needed, std::uint64_t free) {
  return "not enough space at " + path + ": " + plinthor::bytesTextExact(needed) + " needed, " +
         plinthor::bytesTextExact(free) + " free";
}

plinthor::Status CheckRoom(const SpaceQuery& query, const std::string& dir, std::uint64_t bytes) {
  auto space = query.space(dir);
  if (!space) return plinthor::ok();
  const std::uint64_t block = space->blockSize > 0 ? space->blockSize : 1;
  // Files take whole blocks.
  const std::uint64_t rounded =
      bytes % block == 0 || bytes > UINT64_MAX - block ? bytes : bytes + block - bytes % block;
  if (rounded <= space->available) return plinthor::ok();
  return plinthor::fail(noSpaceText(dir, bytes, space->available));
}

plinthor::Error WriteFailure(const std::string& op, const std::string& file, int err, std::uint64_t pending) {
  const std::string system = plinthor::pathError(op, file, err);
  if (err != ENOSPC && err != EDQUOT) return plinthor::Error(system);
  const std::string dir = dirOf(file);
  auto space = QueryDiskSpace(dir);
  const std::uint64_t free = space ? space->available : 0;
  if (pending == 0) {
    return plinthor::Error("not enough space at " + dir + ": " + plinthor::bytesTextExact(free) + " free (" + system +
                           ")");
  }
  return plinthor::Error(noSpaceText(dir, pending, free) + " (" + system + ")");
}

}  // namespace fs
