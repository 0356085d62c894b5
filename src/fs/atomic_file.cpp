/*
 * Replaces a file by writing a temporary one and renaming it over the target, so a reader finds
 * either the old content or the new. Create() opens the temporary file and registers it for
 * removal on a signal, Write() fills it, and Commit() flushes and renames it. Close() is an
 * optional step that gives up the descriptor early; only Commit() or destruction may follow
 * usefully. Until done_ is set, the destructor discards the temporary file. It must lie on the
 * target's file system, as rename() cannot cross to another.
 */
#include "fs/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "core/random.h"
#include "core/syserr.h"
#include "fs/signal_cleanup.h"
#include "fs/free_space.h"

namespace fs {

namespace {

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string dirOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A short random suffix; O_EXCL makes a clash an error, not an overwrite.
std::string suffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  auto bytes = plinthor::randomBytes(6);
  std::string s;
  for (std::size_t i = 0; i < 6; ++i) {
    const auto b = bytes ? static_cast<unsigned char>((*bytes)[i]) : static_cast<unsigned char>(::getpid() >> i);
    // sizeof counts the terminating zero, so one is taken off to leave the 36 usable characters.
    s += kChars[b % (sizeof kChars - 1)];
  }
  return s;
}

}  // namespace

plinthor::Result<AtomicFile> AtomicFile::Create(const std::string& path, Options options) {
  unsigned mode = options.mode & 07777;
  if (options.keepExistingMode) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  }
  AtomicFile f;
  f.path_ = path;
  const std::string dir = dirOf(path);
  // The name is registered before the file exists, so a signal handler that
  // runs meanwhile removes it; one that began before is seen after the open.
  // Returns the open's errno (0 when open), with `failure` set on any failure.
  std::optional<plinthor::Error> failure;
  auto openRegistered = [&f, &failure](const std::string& temp) -> int {
    auto slot = RegisterCleanup(temp, CleanupKind::File);
    if (!slot) {
      failure = plinthor::Error("open " + temp + ": " + slot.error().message());
      // Any non-zero value other than EEXIST will do here: it keeps the loop below from trying
      // another name.
      return EMFILE;
    }
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // errno is saved first because releasing the slot may change it.
      const int err = errno;
      ReleaseCleanup(*slot);
      failure = WriteFailure("open", temp, err, 0);
      return err;
    }
    // These are set before the signal check so that discard() has a file to close and unlink.
    f.fd_.reset(fd);
    f.temp_ = temp;
    f.slot_ = *slot;
    if (SignalCleanupStarted()) {
      f.discard();
      failure = plinthor::Error("open " + temp + ": interrupted");
      return EINTR;
    }
    return 0;
  };
  if (!options.tempPath.empty()) {
    // A leftover under the requested name would make the exclusive open fail, so it is removed
    // first; its absence is fine.
    if (::unlink(options.tempPath.c_str()) != 0 && errno != ENOENT) {
      return plinthor::fail(plinthor::pathError("remove", options.tempPath, errno));
    }
    if (openRegistered(options.tempPath) != 0) return plinthor::fail(*failure);
  }
  // Skipped when the requested temporary path was opened. Otherwise a name clash is retried, up to
  // nine tries in all, and any other error ends the loop at once. For the root directory the
  // prefix is empty, which avoids a doubled slash.
  for (int attempt = 0; !f.fd_.valid(); ++attempt) {
    const int err = openRegistered((dir == "/" ? "" : dir) + "/." + baseOf(path) + ".tmp-" + suffix());
    if (err != 0 && (err != EEXIST || attempt >= 8)) return plinthor::fail(*failure);
  }
  // Created private, then given its exact final mode: never wider than
  // asked while it exists, whatever the umask.
  if (::fchmod(f.fd_.get(), mode) != 0) {
    const int err = errno;
    const std::string temp = f.temp_;
    f.discard();
    return plinthor::fail(plinthor::pathError("chmod", temp, err));
  }
  return f;
}

// The source is left marked done with no name or slot, so its destructor does not delete the file
// that now belongs to this object.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::exchange(other.temp_, {})),
      fd_(std::move(other.fd_)),
      closed_(std::exchange(other.closed_, false)),
      done_(std::exchange(other.done_, true)),
      slot_(std::exchange(other.slot_, -1)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    // An uncommitted file held here is removed before its name is overwritten.
    if (!done_) discard();
    path_ = std::move(other.path_);
    temp_ = std::exchange(other.temp_, {});
    fd_ = std::move(other.fd_);
    done_ = std::exchange(other.done_, true);
    closed_ = std::exchange(other.closed_, false);
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

AtomicFile::~AtomicFile() {
  if (!done_) discard();
}

void AtomicFile::discard() {
  fd_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  // Released only after the unlink, so a signal arriving in between still finds the name
  // registered.
  ReleaseCleanup(std::exchange(slot_, -1));
  done_ = true;
}

plinthor::Status AtomicFile::Write(std::string_view data) {
  if (done_ || !fd_.valid()) return plinthor::fail("write " + path_ + ": file already closed");
  while (!data.empty()) {
    const ssize_t n = ::write(fd_.get(), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // The temporary file stays as far as it was written, and goes when the object is discarded.
      return plinthor::fail(WriteFailure("write", temp_, errno, data.size()));
    }
    // write() may take fewer bytes than offered; the loop continues with the rest.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return plinthor::ok();
}

plinthor::Status AtomicFile::Close() {
  if (done_ || closed_ || !fd_.valid()) return plinthor::fail("close " + path_ + ": file already closed");
  // The disk starts on the data now; Commit() waits for it.
  (void)::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (::close(fd_.release()) != 0) {
    const int err = errno;
    // discard() clears temp_, so the name is copied for the error text.
    const std::string file = temp_;
    discard();
    return plinthor::fail(WriteFailure("close", file, err, 0));
  }
  closed_ = true;
  return plinthor::ok();
}

plinthor::Status AtomicFile::Commit() {
  if (done_ || (!closed_ && !fd_.valid())) return plinthor::fail("commit " + path_ + ": file already closed");
  // The file name is taken by value because callers pass temp_, which discard() empties before the
  // message is built.
  auto failWith = [this](const char* op, std::string file, int err) {
    discard();
    return plinthor::fail(WriteFailure(op, file, err, 0));
  };
  // After Close() the file is reopened just to be flushed; fsync() accepts a read-only descriptor.
  if (closed_) fd_.reset(::open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd_.valid()) return failWith("open", temp_, errno);
  // The data must reach the disk before the rename, or a crash could leave the target name on
  // incomplete content.
  if (::fsync(fd_.get()) != 0) return failWith("fsync", temp_, errno);
  if (::close(fd_.release()) != 0) return failWith("close", temp_, errno);
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return failWith("rename", temp_ + " " + path_, errno);
  // The temporary name no longer exists, so nothing may try to unlink it later.
  temp_.clear();
  ReleaseCleanup(std::exchange(slot_, -1));
  done_ = true;
  // The rename is done; a directory that cannot be flushed (some file
  // systems refuse fsync on directories) does not undo it.
  UniqueFd dir(::open(dirOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return plinthor::ok();
}

plinthor::Status WriteFileAtomic(const std::string& path, std::string_view data, AtomicFile::Options options) {
  auto file = AtomicFile::Create(path, options);
  if (!file) return plinthor::fail(file.error());
  // Returning early destroys the file object, which removes the temporary file and leaves the
  // target as it was.
  if (auto st = file->Write(data); !st) return st;
  return file->Commit();
}

}  // namespace fs
