// Keys and certificates for the crypto template functions, over libcrypto:
// PEM in the block types templates expect ("RSA PRIVATE KEY", "EC PRIVATE
// KEY", "DSA PRIVATE KEY", PKCS#8 "PRIVATE KEY"), and X.509 certificates
// with the fields of a server/client certificate or a CA.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "value/value.h"

namespace funclib::crypto {

struct PKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

// "rsa" (4096 bits), "dsa" (L2048/N256), "ecdsa" (P-256), "ed25519".
plinthor::Result<PKey> generateKey(std::string_view type);
plinthor::Result<PKey> generateRsa(int bits);
// PEM of a private key in the block type of its kind.
plinthor::Result<std::string> privateKeyPem(EVP_PKEY* key);
// Reads a PEM private key of any block type above.
plinthor::Result<PKey> parsePrivateKeyPem(std::string_view pem);

struct PemBlock {
  std::string type;
  std::string der;
};
// The first PEM block in the text, if any.
std::optional<PemBlock> pemDecode(std::string_view text);
std::string pemEncode(std::string_view type, std::string_view der);

// A certificate and its key, both PEM: what genCA and friends return.
class CertObject : public value::Object {
 public:
  CertObject(std::string cert, std::string key) : cert_(std::move(cert)), key_(std::move(key)) {}
  std::string typeName() const override { return "sprig.certificate"; }
  std::string kindName() const override { return "struct"; }
  std::string defaultText() const override { return "{" + cert_ + " " + key_ + "}"; }
  std::optional<value::Value> field(std::string_view name) const override;
  // encoding/json writes the struct's two exported fields.
  std::optional<plinthor::Result<value::Value>> jsonValue() const override {
    value::Value m = value::Value::newMap();
    m.asMap()->items["Cert"] = value::Value::string(cert_);
    m.asMap()->items["Key"] = value::Value::string(key_);
    return plinthor::Result<value::Value>(m);
  }
  // A plain struct: fmt prints its two fields.
  std::vector<value::StructField> structFields() const override {
    return {{"Cert", value::Value::string(cert_)}, {"Key", value::Value::string(key_)}};
  }
  bool hasStringMethod() const override { return false; }
  const std::string& cert() const { return cert_; }
  const std::string& key() const { return key_; }

 private:
  std::string cert_, key_;
};

struct CertRequest {
  std::string cn;
  std::vector<std::string> ips;  // already checked to be addresses
  std::vector<std::string> dns;
  std::int64_t daysValid = 0;
  bool isCA = false;
};

// Issues a certificate for `key`; self-signed when caCertPem is empty.
plinthor::Result<std::string> issue(const CertRequest& req, EVP_PKEY* key, std::string_view caCertPem,
                                    EVP_PKEY* caKey);
// Checks that a PEM text holds a parsable certificate.
plinthor::Status checkCertificatePem(std::string_view pem);
// Go's net.ParseIP: 4 or 16 bytes.
std::optional<std::string> parseIP(const std::string& s);

}  // namespace funclib::crypto
