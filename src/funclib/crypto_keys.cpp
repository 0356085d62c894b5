/*
 * Moves keys and certificates between PEM text and libcrypto's own objects. Incoming text goes
 * through pemDecode to raw DER held in a std::string, then to a d2i parser; outgoing objects are
 * encoded to DER and wrapped by pemEncode. Keys come from generateKey or parsePrivateKeyPem, and
 * issue combines one with a CertRequest and, optionally, a CA certificate and its key. The OpenSSL
 * error queue is shared state: a failed libcrypto call is followed either by sslError, which reads
 * and empties it, or by an explicit clear before a fixed message is returned.
 */
#include "funclib/crypto_keys.h"

#include <arpa/inet.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

#include "core/base64.h"

namespace funclib::crypto {

namespace {

// Reports the oldest queued OpenSSL error and discards the rest, so a later failure is not blamed
// on leftovers from this one. With an empty queue the text ends in "unknown error".
std::string sslError(std::string_view what) {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  char buf[256] = "unknown error";
  if (e != 0) ERR_error_string_n(e, buf, sizeof buf);
  return std::string(what) + ": " + buf;
}

// The free function is a template argument, so the deleter carries no state and a null pointer
// never reaches it through unique_ptr.
template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
template <class T, void (*F)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, F>>;

using X509Ptr = Owned<X509, X509_free>;
using CtxPtr = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using BnPtr = Owned<BIGNUM, BN_free>;

}  // namespace

// ---- PEM ----

std::optional<PemBlock> pemDecode(std::string_view text) {
  static constexpr std::string_view kBegin = "-----BEGIN ", kTail = "-----";
  std::size_t from = 0;
  while (true) {
    auto b = text.find(kBegin, from);
    if (b == std::string_view::npos) return std::nullopt;
    // Advancing before the checks lets each continue below resume the search after this marker;
    // otherwise a rejected block would be found again forever.
    from = b + 1;
    // The marker must start a line.
    if (b != 0 && text[b - 1] != '\n') continue;
    auto lineEnd = text.find('\n', b);
    std::string_view line = text.substr(b, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - b);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // The size test comes first so that the subtractions cannot wrap. For "-----BEGIN RSA PRIVATE
    // KEY-----" the line has 31 characters, and 31 - 11 - 5 leaves the 15 of "RSA PRIVATE KEY".
    if (line.size() < kBegin.size() + kTail.size() || line.substr(line.size() - kTail.size()) != kTail) continue;
    std::string type(line.substr(kBegin.size(), line.size() - kBegin.size() - kTail.size()));
    if (lineEnd == std::string_view::npos) continue;
    const std::string end = "-----END " + type + "-----";
    // The end marker must carry the same type. The search starts on the newline, which cannot
    // match a dash, so e is at least lineEnd + 1 and the body length below cannot go negative.
    auto e = text.find(end, lineEnd);
    if (e == std::string_view::npos) continue;
    std::string_view body = text.substr(lineEnd + 1, e - lineEnd - 1);
    // Drop "Key: value" headers, which end at a blank line.
    if (auto colon = body.find(':'); colon != std::string_view::npos && body.find("\n\n") != std::string_view::npos &&
                                      colon < body.find("\n\n")) {
      body = body.substr(body.find("\n\n") + 2);
    }
    std::string b64;
    for (char c : body)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') b64 += c;
    auto der = plinthor::base64Decode(b64);
    // A body that is not base64 only disqualifies this block; the scan goes on to the next marker.
    if (!der) continue;
    return PemBlock{std::move(type), std::move(*der)};
  }
}

// Wraps the base64 at 64 characters; substr shortens the last line by itself, so 100 characters
// give lines of 64 and 36.
std::string pemEncode(std::string_view type, std::string_view der) {
  std::string b64 = plinthor::base64Encode(der);
  std::string out = "-----BEGIN " + std::string(type) + "-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END " + std::string(type) + "-----\n";
}

// ---- keys ----

plinthor::Result<PKey> generateRsa(int bits) {
  // The call is variadic and reads the RSA size as a size_t, so the cast is required: a plain int
  // would be passed with the wrong width.
  EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
  if (!k) return plinthor::fail(sslError("crypto/rsa"));
  return PKey(k);
}

// An empty type means RSA. The branches leave k null on failure and share the check at the end,
// except for DSA parameter errors and unknown types, which return at once.
plinthor::Result<PKey> generateKey(std::string_view type) {
  if (type.empty() || type == "rsa") return generateRsa(4096);
  EVP_PKEY* k = nullptr;
  if (type == "ecdsa") {
    k = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  } else if (type == "ed25519") {
    k = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  } else if (type == "dsa") {
    // DSA takes two stages: domain parameters first, then a key generated from them. The parameter
    // object is only an input to the second stage and is released when p goes out of scope.
    CtxPtr pctx(EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr));
    EVP_PKEY* params = nullptr;
    if (!pctx || EVP_PKEY_paramgen_init(pctx.get()) <= 0 || EVP_PKEY_CTX_set_dsa_paramgen_bits(pctx.get(), 2048) <= 0 ||
        EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pctx.get(), 256) <= 0 || EVP_PKEY_paramgen(pctx.get(), &params) <= 0)
      return plinthor::fail(sslError("failed to generate dsa params"));
    PKey p(params);
    CtxPtr kctx(EVP_PKEY_CTX_new_from_pkey(nullptr, p.get(), nullptr));
    if (!kctx || EVP_PKEY_keygen_init(kctx.get()) <= 0 || EVP_PKEY_keygen(kctx.get(), &k) <= 0) k = nullptr;
  } else {
    return plinthor::fail("Unknown type " + std::string(type));
  }
  if (!k) return plinthor::fail(sslError("failed to generate private key"));
  return PKey(k);
}

