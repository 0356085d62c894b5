// SHA-256 digests in lower-case hexadecimal, of byte streams and of files
// (read in one streaming pass), through OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace archive {

// Hashes bytes as they come, e.g. while they are being written elsewhere.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(Sha256Hasher&&) noexcept;
  Sha256Hasher& operator=(Sha256Hasher&&) noexcept;

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // The digest of everything given so far (64 lower-case hex digits); the
  // hasher then starts over empty.
  std::string hexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of a byte string.
std::string sha256Hex(std::string_view bytes);

// The digest of what can be read from `fd` up to its end. Fails with
// "read <path>: <reason>" (`path` only names the file in the message).
plinthor::Result<std::string> sha256OfFd(int fd, const std::string& path);

// The digest of the file's contents. Fails with "open <path>: <reason>" when
// the file cannot be opened, else as sha256OfFd; callers that report the two
// cases differently open the file themselves and call sha256OfFd.
plinthor::Result<std::string> sha256OfFile(const std::string& path);

}  // namespace archive
