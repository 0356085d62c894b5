/*
 * Tells files from directories, creates directory trees, copies files, and reads whole files and
 * directory listings. IsFile and IsDir both reduce one three-way stat result to a bool and log a
 * warning when the status cannot be had. A copy runs in a fixed order: open and stat the source,
 * create the destination's parents, stream the bytes into an atomic writer, and call Commit last.
 * A failed system call is returned as a status naming the operation, the path and the errno
 * reason.
 */
#include "fs/files.h"

#include <sys/stat.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/syserr.h"
#include "fs/atomic_file.h"
#include "fs/fd.h"

#include "log/logger.h"

namespace fs {

namespace {
// 1 yes, 0 no, -1 status failure other than "does not exist".
int statIs(const std::string& path, bool wantDir) {
  struct stat st;
  // Just ENOENT counts as missing. For "file/x", where a parent is a regular file, stat gives
  // ENOTDIR, so the result is -1 and the callers warn.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
  return (S_ISDIR(st.st_mode) == wantDir) ? 1 : 0;
}
}  // namespace

bool IsFile(const std::string& path) {
  const int r = statIs(path, false);
  if (r < 0) logging::warn("Unknown error while checking is the file exists " + path);
  return r == 1;
}

bool IsDir(const std::string& path) {
  const int r = statIs(path, true);
  if (r < 0) logging::warn("Unknown error while checking is the dir exists " + path);
  return r == 1;
}

plinthor::Status MkdirAll(const std::string& path, unsigned perm) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return plinthor::ok();
    return plinthor::fail(plinthor::pathError("mkdir", path, ENOTDIR));
  }
  // Parents first, then this one.
  auto end = path.find_last_not_of('/');
  // Trailing slashes are skipped before the parent is cut off, so "a/b/" recurses on "a" and not
  // on "a/b". A slash at index 0 leaves no parent to make: "/a" goes straight to mkdir.
  if (end != std::string::npos) {
    const auto slash = path.rfind('/', end);
    if (slash != std::string::npos && slash > 0) {
      if (auto st2 = MkdirAll(path.substr(0, slash), perm); !st2) return st2;
    }
  }
  if (::mkdir(path.c_str(), perm) != 0) {
    const int err = errno;
    // Another process may have made the directory since the first stat, so finding one now is
    // success. err is saved beforehand because this stat can overwrite errno.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return plinthor::ok();
    return plinthor::fail(plinthor::pathError("mkdir", path, err));
  }
  return plinthor::ok();
}

plinthor::Status CopyFilePerm(const std::string& src, const std::string& dst, bool overwrite,
                              unsigned perm) {
  if (!overwrite && IsFile(dst)) return plinthor::ok();
  UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return plinthor::fail(plinthor::pathError("open", src, errno));
  struct stat st;
  // Taken from the open descriptor, so the mode belongs to the file being read even if the path is
  // replaced meanwhile.
  if (::fstat(in.get(), &st) != 0) return plinthor::fail(plinthor::pathError("stat", src, errno));
  const auto slash = dst.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string dir = dst.substr(0, slash);
    if (!IsDir(dir)) {
      if (auto made = MkdirAll(dir, DIR_PERM); !made) return made;
    }
  }
  // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits:
  // 0100644 becomes 0644.
  const unsigned mode = perm != FILE_PERM_UNSET ? perm : (st.st_mode & 07777);
  auto out = AtomicFile::Create(dst, {mode, false});
  if (!out) return plinthor::fail(out.error());
  std::string buf(1 << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return plinthor::fail(plinthor::pathError("read", src, errno));
    }
    // Short reads are normal; zero bytes alone mark the end. Returns from inside the loop do not
    // reach Commit.
    if (n == 0) break;
    if (auto w = out->Write(std::string_view(buf.data(), static_cast<std::size_t>(n))); !w) return w;
  }
  return out->Commit();
}

plinthor::Result<std::string> readWholeFile(const std::string& path) {
  // Configuration files are small; a huge file is refused rather than read.
  constexpr long long kMaxBytes = 256LL << 20;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return plinthor::fail(plinthor::pathError("open", path, errno));
  if (S_ISDIR(st.st_mode)) return plinthor::fail(plinthor::pathError("read", path, EISDIR));
  if (st.st_size > kMaxBytes) {
    return plinthor::fail("read " + path + ": file too large (" + std::to_string(st.st_size) +
                          " bytes, limit " + std::to_string(kMaxBytes) + ")");
  }
  std::ifstream in(path, std::ios::binary);
  // The stream is not required to set errno, so EACCES stands in when it is 0.
  if (!in) return plinthor::fail(plinthor::pathError("open", path, errno != 0 ? errno : EACCES));
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // Measured again after reading, because st_size may be too low: files under /proc report 0, and
  // a file can grow after the stat.
  if (static_cast<long long>(text.size()) > kMaxBytes) {
    return plinthor::fail("read " + path + ": file too large");
  }
  return text;
}

plinthor::Result<std::vector<std::string>> ReadDirNames(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return plinthor::fail(plinthor::pathError("open", path, errno));
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace fs
