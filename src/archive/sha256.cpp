/*
 * Hashes a descriptor's bytes from its current position to the end in pieces of at most 1 MiB, so
 * memory use does not grow with the file; the path version opens the file and hands over to the
 * same loop.
 */
#include "archive/sha256.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/syserr.h"
#include "fs/fd.h"

namespace archive {

namespace {

constexpr std::size_t kReadSize = 1 << 20;

}  // namespace

plinthor::Result<std::string> sha256OfFd(int fd, const std::string& path,
                                         const std::function<void(std::uint64_t)>& onRead) {
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<char[]> buf(new char[kReadSize]);
  plinthor::Sha256Hasher h;
  for (;;) {
    const ssize_t n = ::read(fd, buf.get(), kReadSize);
    if (n < 0) {
      // A signal that interrupts the read before any data arrives is no failure, so the read is
      // repeated.
      if (errno == EINTR) continue;
      return plinthor::fail(plinthor::pathError("read", path, errno));
    }
    if (n == 0) break;
    // A read may return less than asked for, so only the n bytes received are hashed.
    h.update(buf.get(), static_cast<std::size_t>(n));
    if (onRead) onRead(static_cast<std::uint64_t>(n));
  }
  return h.hexDigest();
}

plinthor::Result<std::string> sha256OfFile(const std::string& path) {
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return plinthor::fail(plinthor::pathError("open", path, errno));
  return sha256OfFd(fd.get(), path);
}

}  // namespace archive
