#include "signing/keys.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>

#include "fs/files.h"

namespace signing {

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::unique_ptr<BIO, BioFree> memoryBio(std::string_view bytes) {
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// Hands the passphrase to the PEM reader; with none, reading fails instead
// of prompting.
int passphraseCallback(char* buf, int size, int, void* user) {
  const auto* secret = static_cast<const Secret*>(user);
  if (secret == nullptr || secret->empty() || static_cast<int>(secret->bytes().size()) > size) return -1;
  std::memcpy(buf, secret->bytes().data(), secret->bytes().size());
  return static_cast<int>(secret->bytes().size());
}

bool looksEncrypted(std::string_view pem) {
  return pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
         pem.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
}

std::string groupName(EVP_PKEY* key) {
  char name[80] = {0};
  std::size_t len = 0;
  if (EVP_PKEY_get_group_name(key, name, sizeof name, &len) != 1) return "unknown";
  return std::string(name, len);
}

// The curves accepted, by OpenSSL's name and the name people know.
const char* curveLabel(const std::string& group) {
  if (group == "prime256v1" || group == "P-256") return "P-256";
  if (group == "secp384r1" || group == "P-384") return "P-384";
  if (group == "secp521r1" || group == "P-521") return "P-521";
  return nullptr;
}

// Ed25519 signs the message itself; the others sign its SHA-256.
const EVP_MD* digestFor(EVP_PKEY* key) { return EVP_PKEY_get_id(key) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256(); }

}  // namespace

Secret& Secret::operator=(Secret&& o) noexcept {
  if (this != &o) {
    wipe();
    bytes_ = std::move(o.bytes_);
    o.wipe();
  }
  return *this;
}

void Secret::wipe() {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
  bytes_.clear();
}

std::string describeKey(EVP_PKEY* key) {
  switch (EVP_PKEY_get_id(key)) {
    case EVP_PKEY_ED25519:
      return "Ed25519";
    case EVP_PKEY_RSA:
      return "RSA " + std::to_string(EVP_PKEY_get_bits(key));
    case EVP_PKEY_EC: {
      const std::string group = groupName(key);
      const char* label = curveLabel(group);
      return "ECDSA " + std::string(label != nullptr ? label : group);
    }
    default: {
      const char* name = EVP_PKEY_get0_type_name(key);
      return name != nullptr ? name : "unknown";
    }
  }
}

plinthor::Status checkKeyStrength(EVP_PKEY* key) {
  switch (EVP_PKEY_get_id(key)) {
    case EVP_PKEY_ED25519:
      return plinthor::ok();
    case EVP_PKEY_RSA:
      if (const int bits = EVP_PKEY_get_bits(key); bits < 2048) {
        return plinthor::fail("RSA key of " + std::to_string(bits) + " bits is too weak: use 2048 bits or more");
      }
      return plinthor::ok();
    case EVP_PKEY_EC:
      if (const std::string group = groupName(key); curveLabel(group) == nullptr) {
        return plinthor::fail("the elliptic curve " + group + " is not accepted: use P-256, P-384 or P-521");
      }
      return plinthor::ok();
    default:
      return plinthor::fail("the key type " + describeKey(key) + " is not supported: use Ed25519, ECDSA or RSA");
  }
}

plinthor::Result<PKey> loadPrivateKey(const std::string& path, const Secret* passphrase) {
  const std::string what = "error while reading the signing key " + path;
  auto text = fs::readWholeFile(path);
  if (!text) return plinthor::fail(what, text.error());
  auto bio = memoryBio(*text);
  PKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, passphraseCallback, const_cast<Secret*>(passphrase)));
  ERR_clear_error();
  const bool encrypted = looksEncrypted(*text);
  OPENSSL_cleanse(text->data(), text->size());
  if (!key) {
    if (encrypted && (passphrase == nullptr || passphrase->empty())) {
      return plinthor::fail(what, plinthor::Error("it is encrypted and no passphrase was given"));
    }
    if (encrypted) return plinthor::fail(what, plinthor::Error("the passphrase does not decrypt it"));
    return plinthor::fail(what, plinthor::Error("it holds no PEM private key"));
  }
  if (auto st = checkKeyStrength(key.get()); !st) return plinthor::fail(what, st.error());
  return key;
}

plinthor::Result<PKey> loadPublicKey(const std::string& path) {
  const std::string what = "error while reading the public key " + path;
  auto text = fs::readWholeFile(path);
  if (!text) return plinthor::fail(what, text.error());
  auto bio = memoryBio(*text);
  PKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  ERR_clear_error();
  if (!key) return plinthor::fail(what, plinthor::Error("it holds no PEM public key"));
  if (auto st = checkKeyStrength(key.get()); !st) return plinthor::fail(what, st.error());
  return key;
}

plinthor::Result<std::string> sign(EVP_PKEY* key, std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::size_t len = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, digestFor(key), nullptr, key) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, bytes, data.size()) != 1) {
    ERR_clear_error();
    return plinthor::fail("cannot sign with the " + describeKey(key) + " key");
  }
  std::string sig(len, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, bytes, data.size()) != 1) {
    ERR_clear_error();
    return plinthor::fail("cannot sign with the " + describeKey(key) + " key");
  }
  sig.resize(len);
  return sig;
}

bool verifies(EVP_PKEY* key, std::string_view data, std::string_view signature) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  const bool good =
      ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, digestFor(key), nullptr, key) == 1 &&
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  ERR_clear_error();
  return good;
}

}  // namespace signing