// Borrows the key and leaves ownership with the caller. The structure chosen here and the label
// chosen at the end must agree, because parsePrivateKeyPem selects its parser by the label.
plinthor::Result<std::string> privateKeyPem(EVP_PKEY* key) {
  // RSA, EC and DSA keys in their own (traditional) structures, the rest as PKCS#8.
  const int id = EVP_PKEY_get_base_id(key);
  const bool traditional = id == EVP_PKEY_RSA || id == EVP_PKEY_EC || id == EVP_PKEY_DSA;
  OSSL_ENCODER_CTX* ctx = OSSL_ENCODER_CTX_new_for_pkey(key, OSSL_KEYMGMT_SELECT_KEYPAIR, "DER",
                                                        traditional ? "type-specific" : "PrivateKeyInfo", nullptr);
  unsigned char* der = nullptr;
  size_t len = 0;
  const bool ok = ctx && OSSL_ENCODER_to_data(ctx, &der, &len) == 1;
  // Freed before the result is examined so both outcomes release it; a null context is accepted.
  OSSL_ENCODER_CTX_free(ctx);
  if (!ok) return plinthor::fail(sslError("encoding private key"));
  std::string bytes(reinterpret_cast<char*>(der), len);
  OPENSSL_free(der);
  const char* type = id == EVP_PKEY_RSA ? "RSA PRIVATE KEY"
                     : id == EVP_PKEY_EC ? "EC PRIVATE KEY"
                     : id == EVP_PKEY_DSA ? "DSA PRIVATE KEY"
                                          : "PRIVATE KEY";
  return pemEncode(type, bytes);
}

