/*
 * Exercises key generation against the real openssl and checks the results with openssl itself. A
 * recording runner sits between the key code and the system runner: it notes the temporary key
 * files named in the commands, can replace single commands to force failures, and lets a test look
 * at the files between steps. The tests then require that the noted files are gone, on success as
 * on failure. The remaining tests cover random keys and the reading of PEM bodies.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "process/runner.h"
#include "core/random.h"
#include "support/test_support.h"
#include "keys/keys.h"

namespace {

using testsupport::TempDir;

// Records the key-pair files a call hands to openssl, so a test can check
// that exactly those are gone afterwards (other tests may run in parallel).
// Commands go to the real runner, or to `inner` when a test sets it.
class FileWatch : public process::Runner {
 public:
  using Simple = std::function<process::ExecOutput(const std::string&, const std::vector<std::string>&)>;

  // This and the next three calls pass straight through; only commands that go through Run are
  // recorded.
  plinthor::Status ExecOnly(const process::ExecCmd& cmd) override { return real_.ExecOnly(cmd); }
  plinthor::Result<std::string> ExecAndGet(const process::ExecCmd& cmd) override { return real_.ExecAndGet(cmd); }
  plinthor::Status ExecWithInput(const process::ExecCmd& cmd, std::string_view in) override {
    return real_.ExecWithInput(cmd, in);
  }
  plinthor::Status ExecStreamed(const process::ExecCmd& cmd, int fd, const OutputSink& sink) override {
    return real_.ExecStreamed(cmd, fd, sink);
  }
  process::ExecOutput Run(const process::ExecCmd& cmd) override {
    // The first entry is the program name, which travels separately as cmd.program.
    const std::vector<std::string> args(cmd.args.begin() + 1, cmd.args.end());
    for (const auto& a : args) {
      // 36 characters of hex digits and dashes is the length of a UUID. The set counts a file once
      // even when several commands name it.
      if (std::regex_match(a, std::regex("/tmp/(private|public|pkcs8)-[0-9a-f-]{36}\\.key"))) seen.insert(a);
    }
    auto out = inner ? inner(cmd.program, args) : real_.Run(cmd);
    // Runs before control returns to the key code, so the files of the step just finished are
    // still there.
    if (after) after(args);
    return out;
  }

  bool anyLeft() const {
    return std::any_of(seen.begin(), seen.end(), [](const std::string& f) { return testsupport::exists(f); });
  }
  // Lets a replacement still run some commands for real. It calls the real runner directly, so
  // nothing is recorded twice and inner is not entered again. The function refers to this object
  // and must not outlive it.
  Simple real() {
    return [this](const std::string& p, const std::vector<std::string>& args) { return real_.RunCmdSimple(p, args); };
  }

  // Grows over the calls made with one object, so a final check covers the earlier calls too.
  std::set<std::string> seen;
  // Replaces the real runner behind the recording when set.
  Simple inner;
  // Looks at the files after each command when set.
  std::function<void(const std::vector<std::string>&)> after;

 private:
  process::Runner& real_ = process::systemRunner();
};

// PEM text from a one-line body, so openssl can read it back.
std::string pem(const std::string& body, const std::string& label) {
  std::string out = "-----BEGIN " + label + "-----\n";
  // PEM text has 64 characters per line: a body of 100 gives one line of 64 and one of 36.
  // Matching openssl's line length also allows the byte comparison with its output later.
  for (std::size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  return out + "-----END " + label + "-----\n";
}

TEST(EncryptionKey, HexOfRandomBytes) {
  auto a = keys::GenerateEncryptionKey(32);
  auto b = keys::GenerateEncryptionKey(32);
  ASSERT_TRUE(a && b);
  // Each byte becomes two hex digits, so 32 bytes give 64.
  EXPECT_TRUE(std::regex_match(*a, std::regex("[0-9a-f]{64}")));
  EXPECT_NE(*a, *b);
  // Zero bytes is a valid request with an empty result, while a negative count is an error.
  EXPECT_EQ(*keys::GenerateEncryptionKey(0), "");
  EXPECT_FALSE(keys::GenerateEncryptionKey(-1));
  EXPECT_EQ(keys::GenerateRandomKey(7)->size(), 7u);
  auto id = plinthor::uuidV4();
  ASSERT_TRUE(id);
  // In a version 4 UUID the third group starts with 4 and the fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
}

TEST(KeyPair, OpensslVerifiesAMatchingPairAndNothingIsLeft) {
  FileWatch watch;
  auto pair = keys::GenPKCS8KeyPairNoBlocks(watch, 2048);
  ASSERT_TRUE(pair) << pair.error().message();
  // The result is the private body, a comma and the public body on one line. Base64 has no comma,
  // so the separator is unambiguous.
  EXPECT_EQ(std::count(pair->begin(), pair->end(), ','), 1);
  EXPECT_EQ(pair->find('\n'), std::string::npos);
  // One private, one public and one pkcs8 file.
  EXPECT_EQ(watch.seen.size(), 3u);
  EXPECT_FALSE(watch.anyLeft());

  TempDir dir;
  const auto comma = pair->find(',');
  testsupport::writeFile(dir / "priv.pem", pem(pair->substr(0, comma), "PRIVATE KEY"));
  testsupport::writeFile(dir / "pub.pem", pem(pair->substr(comma + 1), "PUBLIC KEY"));
  auto check = testsupport::runProgram({"openssl", "pkey", "-in", dir / "priv.pem", "-check", "-noout", "-text"});
  EXPECT_EQ(check.status, 0) << check.err;
  // The closing parenthesis is left out because some openssl versions print more after the bit
  // count.
  EXPECT_NE(check.out.find("Private-Key: (2048 bit"), std::string::npos) << check.out;
  auto derived = testsupport::runProgram({"openssl", "pkey", "-in", dir / "priv.pem", "-pubout"});
  // The public key derived from the private half must equal the returned public half byte for
  // byte, which shows they are a pair.
  EXPECT_EQ(derived.out, testsupport::readFile(dir / "pub.pem"));
}

// Watches the files while openssl works: the private ones are never
// readable by group or others.
TEST(KeyPair, PrivateFilesStayPrivateWhileTheyExist) {
  FileWatch watch;
  std::vector<std::string> modes;
  watch.after = [&](const std::vector<std::string>& args) {
    for (const auto& a : args) {
      struct stat st;
      // Arguments that are no key files fail the prefix test, files already gone or not yet
      // written fail stat, and the public key may be readable.
      if (a.rfind(std::string(keys::kKeyPairTempDir) + "/", 0) == 0 && ::stat(a.c_str(), &st) == 0 &&
          a.find("public-") == std::string::npos) {
        modes.push_back(a + " " + std::to_string(st.st_mode & 0777));
        EXPECT_EQ(st.st_mode & 077, 0u) << a;
      }
    }
  };
  // With a zero umask nothing is masked out, so the modes must come from the key code. The umask
  // belongs to the whole process and is put back right after the call.
  const mode_t old = ::umask(0);  // the most permissive umask an operator could have
  auto pair = keys::GenPKCS8KeyPairNoBlocks(watch, 1024);
  ::umask(old);
  ASSERT_TRUE(pair) << pair.error().message();
  // Guards against passing merely because no private file was ever seen.
  EXPECT_GE(modes.size(), 3u);
}

TEST(KeyPair, FailuresCleanUpAndSayWhichStep) {
  FileWatch watch;
  const auto real = watch.real();
  struct Case {
    std::string failingSubcommand;  // the openssl step made to fail
    std::string message;
  };
  // genrsa and pkcs8 share one message, as both produce a form of the private key.
  for (const Case& c : {Case{"genrsa", "error while creating the private key. boom\n: exit status 1"},
                        Case{"rsa", "error while creating the public key. boom\n: exit status 1"},
                        Case{"pkcs8", "error while creating the private key. boom\n: exit status 1"}}) {
    // Just the chosen step fails; the others run for real, so a later step finds its input and
    // there are files to clean up.
    watch.inner = [&](const std::string& p, const std::vector<std::string>& args) {
      if (args[0] == c.failingSubcommand) return real("sh", {"-c", "echo boom >&2; exit 1"});
      return real(p, args);
    };
    auto r = keys::GenPKCS8KeyPairNoBlocks(watch, 1024);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_FALSE(watch.anyLeft()) << c.failingSubcommand;
  }
  // A step that "succeeds" without writing its file.
  watch.inner = [&](const std::string& p, const std::vector<std::string>& args) {
    // true exits with 0 and writes nothing, so the missing file has to be noticed by looking for
    // it.
    if (args[0] == "rsa") return real("true", {});
    return real(p, args);
  };
  auto r = keys::GenPKCS8KeyPairNoBlocks(watch, 1024);
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::regex_match(r.error().message(),
                               std::regex("the public key file is not created at /tmp/public-[0-9a-f-]{36}\\.key")));
  // No openssl at all.
  watch.inner = [&](const std::string&, const std::vector<std::string>& args) { return real("/nonexistent/openssl", args); };
  auto missing = keys::GenPKCS8KeyPairNoBlocks(watch, 1024);
  ASSERT_FALSE(missing);
  // Nothing was started and so there is no error output, which leaves the gap between the two
  // separators empty.
  EXPECT_EQ(missing.error().message(),
            "error while creating the private key. : failed to start command: fork/exec /nonexistent/openssl: no such file or directory");
  // Shows that files were recorded at all; with an empty set the next check would prove nothing.
  EXPECT_GE(watch.seen.size(), 6u);
  EXPECT_FALSE(watch.anyLeft());
}

TEST(PemBody, FirstBlockOnly) {
  TempDir dir;
  struct Case {
    std::string content;
    std::optional<std::string> body;  // nullopt: error
    std::string error;
  };
  // The first row shows that text before the block, carriage returns and a second block are all
  // dropped: AB and CD join to ABCD. Markers with nothing between them get their own message. A
  // missing END, an empty file and a body line of 70000 characters share the other one.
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
    auto r = keys::readPemFileWithoutBlocks(path);
    if (c.body) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(*r, *c.body);
    } else {
      ASSERT_FALSE(r);
      // Both messages end with the file's path, which is added here because it changes per run.
      EXPECT_EQ(r.error().message(), c.error + path);
    }
  }
  EXPECT_FALSE(keys::readPemFileWithoutBlocks(dir / "missing"));
}

}  // namespace
