#include "fs/private_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/syserr.h"
#include "fs/fd.h"

namespace fs {

namespace {

// The live directories, readable from a signal handler on any thread: a
// slot's path is written before it turns live, and whoever moves it out of
// the live state (the owner to free it, a handler to clean it) owns it.
enum SlotState : int { kFree, kClaimed, kLive, kCleaning };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
constexpr int kSlots = 32;
Slot gSlots[kSlots];

constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction gSaved[NSIG];

// Removes the entries of dir (one level) and then dir. Only system calls,
// so a signal handler can use it.
void removeEntries(const char* dir) {
  for (int pass = 0; pass < 3; ++pass) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ::rmdir(dir);  // an empty directory that cannot be listed still goes
      return;
    }
    bool removedAny = false;
    alignas(8) char buf[4096];
    ssize_t n;
    while ((n = ::getdents64(fd, buf, sizeof buf)) > 0) {
      for (ssize_t off = 0; off < n;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buf + off);
        off += d->d_reclen;
        const char* name = d->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        if (::unlinkat(fd, name, 0) == 0) removedAny = true;
      }
    }
    ::close(fd);
    // A file made while the entries were read needs another pass.
    if (::rmdir(dir) == 0 || errno == ENOENT || !removedAny) return;
  }
}

extern "C" void removeOnFatalSignal(int sig) {
  const int savedErrno = errno;
  for (Slot& s : gSlots) {
    int live = kLive;
    if (s.state.compare_exchange_strong(live, kCleaning)) removeEntries(s.path);
  }
  // The signal stays blocked until this handler returns; then it takes the
  // action it had before ours.
  ::sigaction(sig, &gSaved[sig], nullptr);
  ::raise(sig);
  errno = savedErrno;
}

// Puts the handler in place for each fatal signal that has neither it nor
// SIG_IGN, keeping the action found for the handler to restore. Run at each
// Create, so a disposition set in between (a signal now ignored) counts.
void installHandlers() {
  static std::mutex mu;
  const std::lock_guard<std::mutex> lock(mu);
  struct sigaction act {};
  act.sa_handler = removeOnFatalSignal;
  act.sa_flags = SA_RESTART;
  sigemptyset(&act.sa_mask);
  for (int sig : kFatalSignals) sigaddset(&act.sa_mask, sig);
  for (int sig : kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    const bool plain = !(current.sa_flags & SA_SIGINFO);
    if (plain && (current.sa_handler == SIG_IGN || current.sa_handler == removeOnFatalSignal)) continue;
    gSaved[sig] = current;
    ::sigaction(sig, &act, nullptr);
  }
}

int claimSlot() {
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (gSlots[i].state.compare_exchange_strong(free, kClaimed)) return i;
  }
  return -1;
}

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
  installHandlers();
  const int slot = claimSlot();
  if (slot < 0) return plinthor::fail("mkdtemp " + pattern + ": too many private directories in use");
  if (::mkdtemp(dir.data()) == nullptr) {
    const int err = errno;
    gSlots[slot].state.store(kFree);
    return plinthor::fail(plinthor::pathError("mkdtemp", pattern, err));
  }
  std::memcpy(gSlots[slot].path, dir.c_str(), dir.size() + 1);
  gSlots[slot].state.store(kLive, std::memory_order_release);
  PrivateDir made(std::move(dir), slot);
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
  removeEntries(path_.c_str());
  if (slot_ >= 0) {
    // A handler that took the slot is cleaning it and ends the process.
    int live = kLive;
    gSlots[slot_].state.compare_exchange_strong(live, kFree);
  }
  path_.clear();
  slot_ = -1;
}

}  // namespace fs
