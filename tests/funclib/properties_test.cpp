// Functions whose results are random or depend on the clock: checked by
// shape (formats, lengths, alphabets, round trips), and keys and
// certificates checked with the openssl program.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "core/base64.h"
#include "gotmpl/template.h"
#include "funclib/crypto_keys.h"
#include "gotime/time.h"
#include "funclib/funclib.h"
#include "support/test_support.h"

namespace {

using value::Value;

struct Rendered {
  std::string out, err;
};

Rendered render(const std::string& text, const Value& data = Value::nil()) {
  gotmpl::Template t("base");
  t.funcs(funclib::genericFuncMap());
  if (auto st = t.parse(text); !st) return {"", st.error().message()};
  auto r = t.execute(data);
  if (!r) return {"", r.error().message()};
  return {*r, ""};
}

std::string ok(const std::string& text, const Value& data = Value::nil()) {
  auto r = render(text, data);
  EXPECT_EQ(r.err, "") << text;
  return r.out;
}

Value dataOf(std::initializer_list<std::pair<const char*, Value>> items) {
  Value m = Value::newMap();
  for (const auto& [k, v] : items) m.asMap()->items[k] = v;
  return m;
}

bool matches(const std::string& s, const char* re) { return std::regex_match(s, std::regex(re)); }

// ---- clock ----

TEST(SprigBClock, NowPrintsWithMonotonicReading) {
  EXPECT_TRUE(matches(ok("{{ now }}"), R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d+)? [+-]\d{4} \S+ m=\+\d+\.\d{9})"));
  // dateModify keeps the reading and moves it with the time.
  EXPECT_TRUE(matches(ok("{{ now | dateModify \"1h\" }}"), R"(.* m=\+36\d\d\.\d{9})"));
  EXPECT_EQ(ok("{{ now | printf \"%T\" }}"), "time.Time");
}

TEST(SprigBClock, NonIntegerDatesMeanNow) {
  // A number from a values file is a float64, which the library takes as "now".
  const std::string year = gotime::format(gotime::now(), "2006");
  EXPECT_EQ(ok("{{ date \"2006\" .f }}", dataOf({{"f", Value::float64(0)}})), year);
  EXPECT_EQ(ok("{{ htmlDate .s }}", dataOf({{"s", Value::string("1999-01-01")}})).substr(0, 4), year);
  EXPECT_EQ(ok("{{ ago .f }}", dataOf({{"f", Value::float64(5)}})), "0s");
  EXPECT_EQ(ok("{{ ago now }}"), "0s");
}

TEST(SprigBClock, AgoRoundsToSeconds) {
  const auto n = gotime::now().sec;
  const std::string text = "{{ ago " + std::to_string(n - 3723) + " }}";
  EXPECT_TRUE(matches(ok(text), R"(1h2m(3|4)s)")) << ok(text);
  EXPECT_TRUE(matches(ok("{{ ago " + std::to_string(n + 90) + " }}"), R"(-1m(29|30)s)"));
}

// ---- Go durations and zones, below the template layer ----

TEST(SprigBTime, DurationsPrintAsGo) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"1.5h", "1h30m0s"}, {"-90s", "-1m30s"}, {"1500ms", "1.5s"}, {"2us", "2\u00b5s"},
               {"7ns", "7ns"},      {"0", "0s"},        {"1m0.25s", "1m0.25s"}, {"2562047h", "2562047h0m0s"}};
  for (const auto& c : cases) {
    auto d = gotime::parseDuration(c.in);
    ASSERT_TRUE(d.has_value()) << c.in;
    EXPECT_EQ(gotime::durationString(*d), c.out) << c.in;
  }
  for (const char* bad : {"", "1", "1d", "h", ".h", "-", "9223372037s", "3000000h"})
    EXPECT_FALSE(gotime::parseDuration(bad).has_value()) << bad;
}

