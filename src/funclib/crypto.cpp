/*
 * Registers template functions for checksums, UUIDs, derived site passwords, AES text encryption
 * and certificates. The lambdas in addCryptoFuncs unpack the arguments and mostly leave the work
 * to the helpers above them. The generated certificates share one path: requestOf gathers the
 * arguments, genCert makes an RSA key and reads the CA's certificate and key if there is one, and
 * certValue issues the certificate and pairs it with the key text. What outlives a call here is
 * the SHA-256 handle and the password pattern table, both built on first use.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>

#include "core/base64.h"
#include "gofmt/fmt.h"
#include "funclib/crypto_keys.h"
#include "funclib/funclib.h"

namespace funclib {

namespace {

using value::Value;
using R = plinthor::Result<Value>;

std::string hexOf(const unsigned char* p, std::size_t n) {
  static constexpr char k[] = "0123456789abcdef";
  std::string s;
  // The high half of the byte comes first and leading zeros are kept, so 10 becomes "0a" and n
  // bytes give exactly 2n digits; uuidv4 cuts its groups at fixed positions on that basis.
  for (std::size_t i = 0; i < n; ++i) s += {k[p[i] >> 4], k[p[i] & 15]};
  return s;
}

// SHA-256 fetched once: passing EVP_sha256() makes every digest look the
// algorithm up again.
const EVP_MD* sha256Md() {
  // A function-local static is initialised once even when several threads arrive together. The
  // fetched handle is kept for the life of the process, and EVP_sha256 serves if the fetch fails.
  static const EVP_MD* md = [] {
    const EVP_MD* f = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return f != nullptr ? f : EVP_sha256();
  }();
  return md;
}

std::string digestHex(const EVP_MD* md, const std::string& in) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // n receives the real digest length, which is shorter than the buffer for the digests used here:
  // SHA-1 fills 20 bytes, giving 40 digits.
  EVP_Digest(in.data(), in.size(), out, &n, md, nullptr);
  return hexOf(out, n);
}

std::uint32_t adler32(const std::string& in) {
  std::uint32_t a = 1, b = 0;
  // Bytes are taken as unsigned so that values above 127 do not turn negative. Both sums stay
  // below 65521 and so fit 16 bits each: for "a" both are 98, and the result is 98 * 65536 + 98 =
  // 6422626. Empty input gives 1.
  for (unsigned char c : in) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::string uuidv4() {
  unsigned char u[16];
  RAND_bytes(u, sizeof u);
  // The masks replace the marker bits and leave the rest random: 0xab in byte 6 becomes 0x4b, and
  // byte 8 always starts with the bits 10, so the fourth group begins with 8, 9, a or b.
  u[6] = (u[6] & 0x0f) | 0x40;  // version 4
  u[8] = (u[8] & 0x3f) | 0x80;  // RFC 4122 variant
  std::string h = hexOf(u, 16);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// ---- site passwords: scrypt of the master password, HMAC of the site ----

struct PasswordTemplates {
  const char* type;
  std::vector<const char*> patterns;
};

// The order of the patterns is part of the algorithm, since derivePassword picks one by its index.
// Reordering, adding or removing patterns changes the passwords that users get for the same
// inputs.
const std::vector<PasswordTemplates>& passwordTemplates() {
  static const std::vector<PasswordTemplates> t = {
      {"maximum", {"anoxxxxxxxxxxxxxxxxx", "axxxxxxxxxxxxxxxxxno"}},
      {"long",
       {"CvcvnoCvcvCvcv", "CvcvCvcvnoCvcv", "CvcvCvcvCvcvno", "CvccnoCvcvCvcv", "CvccCvcvnoCvcv", "CvccCvcvCvcvno",
        "CvcvnoCvccCvcv", "CvcvCvccnoCvcv", "CvcvCvccCvcvno", "CvcvnoCvcvCvcc", "CvcvCvcvnoCvcc", "CvcvCvcvCvccno",
        "CvccnoCvccCvcv", "CvccCvccnoCvcv", "CvccCvccCvcvno", "CvcvnoCvccCvcc", "CvcvCvccnoCvcc", "CvcvCvccCvccno",
        "CvccnoCvcvCvcc", "CvccCvcvnoCvcc", "CvccCvcvCvccno"}},
      {"medium", {"CvcnoCvc", "CvcCvcno"}},
      {"short", {"Cvcn"}},
      {"basic", {"aaanaaan", "aannaaan", "aaannaaa"}},
      {"pin", {"nnnn"}},
  };
  return t;
}

// Maps one pattern letter to the characters allowed at that place. The order inside each class
// matters as much as its content, because characters are chosen by index. A letter without its own
// case falls into the widest class.
std::string_view passwordClass(char c) {
  switch (c) {
    case 'V':
      return "AEIOU";
    case 'C':
      return "BCDFGHJKLMNPQRSTVWXYZ";
    case 'v':
      return "aeiou";
    case 'c':
      return "bcdfghjklmnpqrstvwxyz";
    case 'A':
      return "AEIOUBCDFGHJKLMNPQRSTVWXYZ";
    case 'a':
      return "AEIOUaeiouBCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz";
    case 'n':
      return "0123456789";
    case 'o':
      return "@&%?,=[]_:-+*$#!'^~;()/.";
    default:
      return "AEIOUaeiouBCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz0123456789!@#$%^&*()";  // 'x'
  }
}

void appendBE32(std::string& s, std::uint32_t v) {
  // Shifting fixes the byte order whatever the host uses: 258 is appended as the bytes 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
}

// Nothing random goes in, so the same five inputs give the same password again and none has to be
// stored. The master password and user name make the key; site and counter enter later, so a new
// counter value changes the seed for one site alone.
std::string derivePassword(std::uint32_t counter, const std::string& type, const std::string& password,
                           const std::string& user, const std::string& site) {
  const PasswordTemplates* tmpl = nullptr;
  for (const auto& t : passwordTemplates())
    if (type == t.type) tmpl = &t;
  // This failure, like the scrypt one below, is returned as the ordinary result text, so the
  // template goes on and prints it in place of a password.
  if (!tmpl) return "cannot find password template " + type;
  static constexpr std::string_view kSeed = "com.lyndir.masterpassword";
  std::string salt(kSeed);
  // The length is counted in bytes, not characters: a two-byte UTF-8 letter adds 2. It marks where
  // the name ends within the salt, as the site's length does in the message below.
  appendBE32(salt, static_cast<std::uint32_t>(user.size()));
  salt += user;
  unsigned char key[64];
  // N=32768, r=8, p=2 needs 32 MiB and a little more.
  if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()), salt.size(),
                     32768, 8, 2, 64ULL << 20, key, sizeof key) != 1)
    return "failed to derive password: scrypt";
  std::string msg(kSeed);
  appendBE32(msg, static_cast<std::uint32_t>(site.size()));
  msg += site;
  appendBE32(msg, counter);
  unsigned char seed[EVP_MAX_MD_SIZE];
  unsigned int seedLen = 0;
  HMAC(EVP_sha256(), key, sizeof key, reinterpret_cast<const unsigned char*>(msg.data()), msg.size(), seed, &seedLen);
  // The first seed byte is spent on the pattern, and the characters start from the second.
  const std::string_view pattern = tmpl->patterns[seed[0] % tmpl->patterns.size()];
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::string_view chars = passwordClass(pattern[i]);
    // Each position uses up one seed byte: 27 in the digit class of ten gives index 7 and so '7'.
    // The digest has 32 bytes, so a pattern may have at most 31 letters.
    out += chars[seed[i + 1] % chars.size()];
  }
  return out;
}

// ---- AES-256-CBC with a zero-padded password as key and the IV in front ----

std::array<unsigned char, 32> aesKey(const std::string& password) {
  std::array<unsigned char, 32> k{};
  // Password bytes past the 32nd have no effect. Encryption and decryption both get their key
  // here, so a change to this step makes existing texts undecryptable.
  std::copy_n(password.begin(), std::min<std::size_t>(password.size(), 32), k.begin());
  return k;
}

// Runs the cipher in either direction with OpenSSL's own padding switched off. The input must
// therefore be whole 16-byte blocks, or the final step fails: encryptAES adds its padding
// beforehand, and decryptAES checks the length first.
plinthor::Result<std::string> aesCbc(bool encrypt, const std::string& password, const unsigned char* iv,
                                     const std::string& in) {
  auto key = aesKey(password);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(in.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  const bool ok =
      ctx && EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) == 1 &&
      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                       reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) == 1 &&
      EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
  // Freed before the result is looked at, so success and failure both release it. A null context
  // is accepted here, and the chain above stops at its first test in that case.
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return plinthor::fail("crypto/aes: cipher failure");
  out.resize(static_cast<std::size_t>(n1 + n2));
  return out;
}

R encryptAES(const std::string& password, const std::string& plain) {
  if (plain.empty()) return Value::string("");
  // The padding is 1 to 16 bytes, each holding the padding length: "hello" gets 11 bytes of value
  // 11, and a 16-byte text gets a whole extra block. As it is never empty, the last byte can
  // always tell decryptAES how much to cut.
  const std::size_t pad = 16 - plain.size() % 16;
  std::string content = plain + std::string(pad, static_cast<char>(pad));
  unsigned char iv[16];
  if (RAND_bytes(iv, sizeof iv) != 1) return plinthor::fail("crypto/rand: no random bytes");
  auto ct = aesCbc(true, password, iv, content);
  if (!ct) return plinthor::fail(ct.error());
  // The IV travels in front of the ciphertext because decryption needs the same one. For "hello"
  // that makes 16 + 16 = 32 bytes before the base64 step. A fresh IV is drawn on each call, so
  // encrypting the same text again gives a different result.
  return Value::string(plinthor::base64Encode(std::string(reinterpret_cast<char*>(iv), 16) + *ct));
}

// The library does no checks of its own here, so short or malformed input
// fails the way its runtime does.
R decryptAES(const std::string& password, const std::string& b64) {
  if (b64.empty()) return Value::string("");
  auto raw = plinthor::base64Decode(b64);
  if (!raw) return plinthor::fail(raw.error());
  if (raw->size() < 16)
    return plinthor::fail("runtime error: slice bounds out of range [:16] with capacity " +
                          std::to_string(raw->size()));
  // The first 16 bytes are the IV, so just the rest is ciphertext.
  std::string body = raw->substr(16);
  if (body.size() % 16 != 0) return plinthor::fail("crypto/cipher: input not full blocks");
  auto plain = aesCbc(false, password, reinterpret_cast<const unsigned char*>(raw->data()), body);
  if (!plain) return plinthor::fail(plain.error());
  // Reached when the input held the IV and nothing else; back() below needs at least one byte.
  if (plain->empty()) return plinthor::fail("runtime error: index out of range [-1]");
  // The last byte says how many bytes to drop: 16 bytes ending in 11 keep 5. It is read as
  // unsigned, so 200 gives 16 - 200 = -184 and the error below instead of a longer text.
  const long keep = static_cast<long>(plain->size()) - static_cast<unsigned char>(plain->back());
  if (keep < 0) return plinthor::fail("runtime error: slice bounds out of range [:" + std::to_string(keep) + "]");
  plain->resize(static_cast<std::size_t>(keep));
  return Value::string(*plain);
}

// ---- certificates ----

plinthor::Result<std::vector<std::string>> stringsOf(const Value& list, const std::string& what, bool ips) {
  std::vector<std::string> out;
  // A value that is not a list, such as the nil genCA passes, means no names and is not an error.
  if (!list.isList()) return out;
  for (const auto& item : list.asList()->items) {
    if (!item.isString()) return plinthor::fail(what + ": " + gofmt::sprint(item) + " is not a string");
    if (ips) {
      auto ip = crypto::parseIP(item.asString());
      if (!ip) return plinthor::fail(what + ": " + item.asString());
      // The parser's form of the address is stored, not the text the template gave.
      out.push_back(*ip);
    } else {
      out.push_back(item.asString());
    }
  }
  return out;
}

R certValue(const crypto::CertRequest& req, EVP_PKEY* key, std::string_view caCert, EVP_PKEY* caKey) {
  auto cert = crypto::issue(req, key, caCert, caKey);
  if (!cert) return plinthor::fail(cert.error());
  // The key text is made after issuing, so a failure in either step returns no object at all.
  auto pem = crypto::privateKeyPem(key);
  if (!pem) return plinthor::fail("error pem-encoding key: " + pem.error().message());
  return Value::object(std::make_shared<crypto::CertObject>(*cert, *pem));
}

plinthor::Result<crypto::CertRequest> requestOf(const Value& cn, const Value& ips, const Value& dns,
                                                const Value& days) {
  crypto::CertRequest req;
  // cn and days are read without a type test; the function entries declare them as string and int.
  req.cn = cn.asString();
  auto i = stringsOf(ips, "error parsing ip", true);
  if (!i) return plinthor::fail(i.error());
  auto d = stringsOf(dns, "error processing alternate dns name", false);
  if (!d) return plinthor::fail(d.error());
  req.ips = std::move(*i);
  req.dns = std::move(*d);
  req.daysValid = days.asInt();
  return req;
}

R genCert(const crypto::CertRequest& req, const crypto::CertObject* ca) {
  auto key = crypto::generateRsa(2048);
  if (!key) return plinthor::fail("error generating rsa key: " + key.error().message());
  // A null ca means there is no signer; issue then gets an empty certificate text and a null key.
  if (!ca) return certValue(req, key->get(), {}, nullptr);
  if (auto st = crypto::checkCertificatePem(ca->cert()); !st) {
    // One message is passed on bare and the others get a prefix. The choice is made by comparing
    // the text, so rewording it in checkCertificatePem would change the error that templates see;
    // buildCustomCert depends on it as well.
    if (st.error().message() == "unable to decode certificate") return plinthor::fail(st.error());
    return plinthor::fail("error parsing certificate: decodedSignerCert.Bytes: " + st.error().message());
  }
  auto caKey = crypto::parsePrivateKeyPem(ca->key());
  if (!caKey) return plinthor::fail("error parsing private key: " + caKey.error().message());
  // The raw key pointers are borrowed from key and caKey, which stay alive until certValue has
  // returned.
  return certValue(req, key->get(), ca->cert(), caKey->get());
}

}  // namespace

// Entries are assigned by name, so a function already in the map under one of these names is
// replaced.
void addCryptoFuncs(gotmpl::FuncMap& m) {
  m["sha1sum"] = gotmpl::Function{
      .params = {"string"}, .fn = [](auto a) -> R { return Value::string(digestHex(EVP_sha1(), a[0].asString())); }};
  m["sha256sum"] = gotmpl::Function{
      .params = {"string"}, .fn = [](auto a) -> R { return Value::string(digestHex(sha256Md(), a[0].asString())); }};
  m["adler32sum"] = gotmpl::Function{
      .params = {"string"}, .fn = [](auto a) -> R { return Value::string(std::to_string(adler32(a[0].asString()))); }};
  m["uuidv4"] = gotmpl::Function{.params = {}, .fn = [](auto) -> R { return Value::string(uuidv4()); }};
  m["derivePassword"] =
      gotmpl::Function{.params = {"uint32", "string", "string", "string", "string"}, .fn = [](auto a) -> R {
                         return Value::string(derivePassword(static_cast<std::uint32_t>(a[0].asUint()), a[1].asString(),
                                                             a[2].asString(), a[3].asString(), a[4].asString()));
                       }};
  m["genPrivateKey"] = gotmpl::Function{.params = {"string"}, .fn = [](auto a) -> R {
                                          // Failures come back as the text, not as an error.
                                          auto key = crypto::generateKey(a[0].asString());
                                          if (!key) return Value::string(key.error().message());
                                          auto pem = crypto::privateKeyPem(key->get());
                                          // A key that cannot be written as PEM gives an empty
                                          // text.
                                          return Value::string(pem ? *pem : std::string());
                                        }};
  m["encryptAES"] = gotmpl::Function{.params = {"string", "string"},
                                     .fn = [](auto a) -> R { return encryptAES(a[0].asString(), a[1].asString()); }};
  m["decryptAES"] = gotmpl::Function{.params = {"string", "string"},
                                     .fn = [](auto a) -> R { return decryptAES(a[0].asString(), a[1].asString()); }};
  m["buildCustomCert"] = gotmpl::Function{
      .params = {"string", "string"}, .fn = [](auto a) -> R {
        // Both arguments are base64 around PEM text. The object keeps the decoded PEM, and the
        // parsed key is used just for the check and then dropped.
        auto cert = plinthor::base64Decode(a[0].asString());
        if (!cert) return plinthor::fail("unable to decode base64 certificate");
        auto key = plinthor::base64Decode(a[1].asString());
        if (!key) return plinthor::fail("unable to decode base64 private key");
        if (auto st = crypto::checkCertificatePem(*cert); !st) {
          if (st.error().message() == "unable to decode certificate") return plinthor::fail(st.error());
          return plinthor::fail("error parsing certificate: decodedCert.Bytes: " + st.error().message());
        }
        if (auto k = crypto::parsePrivateKeyPem(*key); !k)
          return plinthor::fail("error parsing private key: " + k.error().message());
        return Value::object(std::make_shared<crypto::CertObject>(*cert, *key));
      }};
  m["genCA"] = gotmpl::Function{.params = {"string", "int"}, .fn = [](auto a) -> R {
                                  // Used without a test because requestOf fails only on a bad list
                                  // element, and both lists are nil here.
                                  auto req = requestOf(a[0], Value::nil(), Value::nil(), a[1]);
                                  req->isCA = true;
                                  return genCert(*req, nullptr);
                                }};
  m["genSelfSignedCert"] =
      gotmpl::Function{.params = {"string", "[]interface {}", "[]interface {}", "int"}, .fn = [](auto a) -> R {
                         auto req = requestOf(a[0], a[1], a[2], a[3]);
                         if (!req) return plinthor::fail(req.error());
                         return genCert(*req, nullptr);
                       }};
  m["genSignedCert"] = gotmpl::Function{
      .params = {"string", "[]interface {}", "[]interface {}", "int", "sprig.certificate"}, .fn = [](auto a) -> R {
        auto req = requestOf(a[0], a[1], a[2], a[3]);
        if (!req) return plinthor::fail(req.error());
        return genCert(*req, dynamic_cast<const crypto::CertObject*>(a[4].asObject().get()));
      }};
}

}  // namespace funclib
