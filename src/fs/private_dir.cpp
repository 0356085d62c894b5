#include "fs/private_dir.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "core/syserr.h"
#include "fs/fd.h"
#include "fs/signal_cleanup.h"

namespace fs {

namespace {

// $TMPDIR when the operator set one, else empty.
std::string operatorTmpdir() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr ? t : "";
}

// $TMPDIR when the operator set one; else the memory-backed /dev/shm, so the
// secrets never reach a disk block; else /tmp (a chroot or container without it).
std::string tempRoot() {
  if (std::string t = operatorTmpdir(); !t.empty()) return t;
  struct stat st {};
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  return "/tmp";
}

}  // namespace

std::string PrivateDir::DiskRoot() {
  if (std::string t = operatorTmpdir(); !t.empty()) return t;
  return "/var/tmp";
}

plinthor::Result<PrivateDir> PrivateDir::Create(std::string_view prefix, std::string_view root) {
  std::string dir = (root.empty() ? tempRoot() : std::string(root)) + "/" + std::string(prefix) + "XXXXXX";
  const std::string pattern = dir;
  if (dir.size() >= PATH_MAX) return plinthor::fail(plinthor::pathError("mkdtemp", pattern, ENAMETOOLONG));
  if (::mkdtemp(dir.data()) == nullptr) return plinthor::fail(plinthor::pathError("mkdtemp", pattern, errno));
  auto slot = RegisterCleanup(dir, CleanupKind::Dir);
  if (!slot) {
    ::rmdir(dir.c_str());
    return plinthor::fail("mkdtemp " + pattern + ": " + slot.error().message());
  }
  PrivateDir made(std::move(dir), *slot);
  // mkdtemp's 0700 is narrowed by the umask; the owner needs all three bits.
  if (::chmod(made.path_.c_str(), 0700) != 0) return plinthor::fail(plinthor::pathError("chmod", made.path_, errno));
  return made;
}

PrivateDir::PrivateDir(PrivateDir&& other) noexcept
    : path_(std::exchange(other.path_, {})), slot_(std::exchange(other.slot_, -1)) {}

PrivateDir& PrivateDir::operator=(PrivateDir&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

plinthor::Result<std::string> PrivateDir::WriteFile(std::string_view name, std::string_view data) const {
  const std::string file = path_ + "/" + std::string(name);
  if (path_.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return plinthor::fail(plinthor::pathError("open", file, EINVAL));
  }
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return plinthor::fail(plinthor::pathError("open", file, errno));
  auto failed = [&](const char* op) {
    const int err = errno;
    ::unlink(file.c_str());
    return plinthor::fail(plinthor::pathError(op, file, err));
  };
  if (::fchmod(fd.get(), 0600) != 0) return failed("chmod");
  while (!data.empty()) {
    const ssize_t n = ::write(fd.get(), data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return failed("write");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return file;
}

void PrivateDir::Remove() {
  if (path_.empty()) return;
  RemoveDirEntries(path_.c_str());
  // A handler that took the slot is cleaning it and ends the process.
  ReleaseCleanup(slot_);
  path_.clear();
  slot_ = -1;
}

}  // namespace fs