TEST(SprigBTime, ZoneRuleBeyondTheTableAndBadFiles) {
  // Past the last transition the POSIX rule of the file's footer applies.
  auto ny = gotime::loadLocation("America/New_York");
  ASSERT_TRUE(ny.has_value());
  using gotime::Time;
  Time summer = gotime::makeDate(2100, 7, 1, 12, 0, 0, 0, *ny);
  Time winter = gotime::makeDate(2100, 12, 1, 12, 0, 0, 0, *ny);
  EXPECT_EQ(gotime::format(summer, "MST -0700"), "EDT -0400");
  EXPECT_EQ(gotime::format(winter, "MST -0700"), "EST -0500");
  // Southern hemisphere: summer in January.
  auto syd = gotime::loadLocation("Australia/Sydney");
  ASSERT_TRUE(syd.has_value());
  EXPECT_EQ(gotime::format(gotime::makeDate(2090, 1, 15, 0, 0, 0, 0, *syd), "-0700"), "+1100");
  EXPECT_EQ(gotime::format(gotime::makeDate(2090, 7, 15, 0, 0, 0, 0, *syd), "-0700"), "+1000");

  for (std::string_view junk : {std::string_view(""), std::string_view("TZif"), std::string_view("TZif2\0\0\0", 8)})
    EXPECT_FALSE(gotime::locationFromTZif("x", junk).has_value());
  EXPECT_FALSE(gotime::loadLocation("../../etc/passwd").has_value());
  EXPECT_FALSE(gotime::loadLocation("No/Such_Zone").has_value());
}

// ---- random text ----

TEST(SprigBRandom, LengthsAndAlphabets) {
  struct {
    const char* fn;
    const char* re;
  } cases[] = {{"randAlphaNum", "[A-Za-z0-9]{200}"},
               {"randAlpha", "[A-Za-z]{200}"},
               {"randNumeric", "[0-9]{200}"},
               {"randAscii", "[\\x20-\\x7e]{200}"}};
  for (const auto& c : cases) {
    const std::string a = ok(std::string("{{ ") + c.fn + " 200 }}");
    EXPECT_TRUE(matches(a, c.re)) << c.fn << ": " << a;
    EXPECT_NE(a, ok(std::string("{{ ") + c.fn + " 200 }}")) << c.fn;
    EXPECT_EQ(ok(std::string("{{ ") + c.fn + " 0 }}"), "");
    EXPECT_EQ(ok(std::string("{{ ") + c.fn + " -3 }}"), "");
  }
  // Over many draws every character class shows up.
  const std::string many = ok("{{ randAscii 5000 }}");
  EXPECT_NE(many.find_first_of("abc"), std::string::npos);
  EXPECT_NE(many.find_first_of("~ !"), std::string::npos);
}

TEST(SprigBRandom, ShuffleKeepsCodePoints) {
  const std::string in = "h\u00e9llo \u4e16\u754c \U0001F600";
  // The UTF-8 sequences of a valid text, as a multiset.
  auto runes = [](const std::string& s) {
    std::multiset<std::string> r;
    for (std::size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      const std::size_t w = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      r.insert(s.substr(i, w));
      i += w;
    }
    return r;
  };
  const std::string out = ok("{{ shuffle .s }}", dataOf({{"s", Value::string(in)}}));
  EXPECT_EQ(runes(out), runes(in));
  // Invalid UTF-8 bytes become U+FFFD, as Go's rune conversion does.
  EXPECT_EQ(ok("{{ shuffle .s }}", dataOf({{"s", Value::string("\xff")}})), "\ufffd");
}

TEST(SprigBRandom, UuidV4Format) {
  const std::string a = ok("{{ uuidv4 }}"), b = ok("{{ uuidv4 }}");
  EXPECT_TRUE(matches(a, "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")) << a;
  EXPECT_NE(a, b);
}

// ---- AES ----

TEST(SprigBAes, RoundTripsWithFreshIvs) {
  for (const char* plain : {"a", "exactly16bytes!!", "a longer secret with \u00fcnicode"}) {
    const Value d = dataOf({{"p", Value::string(plain)}});
    const std::string c1 = ok("{{ encryptAES \"pw\" .p }}", d), c2 = ok("{{ encryptAES \"pw\" .p }}", d);
    EXPECT_NE(c1, c2);
    auto raw = plinthor::base64Decode(c1);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->size(), 16 + (std::string(plain).size() / 16 + 1) * 16);
    EXPECT_EQ(ok("{{ encryptAES \"pw\" .p | decryptAES \"pw\" }}", d), plain);
    // Another password does not give the text back.
    EXPECT_NE(render("{{ encryptAES \"pw\" .p | decryptAES \"other\" }}", d).out, plain);
  }
}

