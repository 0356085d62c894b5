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

// One line of a `sha256sum` listing: "<sha256>  <name>\n".
std::string sha256sumLine(std::string_view sha256, std::string_view name);

// A `sha256sum` line (without its line break) taken apart: 64 hexadecimal
// digits of either case, then "  " (text mode) or " *" (binary mode), then a
// name of at least one byte. `sha256` comes back in lower case.
struct Sha256sumLine {
  enum class Fault { None, Shape, Digits };  // Shape: too short or no separator
  Fault fault = Fault::None;
  std::string sha256;
  std::string_view name;  // a view into the line
};
Sha256sumLine parseSha256sumLine(std::string_view line);

}  // namespace plinthor
