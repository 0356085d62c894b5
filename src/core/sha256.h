// SHA-256 digests in lower-case hexadecimal, through OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace plinthor {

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

// The digest of a byte string: 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace plinthor