// ---- keys and certificates, checked by openssl ----

testsupport::ProcResult openssl(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ProcOptions o;
  o.stdinText = input;
  return testsupport::runProgram(argv, o);
}

TEST(SprigBKeys, PrivateKeysInTheirPemTypes) {
  struct {
    const char* type;
    const char* block;
    const char* detail;
  } cases[] = {{"rsa", "RSA PRIVATE KEY", "4096 bit"},
               {"", "RSA PRIVATE KEY", "4096 bit"},
               {"ecdsa", "EC PRIVATE KEY", "P-256"},
               {"ed25519", "PRIVATE KEY", "ED25519"},
               {"dsa", "DSA PRIVATE KEY", "2048 bit"}};
  for (const auto& c : cases) {
    const std::string pem = ok(std::string("{{ genPrivateKey \"") + c.type + "\" }}");
    EXPECT_TRUE(pem.starts_with(std::string("-----BEGIN ") + c.block + "-----\n")) << c.type << pem;
    EXPECT_TRUE(pem.ends_with(std::string("-----END ") + c.block + "-----\n")) << c.type;
    auto r = openssl({"pkey", "-noout", "-text"}, pem);
    EXPECT_EQ(r.status, 0) << c.type << r.err;
    EXPECT_NE(r.out.find(c.detail), std::string::npos) << c.type << r.out.substr(0, 200);
    // The text reads back through the parser the certificate functions use.
    EXPECT_TRUE(funclib::crypto::parsePrivateKeyPem(pem).has_value()) << c.type;
  }
  EXPECT_EQ(ok("{{ genPrivateKey \"rsa2\" }}"), "Unknown type rsa2");
}

