/*
 * Runs key generation and PEM reading against the real openssl. GenPKCS8KeyPairNoBlocks starts its
 * commands through the replaceable global cluster::RunCmdSimple, so tests save it, install a
 * wrapper that watches or fails a step, and put the saved one back. Leftover files show up as a
 * difference between two keyFilesInTmp listings, one taken before the call and one after. A
 * successful call returns the private and public bodies on one line, joined by a comma.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>

#include "cluster/process.h"
#include "core/random.h"
#include "support/test_support.h"
#include "utils2/encrypt.h"

namespace {

using testsupport::TempDir;

// Matches the whole file name, kind plus a 36-character id, so unrelated files in the directory
// don't disturb the comparison. Returning a set makes two listings comparable whatever order the
// directory is read in.
std::set<std::string> keyFilesInTmp() {
  std::set<std::string> out;
  static const std::regex re("(private|public|pkcs8)-[0-9a-f-]{36}\\.key");
  for (const auto& e : std::filesystem::directory_iterator(utils2::kKeyPairTempDir)) {
    const std::string name = e.path().filename().string();
    if (std::regex_match(name, re)) out.insert(name);
  }
  return out;
}

// PEM text from a one-line body, so openssl can read it back.
std::string pem(const std::string& body, const std::string& label) {
  std::string out = "-----BEGIN " + label + "-----\n";
  // Wraps at 64 characters, the PEM line width; substr stops at the end, so 130 characters give
  // lines of 64, 64 and 2. The public key is later compared byte for byte with openssl's output,
  // which makes the width matter.
  for (std::size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

TEST(EncryptionKey, HexOfRandomBytes) {
  auto a = utils2::GenerateEncryptionKey(32);
  auto b = utils2::GenerateEncryptionKey(32);
  ASSERT_TRUE(a && b);
  // Two hex digits per byte: 32 bytes give 64 characters.
  EXPECT_TRUE(std::regex_match(*a, std::regex("[0-9a-f]{64}")));
  EXPECT_NE(*a, *b);
  // Zero bytes is a valid request with an empty result, while a negative count is an error.
  EXPECT_EQ(*utils2::GenerateEncryptionKey(0), "");
  EXPECT_FALSE(utils2::GenerateEncryptionKey(-1));
  EXPECT_EQ(utils2::GenerateRandomKey(7)->size(), 7u);
  auto id = plinthor::uuidV4();
  ASSERT_TRUE(id);
  // The third group starts with the version, 4. The fourth starts with 8, 9, a or b, because its
  // top two bits are fixed to binary 10.
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
}

TEST(KeyPair, OpensslVerifiesAMatchingPairAndNothingIsLeft) {
  const auto before = keyFilesInTmp();
  auto pair = utils2::GenPKCS8KeyPairNoBlocks(2048);
  ASSERT_TRUE(pair) << pair.error().message();
  // Base64 has no comma, so a single one splits the halves without doubt.
  EXPECT_EQ(std::count(pair->begin(), pair->end(), ','), 1);
  EXPECT_EQ(pair->find('\n'), std::string::npos);
  EXPECT_EQ(keyFilesInTmp(), before);

  TempDir dir;
  const auto comma = pair->find(',');
  testsupport::writeFile(dir / "priv.pem", pem(pair->substr(0, comma), "PRIVATE KEY"));
  testsupport::writeFile(dir / "pub.pem", pem(pair->substr(comma + 1), "PUBLIC KEY"));
  auto check = testsupport::runProgram({"openssl", "pkey", "-in", dir / "priv.pem", "-check", "-noout", "-text"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("Private-Key: (2048 bit"), std::string::npos) << check.out;
  auto derived = testsupport::runProgram({"openssl", "pkey", "-in", dir / "priv.pem", "-pubout"});
  // Deriving the public key from the private one and getting the same text proves that the halves
  // belong together.
  EXPECT_EQ(derived.out, testsupport::readFile(dir / "pub.pem"));
}

// Watches the files while openssl works: the private ones are never
// readable by group or others.
TEST(KeyPair, PrivateFilesStayPrivateWhileTheyExist) {
  // A copy of the real function. The wrappers must call this copy, since calling the global would
  // re-enter the wrapper.
  auto saved = cluster::RunCmdSimple;
  std::vector<std::string> modes;
  cluster::RunCmdSimple = [&](const std::string& p, const std::vector<std::string>& args) {
    // The command runs first, so the files it creates exist when the loop below inspects them,
    // before the caller removes them.
    auto out = saved(p, args);
    for (const auto& a : args) {
      struct stat st;
      // rfind with position 0 is a starts-with test. Arguments that name no existing file fail
      // stat and are skipped, and public files may be readable.
      if (a.rfind(std::string(utils2::kKeyPairTempDir) + "/", 0) == 0 && ::stat(a.c_str(), &st) == 0 &&
          a.find("public-") == std::string::npos) {
        modes.push_back(a + " " + std::to_string(st.st_mode & 0777));
        // 077 keeps the group and other bits: 0600 leaves 0, 0644 would leave 044.
        EXPECT_EQ(st.st_mode & 077, 0u) << a;
      }
    }
    return out;
  };
  // With no bits masked, a file created as 0666 keeps that mode, so privacy has to come from the
  // code under test. The umask belongs to the whole process and is put back right after the call.
  const mode_t old = ::umask(0);  // the most permissive umask an operator could have
  auto pair = utils2::GenPKCS8KeyPairNoBlocks(1024);
  ::umask(old);
  cluster::RunCmdSimple = saved;
  ASSERT_TRUE(pair) << pair.error().message();
  // Without this the test would pass even if no private file had been looked at.
  EXPECT_GE(modes.size(), 3u);
}

TEST(KeyPair, FailuresCleanUpAndSayWhichStep) {
  const auto before = keyFilesInTmp();
  auto saved = cluster::RunCmdSimple;
  struct Case {
    std::string failingSubcommand;  // the openssl step made to fail
    std::string message;
  };
  for (const Case& c : {Case{"genrsa", "error while creating the private key. boom\n: exit status 1"},
                        Case{"rsa", "error while creating the public key. boom\n: exit status 1"},
                        Case{"pkcs8", "error while creating the private key. boom\n: exit status 1"}}) {
    cluster::RunCmdSimple = [&](const std::string& p, const std::vector<std::string>& args) {
      if (args[0] == c.failingSubcommand) return saved("sh", {"-c", "echo boom >&2; exit 1"});
      return saved(p, args);
    };
    auto r = utils2::GenPKCS8KeyPairNoBlocks(1024);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(keyFilesInTmp(), before) << c.failingSubcommand;
  }
  // A step that "succeeds" without writing its file.
  cluster::RunCmdSimple = [&](const std::string& p, const std::vector<std::string>& args) {
    // `true` exits with 0 and writes nothing, so the exit status can't reveal the failure and the
    // check for the file has to.
    if (args[0] == "rsa") return saved("true", {});
    return saved(p, args);
  };
  auto r = utils2::GenPKCS8KeyPairNoBlocks(1024);
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::regex_match(r.error().message(),
                               std::regex("the public key file is not created at /tmp/public-[0-9a-f-]{36}\\.key")));
  // No openssl at all.
  cluster::RunCmdSimple = [&](const std::string&, const std::vector<std::string>& args) {
    return saved("/nonexistent/openssl", args);
  };
  auto missing = utils2::GenPKCS8KeyPairNoBlocks(1024);
  ASSERT_FALSE(missing);
  // Nothing ran, so stderr is empty and leaves the gap between ". " and ":".
  EXPECT_EQ(missing.error().message(),
            "error while creating the private key. : failed to start command: fork/exec /nonexistent/openssl: no such file or directory");
  cluster::RunCmdSimple = saved;
  EXPECT_EQ(keyFilesInTmp(), before);
}

TEST(PemBody, FirstBlockOnly) {
  TempDir dir;
  struct Case {
    std::string content;
    std::optional<std::string> body;  // nullopt: error
    std::string error;
  };
  // Text before the first BEGIN is skipped, carriage returns are dropped and the second block is
  // ignored, which gives "ABCD". A complete but empty block has its own message. A line of 70000
  // characters is reported like a missing block, although its END line is there.
  const Case cases[] = {
      {"junk\n-----BEGIN X-----\r\nAB\r\nCD\n-----END X-----\n-----BEGIN Y-----\nEF\n-----END Y-----\n", "ABCD", ""},
      {"-----BEGIN X-----\n-----END X-----\n", std::nullopt, "Invalid pem file "},
      {"-----BEGIN X-----\nAB\n", std::nullopt, "expected to find BEGIN & END block in file "},
      {"", std::nullopt, "expected to find BEGIN & END block in file "},
      {"-----BEGIN X-----\n" + std::string(70000, 'A') + "\n-----END X-----\n", std::nullopt,
       "expected to find BEGIN & END block in file "},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string path = dir / ("f" + std::to_string(i++));
    testsupport::writeFile(path, c.content);
    auto r = utils2::readPemFileWithoutBlocks(path);
    if (c.body) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(*r, *c.body);
    } else {
      ASSERT_FALSE(r);
      // The expected texts end in a space, and the path completes them.
      EXPECT_EQ(r.error().message(), c.error + path);
    }
  }
  EXPECT_FALSE(utils2::readPemFileWithoutBlocks(dir / "missing"));
}

}  // namespace
