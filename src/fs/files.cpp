#include "fs/files.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/syserr.h"

#include "log/logger.h"

namespace fs {

namespace {
// 1 yes, 0 no, -1 status failure other than "does not exist".
int statIs(const std::string& path, bool wantDir) {
  struct stat st;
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
  if (end != std::string::npos) {
    const auto slash = path.rfind('/', end);
    if (slash != std::string::npos && slash > 0) {
      if (auto st2 = MkdirAll(path.substr(0, slash), perm); !st2) return st2;
    }
  }
  if (::mkdir(path.c_str(), perm) != 0) {
    const int err = errno;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return plinthor::ok();
    return plinthor::fail(plinthor::pathError("mkdir", path, err));
  }
  return plinthor::ok();
}

namespace {

// Closes a descriptor on every way out.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

plinthor::Status CopyFilePerm(const std::string& src, const std::string& dst, bool overwrite,
                              unsigned perm) {
  if (!overwrite && IsFile(dst)) return plinthor::ok();
  Fd in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return plinthor::fail(plinthor::pathError("open", src, errno));
  const auto slash = dst.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string dir = dst.substr(0, slash);
    if (!IsDir(dir)) {
      if (auto st = MkdirAll(dir, DIR_PERM); !st) return st;
    }
  }
  Fd out{::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (out.fd < 0) return plinthor::fail(plinthor::pathError("open", dst, errno));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return plinthor::fail(plinthor::pathError("read", src, errno));
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.fd, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return plinthor::fail(plinthor::pathError("write", dst, errno));
      }
      done += w;
    }
  }
  struct stat st;
  if (::stat(src.c_str(), &st) != 0) return plinthor::fail(plinthor::pathError("stat", src, errno));
  const unsigned mode = perm != FILE_PERM_UNSET ? perm : (st.st_mode & 07777);
  if (::chmod(dst.c_str(), mode) != 0) return plinthor::fail(plinthor::pathError("chmod", dst, errno));
  return plinthor::ok();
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
  if (!in) return plinthor::fail(plinthor::pathError("open", path, errno != 0 ? errno : EACCES));
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (static_cast<long long>(text.size()) > kMaxBytes) {
    return plinthor::fail("read " + path + ": file too large");
  }
  return text;
}

}  // namespace fs
