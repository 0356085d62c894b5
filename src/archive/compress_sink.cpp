/*
 * Holds the copying and writing loops behind the compressed output. Each loop repeats until all
 * bytes are passed on, because one step may take only part of them.
 */
#include "archive/compress_sink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fs/free_space.h"

namespace archive {

namespace {

std::string fdPath(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buf[4096];
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  if (n <= 0) return "fd " + std::to_string(fd);
  // readlink adds no terminating zero, so the length must come from n.
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

plinthor::Status CompressSink::write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    auto r = room();
    if (!r) return plinthor::fail(r.error());
    // Ten bytes against rooms of four go in as 4, 4 and 2.
    const std::size_t n = std::min(size, r->size());
    std::memcpy(r->data(), p, n);
    if (auto s = commit(n); !s) return s;
    p += n;
    size -= n;
  }
  return plinthor::ok();
}

plinthor::Status FdSink::write(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Saved first, since the readlink in fdPath can overwrite errno.
      int err = errno;
      return plinthor::fail(fs::WriteFailure("write", name_.empty() ? fdPath(fd_) : name_, err, n));
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return plinthor::ok();
}

}  // namespace archive