// Looks at the first PEM block only and lets its label pick the parser. The block has to outlive
// the d2i calls, since p points into its bytes.
plinthor::Result<PKey> parsePrivateKeyPem(std::string_view pem) {
  auto block = pemDecode(pem);
  if (!block) return plinthor::fail("no PEM data in input");
  const auto* p = reinterpret_cast<const unsigned char*>(block->der.data());
  const long len = static_cast<long>(block->der.size());
  if (block->type == "PRIVATE KEY") {
    EVP_PKEY* k = d2i_AutoPrivateKey(nullptr, &p, len);
    if (!k) {
      // The message is fixed, so the queued errors are dropped here instead of surfacing in a
      // later sslError.
      ERR_clear_error();
      return plinthor::fail("decoding PEM as PKCS#8: asn1: structure error");
    }
    return PKey(k);
  }
  // The leading space is part of the suffix: "RSA PRIVATE KEY" yields "RSA". A label such as
  // "ENCRYPTED PRIVATE KEY" yields "ENCRYPTED" and is refused below as an invalid type.
  constexpr std::string_view kSuffix = " PRIVATE KEY";
  if (block->type.size() < kSuffix.size() || !block->type.ends_with(kSuffix))
    return plinthor::fail("no private key data in PEM block of type " + block->type);
  const std::string kind = block->type.substr(0, block->type.size() - kSuffix.size());
  int id;
  if (kind == "RSA") {
    id = EVP_PKEY_RSA;
  } else if (kind == "EC") {
    id = EVP_PKEY_EC;
  } else if (kind == "DSA") {
    id = EVP_PKEY_DSA;
  } else {
    return plinthor::fail("invalid private key type " + block->type);
  }
  EVP_PKEY* k = d2i_PrivateKey(id, nullptr, &p, len);
  if (!k) {
    ERR_clear_error();
    return plinthor::fail("parsing " + kind + " private key from PEM: asn1: structure error");
  }
  return PKey(k);
}

// ---- certificates ----

std::optional<value::Value> CertObject::field(std::string_view name) const {
  if (name == "Cert") return value::Value::string(cert_);
  if (name == "Key") return value::Value::string(key_);
  return std::nullopt;
}

// Returns raw bytes in network order, not text, which is the form issue puts into the alternative
// names. Input with a zone, such as "fe80::1%eth0", is not accepted.
std::optional<std::string> parseIP(const std::string& s) {
  unsigned char buf[16];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) return std::string(reinterpret_cast<char*>(buf), 4);
  if (s.find('%') == std::string::npos && inet_pton(AF_INET6, s.c_str(), buf) == 1) {
    std::string ip(reinterpret_cast<char*>(buf), 16);
    // An IPv4-mapped address is an IPv4 address.
    if (ip.compare(0, 12, std::string("\0\0\0\0\0\0\0\0\0\0\xff\xff", 12)) == 0) return ip.substr(12);
    return ip;
  }
  return std::nullopt;
}

namespace {

plinthor::Result<X509Ptr> parseCertificate(std::string_view pem) {
  auto block = pemDecode(pem);
  if (!block) return plinthor::fail("unable to decode certificate");
  const auto* p = reinterpret_cast<const unsigned char*>(block->der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(block->der.size()));
  // d2i_X509 moves p past what it consumed, so comparing it with the end of the data rejects
  // trailing bytes after the certificate.
  if (!x || p != reinterpret_cast<const unsigned char*>(block->der.data()) + block->der.size()) {
    X509_free(x);
    ERR_clear_error();
    return plinthor::fail("x509: malformed certificate");
  }
  return X509Ptr(x);
}

// Encodes data into a new extension and appends a copy of it, so the caller still owns data and
// the order of calls becomes the order in the certificate.
bool addExt(X509* x, int nid, bool critical, void* data) {
  X509_EXTENSION* e = X509V3_EXT_i2d(nid, critical ? 1 : 0, data);
  if (!e) return false;
  const bool ok = X509_add_ext(x, e, -1) == 1;
  X509_EXTENSION_free(e);
  return ok;
}

// PrintableString when every character allows it, else UTF8String.
int stringType(const std::string& s) {
  // "example.com" stays PrintableString, while "*.example.com" becomes UTF8String because '*' is
  // not in the set. An empty text counts as printable.
  for (unsigned char c : s) {
    const bool printable = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view(" '()+,-./:=?").find(static_cast<char>(c)) != std::string_view::npos;
    if (!printable) return V_ASN1_UTF8STRING;
  }
  return V_ASN1_PRINTABLESTRING;
}

}  // namespace

