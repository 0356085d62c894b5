// Keys and signatures against the real openssl program: keys it makes are
// read, signatures made here verify with `openssl dgst` / `pkeyutl`, and
// signatures it makes verify here.
#include "signing/keys.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using testsupport::runProgram;
using testsupport::TempDir;

// Returns void because gtest's ASSERT macros can only stand in a function that does. Callers leave
// out the program name, and each element stays one argument, so "pass:open sesame" needs no
// quoting.
void openssl(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = runProgram(argv);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// The label is the stem of the key files and the trace text, and the value "ed25519" also picks
// the openssl commands in the cross-check.
struct Algo {
  std::string label;
  std::vector<std::string> genpkey;  // after "genpkey"
  // Exactly what describeKey has to return for the public key.
  std::string described;
};

// A new row goes through `openssl dgst -sha256` unless its label is "ed25519". The same digest
// therefore serves P-384 and P-521 too: the curve does not choose the hash.
const std::vector<Algo> kAlgos = {
    {"ec256", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}, "ECDSA P-256"},
    {"ec384", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"}, "ECDSA P-384"},
    {"ec521", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-521"}, "ECDSA P-521"},
    {"rsa3072", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:3072"}, "RSA 3072"},
    {"ed25519", {"-algorithm", "ED25519"}, "Ed25519"},
};

// Makes KEY.pem and KEY.pub with openssl.
void makePair(const TempDir& tmp, const Algo& a) {
  // For ec256 this becomes genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out
  // <tmp>/ec256.pem. The public half is then derived from that file, so the order of the two calls
  // matters.
  std::vector<std::string> gen{"genpkey"};
  gen.insert(gen.end(), a.genpkey.begin(), a.genpkey.end());
  gen.insert(gen.end(), {"-out", tmp / (a.label + ".pem")});
  openssl(gen);
  openssl({"pkey", "-in", tmp / (a.label + ".pem"), "-pubout", "-out", tmp / (a.label + ".pub")});
}

// Signatures are checked by verifying them and not by comparing bytes, since ECDSA normally uses a
// fresh random value and gives a different signature on each run.
TEST(SigningKeys, SignaturesCrossCheckWithOpenssl) {
  TempDir tmp;
  const std::string data = "352e5fd9  a.tar\n1a537b56  index.yaml\n";
  // openssl reads the message from this file while the signing calls take the string, so both must
  // hold the same bytes.
  testsupport::writeFile(tmp / "data", data);
  for (const auto& a : kAlgos) {
    // Adds the label to failures in this round. A failed ASSERT in the loop ends the whole test,
    // so later algorithms are then not tried.
    SCOPED_TRACE(a.label);
    makePair(tmp, a);
    auto priv = signing::loadPrivateKey(tmp / (a.label + ".pem"), nullptr);
    ASSERT_TRUE(priv) << priv.error().message();
    auto pub = signing::loadPublicKey(tmp / (a.label + ".pub"));
    ASSERT_TRUE(pub) << pub.error().message();
    EXPECT_EQ(signing::describeKey(pub->get()), a.described);

    // Ours, checked by openssl.
    auto sig = signing::sign(priv->get(), data);
    ASSERT_TRUE(sig) << sig.error().message();
    // The name has no label, so each round overwrites the signature of the one before. Key files
    // do carry the label.
    testsupport::writeFile(tmp / "ours.sig", *sig);
    // Ed25519 hashes the message itself and cannot be used with a separate digest, so `dgst
    // -sha256` does not fit it. It goes through pkeyutl, where -rawin says that the input is the
    // message and not a ready-made hash.
    const bool ed = a.label == "ed25519";
    std::vector<std::string> check =
        ed ? std::vector<std::string>{"openssl", "pkeyutl", "-verify", "-pubin", "-inkey", tmp / (a.label + ".pub"),
                                      "-rawin", "-in", tmp / "data", "-sigfile", tmp / "ours.sig"}
           : std::vector<std::string>{"openssl", "dgst", "-sha256", "-verify", tmp / (a.label + ".pub"),
                                      "-signature", tmp / "ours.sig", tmp / "data"};
    auto r = runProgram(check);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(signing::verifies(pub->get(), data, *sig));
    // One added space must break the signature, which shows that the data takes part in the check.
    EXPECT_FALSE(signing::verifies(pub->get(), data + " ", *sig));

    // openssl's, checked here.
    if (ed) {
      openssl({"pkeyutl", "-sign", "-inkey", tmp / (a.label + ".pem"), "-rawin", "-in", tmp / "data", "-out",
               tmp / "theirs.sig"});
    } else {
      openssl({"dgst", "-sha256", "-sign", tmp / (a.label + ".pem"), "-out", tmp / "theirs.sig", tmp / "data"});
    }
    EXPECT_TRUE(signing::verifies(pub->get(), data, testsupport::readFile(tmp / "theirs.sig")));
    // An empty signature has to give a plain false for every key type.
    EXPECT_FALSE(signing::verifies(pub->get(), data, ""));
  }
}

// Covers the older PEM forms, which name the algorithm in their BEGIN line, where PKCS#8 says only
// "PRIVATE KEY".
TEST(SigningKeys, ReadsSec1AndTraditionalPem) {
  TempDir tmp;
  openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", tmp / "sec1.pem"});
  // Guards the premise: if openssl wrote PKCS#8 here, the load below could pass without the SEC1
  // form being tried at all.
  ASSERT_NE(testsupport::readFile(tmp / "sec1.pem").find("BEGIN EC PRIVATE KEY"), std::string::npos);
  openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", tmp / "rsa.pem"});
  // genpkey writes PKCS#8, so -traditional is needed to get the RSA-specific form that the next
  // check looks for.
  openssl({"pkey", "-in", tmp / "rsa.pem", "-traditional", "-out", tmp / "rsa-trad.pem"});
  ASSERT_NE(testsupport::readFile(tmp / "rsa-trad.pem").find("BEGIN RSA PRIVATE KEY"), std::string::npos);
  for (const std::string name : {"sec1.pem", "rsa-trad.pem"}) {
    auto k = signing::loadPrivateKey(tmp / name, nullptr);
    // The streamed part is evaluated only when the check fails, so error() is not called on a key
    // that loaded.
    EXPECT_TRUE(k) << name << ": " << k.error().message();
  }
}

// Three outcomes are kept apart: the right passphrase loads the key, a missing one is reported as
// missing, and a wrong one as not decrypting.
TEST(SigningKeys, EncryptedKeysNeedTheirPassphrase) {
  TempDir tmp;
  openssl({"genpkey", "-algorithm", "ED25519", "-aes-256-cbc", "-pass", "pass:open sesame", "-out", tmp / "p8.pem"});
  openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", tmp / "ec.pem"});
  // The ec command rewrites an existing key, so the plain ec.pem has to be made first.
  openssl({"ec", "-in", tmp / "ec.pem", "-aes256", "-passout", "pass:open sesame", "-out", tmp / "sec1-enc.pem"});
  for (const std::string name : {"p8.pem", "sec1-enc.pem"}) {
    SCOPED_TRACE(name);
    const std::string path = tmp / name;
    // The wrong passphrase is the right one without its last letter.
    const signing::Secret right("open sesame"), wrong("open sesam"), none;
    EXPECT_TRUE(signing::loadPrivateKey(path, &right));
    // A null pointer and an empty Secret must give the same message. The cast gives both list
    // elements one type, without which the loop's list could not be deduced.
    for (const signing::Secret* pass : {static_cast<const signing::Secret*>(nullptr), &none}) {
      auto k = signing::loadPrivateKey(path, pass);
      ASSERT_FALSE(k);
      EXPECT_EQ(k.error().message(),
                "error while reading the signing key " + path + ": it is encrypted and no passphrase was given");
    }
    auto k = signing::loadPrivateKey(path, &wrong);
    ASSERT_FALSE(k);
    EXPECT_EQ(k.error().message(), "error while reading the signing key " + path + ": the passphrase does not decrypt it");
  }
}

// Both loaders must refuse the same key for the same cause; only the start of the message,
// "signing key" or "public key", differs.
TEST(SigningKeys, RefusesWeakForeignAndMissingKeys) {
  TempDir tmp;
  openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-out", tmp / "rsa1024.pem"});
  // secp256k1 has 256 bits like the accepted P-256, so this case shows that the curve itself
  // decides and not its size.
  openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:secp256k1", "-out", tmp / "k1.pem"});
  openssl({"genpkey", "-algorithm", "ED448", "-out", tmp / "ed448.pem"});
  struct Case {
    std::string key, cause;
  };
  const std::vector<Case> cases = {
      {"rsa1024", "RSA key of 1024 bits is too weak: use 2048 bits or more"},
      {"k1", "the elliptic curve secp256k1 is not accepted: use P-256, P-384 or P-521"},
      {"ed448", "the key type ED448 is not supported: use Ed25519, ECDSA or RSA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The public file comes from the refused private key, so openssl has to accept these keys even
    // though the loaders do not.
    openssl({"pkey", "-in", tmp / (c.key + ".pem"), "-pubout", "-out", tmp / (c.key + ".pub")});
    auto priv = signing::loadPrivateKey(tmp / (c.key + ".pem"), nullptr);
    ASSERT_FALSE(priv);
    EXPECT_EQ(priv.error().message(), "error while reading the signing key " + tmp / (c.key + ".pem") + ": " + c.cause);
    auto pub = signing::loadPublicKey(tmp / (c.key + ".pub"));
    ASSERT_FALSE(pub);
    EXPECT_EQ(pub.error().message(), "error while reading the public key " + tmp / (c.key + ".pub") + ": " + c.cause);
  }
  // A private key where a public one is wanted, and the other way round.
  auto pub = signing::loadPublicKey(tmp / "rsa1024.pem");
  ASSERT_FALSE(pub);
  // This file also holds a 1024-bit key, but the expected cause is the wrong kind of PEM and not
  // the weak size.
  EXPECT_EQ(pub.error().message(), "error while reading the public key " + tmp / "rsa1024.pem" + ": it holds no PEM public key");
  // k1.pub was written by the loop above, so this check has to come after it.
  auto priv = signing::loadPrivateKey(tmp / "k1.pub", nullptr);
  ASSERT_FALSE(priv);
  EXPECT_EQ(priv.error().message(), "error while reading the signing key " + tmp / "k1.pub" + ": it holds no PEM private key");
  auto missing = signing::loadPublicKey(tmp / "nope.pub");
  ASSERT_FALSE(missing);
  // rfind with position 0 matches only at the start, so this is a prefix test. The rest of the
  // message is left open.
  EXPECT_EQ(missing.error().message().rfind("error while reading the public key " + tmp / "nope.pub" + ": ", 0), 0u);
}

}  // namespace
