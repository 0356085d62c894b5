/*
 * Keeps a libcrypto SHA-256 context behind an opaque State and reads and writes checksum lines.
 * Bytes go in through update(); hexDigest() closes the context and renders it with toHex(), and
 * sha256Hex() runs both on one buffer. A hasher that was moved from holds no State, so it must be
 * assigned a new one before further use.
 */
#include "core/sha256.h"

// The digest's own functions, not EVP: the first EVP digest of a process
// sets up OpenSSL's provider tables, some millions of instructions for a
// command that hashes one short text. Same implementation underneath.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace plinthor {

namespace {

std::string toHex(const unsigned char* p, unsigned n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (unsigned i = 0; i < n; ++i) {
    // The high half of the byte comes first: 0xAF gives "af".
    out[2 * i] = digits[p[i] >> 4];
    out[2 * i + 1] = digits[p[i] & 15];
  }
  return out;
}

}  // namespace

struct Sha256Hasher::State {
  SHA256_CTX ctx;
  State() { SHA256_Init(&ctx); }
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {}
Sha256Hasher::~Sha256Hasher() = default;
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::update(const void* data, std::size_t size) {
  if (size > 0) SHA256_Update(&state_->ctx, data, size);
}

std::string Sha256Hasher::hexDigest() {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256_Final(md, &state_->ctx);
  // A finalised context cannot take more data, so it is set up again for the next digest.
  SHA256_Init(&state_->ctx);
  return toHex(md, SHA256_DIGEST_LENGTH);
}

std::string sha256sumLine(std::string_view sha256, std::string_view name) {
  std::string line;
  line.reserve(sha256.size() + name.size() + 3);
  line.append(sha256).append("  ").append(name).push_back('\n');
  return line;
}

Sha256sumLine parseSha256sumLine(std::string_view line) {
  Sha256sumLine out;
  // 64 digits, two separator bytes and one name byte make 67.
  if (line.size() < 67) {
    out.fault = Sha256sumLine::Fault::Shape;
    return out;
  }
  out.sha256.assign(line.substr(0, 64));
  for (char& c : out.sha256) {
    if (c >= 'A' && c <= 'F') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      out.fault = Sha256sumLine::Fault::Digits;
      return out;
    }
  }
  // The digits were checked first, so a line with both faults reports Digits.
  if (line[64] != ' ' || (line[65] != ' ' && line[65] != '*')) {
    out.fault = Sha256sumLine::Fault::Shape;
    return out;
  }
  out.name = line.substr(66);
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  Sha256Hasher h;
  h.update(bytes);
  return h.hexDigest();
}

}  // namespace plinthor