// Checks parsing only; the signature and the validity dates are not examined.
plinthor::Status checkCertificatePem(std::string_view pem) {
  auto c = parseCertificate(pem);
  if (!c) return plinthor::fail(c.error());
  return plinthor::ok();
}

// Builds the certificate field by field and signs it last. Both keys are borrowed, and caKey is
// used only when a CA certificate is given.
plinthor::Result<std::string> issue(const CertRequest& req, EVP_PKEY* key, std::string_view caCertPem,
                                    EVP_PKEY* caKey) {
  X509Ptr ca;
  if (!caCertPem.empty()) {
    auto c = parseCertificate(caCertPem);
    if (!c) return plinthor::fail(c.error());
    ca = std::move(*c);
  }
  X509Ptr x(X509_new());
  if (!x) return plinthor::fail(sslError("error creating certificate"));
  auto failSsl = [](const char* what) { return plinthor::fail(sslError(std::string("error creating certificate: ") + what)); };
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(x.get(), 2);

  // A random serial below 2^128.
  BnPtr range(BN_new()), serial(BN_new());
  if (!range || !serial || !BN_lshift(range.get(), BN_value_one(), 128) || !BN_rand_range(serial.get(), range.get()))
    return failSsl("serial");
  // Writes into the certificate's own serial number and returns that same pointer, so sn must not
  // be freed.
  ASN1_INTEGER* sn = BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(x.get()));
  if (!sn) return failSsl("serial");

  X509_NAME* name = X509_get_subject_name(x.get());
  if (!req.cn.empty() &&
      !X509_NAME_add_entry_by_NID(name, NID_commonName, stringType(req.cn),
                                  reinterpret_cast<const unsigned char*>(req.cn.data()),
                                  static_cast<int>(req.cn.size()), -1, 0))
    return failSsl("subject");
  // Setting the issuer copies the name, so a self-signed certificate needs its subject completed
  // before this point.
  X509_NAME* issuer = ca ? X509_get_subject_name(ca.get()) : name;
  if (!X509_set_issuer_name(x.get(), issuer)) return failSsl("issuer");

  const std::time_t now = std::time(nullptr);
  if (!ASN1_TIME_set(X509_getm_notBefore(x.get()), now)) return failSsl("validity");
  // The bounds keep the narrowing to int lossless. Negative values pass and put the end before the
  // start; both ends use the same now, so 0 makes them equal.
  const std::int64_t days = req.daysValid;
  if (days > 100000000 || days < -100000000 ||
      !ASN1_TIME_adj(X509_getm_notAfter(x.get()), now, static_cast<int>(days), 0))
    return failSsl("validity");
  // Must precede the subject key identifier, which is a digest of this key.
  if (!X509_set_pubkey(x.get(), key)) return failSsl("public key");

  // Extensions in the order Go's crypto/x509 writes them: key usage, extended
  // key usage, basic constraints, key identifiers, alternative names.
  ASN1_BIT_STRING* ku = ASN1_BIT_STRING_new();
  // Bits count from the most significant end: 0 and 2 give the byte 0xA0, and bit 5 for a CA makes
  // it 0xA4.
  ASN1_BIT_STRING_set_bit(ku, 0, 1);  // digitalSignature
  ASN1_BIT_STRING_set_bit(ku, 2, 1);  // keyEncipherment
  if (req.isCA) ASN1_BIT_STRING_set_bit(ku, 5, 1);  // keyCertSign
  // From here ok carries the first failure along: later extensions are skipped, their objects are
  // still freed, and one check afterwards reports it.
  bool ok = addExt(x.get(), NID_key_usage, true, ku);
  ASN1_BIT_STRING_free(ku);

  EXTENDED_KEY_USAGE* eku = sk_ASN1_OBJECT_new_null();
  sk_ASN1_OBJECT_push(eku, OBJ_nid2obj(NID_server_auth));
  sk_ASN1_OBJECT_push(eku, OBJ_nid2obj(NID_client_auth));
  ok = ok && addExt(x.get(), NID_ext_key_usage, false, eku);
  // Frees the stack alone; its elements are libcrypto's built-in objects.
  sk_ASN1_OBJECT_free(eku);

  BASIC_CONSTRAINTS* bc = BASIC_CONSTRAINTS_new();
  bc->ca = req.isCA ? 0xff : 0;
  ok = ok && addExt(x.get(), NID_basic_constraints, true, bc);
  BASIC_CONSTRAINTS_free(bc);

  if (req.isCA) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdlen = 0;
    ASN1_OCTET_STRING* ski = ASN1_OCTET_STRING_new();
    ok = ok && X509_pubkey_digest(x.get(), EVP_sha1(), md, &mdlen) && ASN1_OCTET_STRING_set(ski, md, mdlen) &&
         addExt(x.get(), NID_subject_key_identifier, false, ski);
    ASN1_OCTET_STRING_free(ski);
  }
  // The issuer's key id, when the issuer is another name and has one.
  if (ca && X509_NAME_cmp(issuer, name) != 0) {
    if (const ASN1_OCTET_STRING* caSki = X509_get0_subject_key_id(ca.get())) {
      AUTHORITY_KEYID* aki = AUTHORITY_KEYID_new();
      // The identifier belongs to the CA certificate, so it is duplicated: freeing aki also frees
      // its keyid.
      aki->keyid = ASN1_OCTET_STRING_dup(caSki);
      ok = ok && addExt(x.get(), NID_authority_key_identifier, false, aki);
      AUTHORITY_KEYID_free(aki);
    }
  }
  if (!req.dns.empty() || !req.ips.empty()) {
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    for (const auto& d : req.dns) {
      GENERAL_NAME* g = GENERAL_NAME_new();
      ASN1_IA5STRING* s = ASN1_IA5STRING_new();
      ASN1_STRING_set(s, d.data(), static_cast<int>(d.size()));
      // Ownership passes from s to g and then to names, so the single GENERAL_NAMES_free releases
      // them all.
      GENERAL_NAME_set0_value(g, GEN_DNS, s);
      sk_GENERAL_NAME_push(names, g);
    }
    for (const auto& ip : req.ips) {
      GENERAL_NAME* g = GENERAL_NAME_new();
      ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
      ASN1_OCTET_STRING_set(s, reinterpret_cast<const unsigned char*>(ip.data()), static_cast<int>(ip.size()));
      GENERAL_NAME_set0_value(g, GEN_IPADD, s);
      sk_GENERAL_NAME_push(names, g);
    }
    // Without a subject the alternative names carry the identity and are critical.
    ok = ok && addExt(x.get(), NID_subject_alt_name, req.cn.empty(), names);
    GENERAL_NAMES_free(names);
  }
  if (!ok) return failSsl("extensions");

  EVP_PKEY* signer = ca ? caKey : key;
  // Without this match the signature could not be verified with the CA's public key.
  if (ca && X509_check_private_key(ca.get(), caKey) != 1) {
    ERR_clear_error();
    return plinthor::fail("error creating certificate: x509: provided PrivateKey doesn't match parent's PublicKey");
  }
  // The restriction applies to the signer, not the certified key: a DSA key can be certified by an
  // RSA CA but cannot sign its own certificate.
  const int sid = EVP_PKEY_get_base_id(signer);
  if (sid != EVP_PKEY_RSA && sid != EVP_PKEY_EC && sid != EVP_PKEY_ED25519)
    return plinthor::fail("error creating certificate: x509: only RSA, ECDSA and Ed25519 keys supported");
  // Ed25519 does its own hashing, and OpenSSL requires a null digest for it.
  const EVP_MD* md = sid == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
  // The signature covers the fields set above, so nothing in the certificate may change after it.
  if (X509_sign(x.get(), signer, md) <= 0) return failSsl("signing");

  // A null pointer makes i2d_X509 allocate the buffer, which is copied and then freed here.
  unsigned char* der = nullptr;
  const int len = i2d_X509(x.get(), &der);
  if (len <= 0) return failSsl("encoding");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  return pemEncode("CERTIFICATE", bytes);
}

}  // namespace funclib::crypto
