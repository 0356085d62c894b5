// Signing keys over libcrypto: PEM private keys as `openssl genpkey` writes
// them (PKCS#8 "PRIVATE KEY", encrypted "ENCRYPTED PRIVATE KEY", SEC1 "EC
// PRIVATE KEY", traditional "RSA PRIVATE KEY"), PEM "PUBLIC KEY" files, and
// detached signatures of a byte string: Ed25519 (pure, no pre-hash), ECDSA
// with SHA-256 in DER, RSA PKCS#1 v1.5 with SHA-256. Keys weaker than RSA
// 2048 bits or on curves other than P-256, P-384 and P-521 are refused.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace signing {

struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

// A passphrase held in memory; its bytes are wiped when it goes.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string bytes) : bytes_(std::move(bytes)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& o) noexcept : bytes_(std::move(o.bytes_)) { o.wipe(); }
  Secret& operator=(Secret&& o) noexcept;
  ~Secret() { wipe(); }

  const std::string& bytes() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

 private:
  void wipe();
  std::string bytes_;
};

// "Ed25519", "ECDSA P-256", "RSA 3072", ...
std::string describeKey(EVP_PKEY* key);

// Refuses a key this tool does not sign or verify with: "RSA key of N bits
// is too weak: use 2048 bits or more", "the elliptic curve NAME is not
// accepted: use P-256, P-384 or P-521", "the key type NAME is not supported:
// use Ed25519, ECDSA or RSA".
plinthor::Status checkKeyStrength(EVP_PKEY* key);

// Reads the private key PEM at `path`; `passphrase` (may be null) decrypts an
// encrypted one. Fails with "error while reading the signing key PATH: CAUSE",
// CAUSE being the file's error, "it is encrypted and no passphrase was given",
// "the passphrase does not decrypt it", "it holds no PEM private key" or a
// strength refusal.
plinthor::Result<PKey> loadPrivateKey(const std::string& path, const Secret* passphrase);

// Reads a PEM "PUBLIC KEY" at `path`. Fails with "error while reading the
// public key PATH: CAUSE" ("it holds no PEM public key" or a strength refusal).
plinthor::Result<PKey> loadPublicKey(const std::string& path);

// The signature of `data` by `key`, raw bytes (DER for ECDSA).
plinthor::Result<std::string> sign(EVP_PKEY* key, std::string_view data);

// Whether `signature` is `key`'s signature of `data`.
bool verifies(EVP_PKEY* key, std::string_view data, std::string_view signature);

}  // namespace signing
