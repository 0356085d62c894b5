#include "archive/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/syserr.h"

namespace archive {

namespace {

constexpr std::size_t kReadSize = 1 << 20;

std::string toHex(const unsigned char* p, unsigned n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (unsigned i = 0; i < n; ++i) {
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 15];
  }
  return out;
}

}  // namespace

struct Sha256Hasher::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  State() { EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr); }
  ~State() { EVP_MD_CTX_free(ctx); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {}
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::update(const void* data, std::size_t size) {
  if (size > 0) EVP_DigestUpdate(state_->ctx, data, size);
}

std::string Sha256Hasher::hexDigest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(state_->ctx, md, &n);
  EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr);
  return toHex(md, n);
}

std::string sha256Hex(std::string_view bytes) {
  Sha256Hasher h;
  h.update(bytes);
  return h.hexDigest();
}

plinthor::Result<std::string> sha256OfFd(int fd, const std::string& path) {
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::unique_ptr<char[]> buf(new char[kReadSize]);
  Sha256Hasher h;
  for (;;) {
    ssize_t n = ::read(fd, buf.get(), kReadSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return plinthor::fail(plinthor::pathError("read", path, errno));
    }
    if (n == 0) break;
    h.update(buf.get(), static_cast<std::size_t>(n));
  }
  return h.hexDigest();
}

plinthor::Result<std::string> sha256OfFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return plinthor::fail(plinthor::pathError("open", path, errno));
  auto r = sha256OfFd(fd, path);
  ::close(fd);
  return r;
}

}  // namespace archive