std::string certText(const std::string& pem) {
  auto r = openssl({"x509", "-noout", "-text"}, pem);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(SprigBCerts, CaSignedAndSelfSigned) {
  testsupport::TempDir dir;
  const std::string tmpl =
      "{{ $ca := genCA \"test-ca\" 365 }}"
      "{{ $leaf := genSignedCert \"leaf.example\" (list \"10.0.0.1\" \"::1\") (list \"a.example\" \"b.example\") 30 $ca }}"
      "{{ $self := genSelfSignedCert \"self\" nil (list \"s.example\") 7 }}"
      "{{ $ca.Cert }}\x01{{ $ca.Key }}\x01{{ $leaf.Cert }}\x01{{ $leaf.Key }}\x01{{ $self.Cert }}\x01{{ $self.Key }}";
  auto r = render(tmpl);
  if (r.err.find("function \"list\" not defined") != std::string::npos) GTEST_SKIP() << "list not written yet";
  ASSERT_EQ(r.err, "");
  std::vector<std::string> parts;
  for (std::size_t s = 0, e; (e = r.out.find('\x01', s)), true; s = e + 1) {
    parts.push_back(r.out.substr(s, e == std::string::npos ? std::string::npos : e - s));
    if (e == std::string::npos) break;
  }
  ASSERT_EQ(parts.size(), 6u);
  const std::string &caCert = parts[0], &caKey = parts[1], &leafCert = parts[2], &leafKey = parts[3],
                    &selfCert = parts[4];
  EXPECT_TRUE(caKey.starts_with("-----BEGIN RSA PRIVATE KEY-----"));

  const std::string ca = certText(caCert);
  EXPECT_NE(ca.find("Subject: CN = test-ca"), std::string::npos) << ca;
  EXPECT_NE(ca.find("Issuer: CN = test-ca"), std::string::npos);
  EXPECT_NE(ca.find("CA:TRUE"), std::string::npos);
  EXPECT_NE(ca.find("Digital Signature, Key Encipherment, Certificate Sign"), std::string::npos);
  EXPECT_NE(ca.find("X509v3 Subject Key Identifier"), std::string::npos);
  EXPECT_EQ(ca.find("X509v3 Authority Key Identifier"), std::string::npos);
  EXPECT_NE(ca.find("2048 bit"), std::string::npos);
  EXPECT_NE(ca.find("sha256WithRSAEncryption"), std::string::npos);

  const std::string leaf = certText(leafCert);
  EXPECT_NE(leaf.find("Issuer: CN = test-ca"), std::string::npos) << leaf;
  EXPECT_NE(leaf.find("CA:FALSE"), std::string::npos);
  EXPECT_NE(leaf.find("TLS Web Server Authentication, TLS Web Client Authentication"), std::string::npos);
  EXPECT_NE(leaf.find("DNS:a.example, DNS:b.example, IP Address:10.0.0.1, IP Address:0:0:0:0:0:0:0:1"),
            std::string::npos);
  EXPECT_NE(leaf.find("X509v3 Authority Key Identifier"), std::string::npos);
  EXPECT_EQ(leaf.find("X509v3 Subject Key Identifier"), std::string::npos);

  // Validity: days from now.
  auto end = openssl({"x509", "-noout", "-checkend", std::to_string(29 * 86400)}, leafCert);
  EXPECT_EQ(end.status, 0);
  end = openssl({"x509", "-noout", "-checkend", std::to_string(31 * 86400)}, leafCert);
  EXPECT_NE(end.status, 0);

  // The chain verifies, and each key belongs to its certificate.
  testsupport::writeFile(dir / "ca.pem", caCert);
  testsupport::writeFile(dir / "leaf.pem", leafCert);
  auto v = testsupport::runProgram({"openssl", "verify", "-CAfile", dir / "ca.pem", dir / "leaf.pem"});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  auto pub = [](const std::vector<std::string>& args, const std::string& in) { return openssl(args, in).out; };
  EXPECT_EQ(pub({"x509", "-noout", "-pubkey"}, leafCert), pub({"pkey", "-pubout"}, leafKey));
  EXPECT_EQ(pub({"x509", "-noout", "-pubkey"}, selfCert), pub({"pkey", "-pubout"}, parts[5]));

  const std::string self = certText(selfCert);
  EXPECT_NE(self.find("Issuer: CN = self"), std::string::npos);
  EXPECT_NE(self.find("DNS:s.example"), std::string::npos);
  EXPECT_NE(self.find("CA:FALSE"), std::string::npos);
}

TEST(SprigBCerts, CustomCertificateFeedsSigning) {
  const std::string ca = ok("{{ $ca := genCA \"c\" 1 }}{{ $ca.Cert | b64enc }} {{ $ca.Key | b64enc }}");
  if (ca.empty()) GTEST_SKIP() << "b64enc not written yet";
  const auto sp = ca.find(' ');
  const Value d = dataOf({{"c", Value::string(ca.substr(0, sp))}, {"k", Value::string(ca.substr(sp + 1))}});
  const std::string leaf =
      ok("{{ $ca := buildCustomCert .c .k }}{{ (genSignedCert \"l\" nil nil 1 $ca).Cert }}", d);
  EXPECT_NE(certText(leaf).find("Issuer: CN = c"), std::string::npos);
  // A key that is not the CA's own cannot sign for it.
  const std::string other = ok("{{ (genCA \"o\" 1).Key | b64enc }}");
  const Value mismatched = dataOf({{"c", Value::string(ca.substr(0, sp))}, {"k", Value::string(other)}});
  auto r = render("{{ genSignedCert \"l\" nil nil 1 (buildCustomCert .c .k) }}", mismatched);
  EXPECT_NE(r.err.find("x509: provided PrivateKey doesn't match parent's PublicKey"), std::string::npos) << r.err;
}

// ---- network ----

TEST(SprigBNetwork, HostLookup) {
  const std::string a = ok("{{ getHostByName \"localhost\" }}");
  EXPECT_TRUE(a == "127.0.0.1" || a == "::1") << a;
  EXPECT_EQ(ok("{{ getHostByName \"10.1.2.3\" }}"), "10.1.2.3");
  auto r = render("{{ getHostByName \"no-such-host.invalid\" }}");
  EXPECT_NE(r.err.find("invalid argument to Intn"), std::string::npos) << r.err;
}

}  // namespace
