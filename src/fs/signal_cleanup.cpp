#include "fs/signal_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

namespace fs {

namespace {

// A slot's path is written before it turns live, and whoever moves it out
// of the live state (the owner to free it, the handler to clean it) owns it.
enum SlotState : int { kFree, kClaimed, kLive, kCleaning };
// The path is a heap copy made at registration (never in the handler); a
// slot the handler took keeps its copy, since the process is ending.
struct Slot {
  std::atomic<int> state{kFree};
  CleanupKind kind = CleanupKind::File;
  char* path = nullptr;
};
// A split bundle holds up to 999 parts under temporary names until its last
// is written, and sixteen images in flight a tar and an ".info" file each,
// besides the command's own files.
constexpr int kSlots = 2048;
Slot gSlots[kSlots];

constexpr int kHooks = 8;
std::atomic<void (*)()> gHooks[kHooks];

std::atomic<bool> gStarted{false};

constexpr int kFatalSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction gSaved[NSIG];

extern "C" void cleanUpOnFatalSignal(int sig) {
  const int savedErrno = errno;
  gStarted.store(true);
  for (auto& hook : gHooks) {
    if (auto fn = hook.load()) fn();
  }
  for (Slot& s : gSlots) {
    int live = kLive;
    if (!s.state.compare_exchange_strong(live, kCleaning)) continue;
    if (s.kind == CleanupKind::Dir) {
      RemoveDirEntries(s.path);
    } else {
      ::unlink(s.path);
    }
  }
  // The signal stays blocked until this handler returns; then it takes the
  // action it had before ours.
  ::sigaction(sig, &gSaved[sig], nullptr);
  ::raise(sig);
  errno = savedErrno;
}

// Puts the handler in place for each fatal signal that has neither it nor
// SIG_IGN, keeping the action found for the handler to restore. Run at each
// registration, so a disposition set in between (a signal now ignored) counts.
void installHandlers() {
  static std::mutex mu;
  const std::lock_guard<std::mutex> lock(mu);
  struct sigaction act {};
  act.sa_handler = cleanUpOnFatalSignal;
  act.sa_flags = SA_RESTART;
  sigemptyset(&act.sa_mask);
  for (int sig : kFatalSignals) sigaddset(&act.sa_mask, sig);
  for (int sig : kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    const bool plain = !(current.sa_flags & SA_SIGINFO);
    if (plain && (current.sa_handler == SIG_IGN || current.sa_handler == cleanUpOnFatalSignal)) continue;
    gSaved[sig] = current;
    ::sigaction(sig, &act, nullptr);
  }
}

}  // namespace

void RemoveDirEntries(const char* dir) {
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

plinthor::Result<int> RegisterCleanup(const std::string& path, CleanupKind kind) {
  if (path.size() >= PATH_MAX) return plinthor::fail("path too long to register for removal: " + path);
  installHandlers();
  for (int i = 0; i < kSlots; ++i) {
    int free = kFree;
    if (!gSlots[i].state.compare_exchange_strong(free, kClaimed)) continue;
    gSlots[i].path = new char[path.size() + 1];
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].kind = kind;
    gSlots[i].state.store(kLive);
    return i;
  }
  return plinthor::fail("too many temporary files in use");
}

void ReleaseCleanup(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  int live = kLive;
  if (!gSlots[slot].state.compare_exchange_strong(live, kClaimed)) return;
  delete[] std::exchange(gSlots[slot].path, nullptr);
  gSlots[slot].state.store(kFree);
}

plinthor::Status AddSignalHook(void (*hook)()) {
  installHandlers();
  // Hooks are never taken out, so the table fills from the front: the hook
  // is either in a slot before the first free one or goes into that.
  for (auto& h : gHooks) {
    void (*none)() = nullptr;
    if (h.compare_exchange_strong(none, hook) || none == hook) return plinthor::ok();
  }
  return plinthor::fail("too many signal hooks");
}

bool SignalCleanupStarted() { return gStarted.load(); }

}  // namespace fs
