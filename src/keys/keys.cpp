/*
 * Produces random keys and RSA key pairs as single-line text. Random keys come straight from the
 * random source, optionally as hex. Key pairs are made by running openssl three times over files
 * in the temporary directory: private key, public key derived from it, then the private key
 * converted to PKCS#8. The PEM reader then strips the last two files to their base64 bodies, and
 * the files are removed when the function returns.
 */
#include "keys/keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "process/runner.h"
#include "core/random.h"
#include "core/syserr.h"
#include "fs/files.h"

namespace keys {

namespace {

// Removes the key-pair files on every way out.
class TempFiles {
 public:
  explicit TempFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  ~TempFiles() {
    for (const auto& p : paths_) ::unlink(p.c_str());
  }
  // A copy would unlink the same paths a second time, perhaps while they are still in use.
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

 private:
  std::vector<std::string> paths_;
};

// Creates the file empty and private (0600) before openssl writes into it,
// so a private key is never readable by others, whatever the umask, and a
// planted file or link under the same name makes us stop instead.
plinthor::Status createPrivate(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return plinthor::fail(plinthor::pathError("open", path, errno));
  ::close(fd);
  return plinthor::ok();
}

// Puts the error text of the command after the given failure message, so the caller's error shows
// both the step and its cause.
plinthor::Status runOpenssl(process::Runner& runner, const std::vector<std::string>& args, const std::string& failure) {
  auto out = runner.RunCmdSimple("openssl", args);
  if (out.Err) return plinthor::fail(failure + ". " + out.ErrStr, *out.Err);
  return plinthor::ok();
}

}  // namespace

plinthor::Result<std::string> GenerateRandomKey(long long keyLength) {
  // Checked before the cast, which would turn -1 into an enormous unsigned length.
  if (keyLength < 0) return plinthor::fail("invalid key length " + std::to_string(keyLength));
  return plinthor::randomBytes(static_cast<std::size_t>(keyLength));
}

plinthor::Result<std::string> GenerateEncryptionKey(long long keyLength) {
  auto bytes = GenerateRandomKey(keyLength);
  if (!bytes) return plinthor::fail(bytes.error());
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes->size() * 2);
  for (unsigned char c : *bytes) {
    // High half first, so byte 0xAF becomes "af".
    out += hex[c >> 4];
    out += hex[c & 0xF];
  }
  return out;
}

// Joins the lines between the first BEGIN and END markers and stops there, so later blocks are
// ignored. An END with no body before it is an error, as is a file that runs out before END.
plinthor::Result<std::string> readPemFileWithoutBlocks(const std::string& filePath) {
  std::ifstream in(filePath, std::ios::binary);
  // The stream may fail without setting errno, so a missing file is then assumed.
  if (!in) return plinthor::fail(plinthor::pathError("open", filePath, errno ? errno : ENOENT));
  constexpr std::size_t kMaxLine = 65536;
  std::string body;
  bool started = false;
  for (std::string line; std::getline(in, line);) {
    // An overlong line ends the reading and leads to the missing-block error below.
    if (line.size() > kMaxLine) break;
    // Files with CRLF line ends would otherwise leave a carriage return inside the body.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("-----BEGIN") != std::string::npos) {
      started = true;
      continue;
    }
    if (line.find("-----END") != std::string::npos) {
      if (body.empty()) return plinthor::fail("Invalid pem file " + filePath);
      return body;
    }
    if (started) body += line;
  }
  return plinthor::fail("expected to find BEGIN & END block in file " + filePath);
}

plinthor::Result<std::string> GenPKCS8KeyPairNoBlocks(process::Runner& runner, long long keyLen) {
  auto id = plinthor::uuidV4();
  if (!id) return plinthor::fail(id.error());
  const std::string dir = kKeyPairTempDir;
  const std::string priv = dir + "/private-" + *id + ".key";
  const std::string pub = dir + "/public-" + *id + ".key";
  const std::string pkcs8 = dir + "/pkcs8-" + *id + ".key";
  // Set up before the first file exists, so that every return below removes whatever was made by
  // then; unlinking a path that was never created does no harm.
  TempFiles cleanup({priv, pub, pkcs8});

  for (const auto& p : {priv, pkcs8}) {
    if (auto st = createPrivate(p); !st) return plinthor::fail(st.error());
  }
  if (auto st = runOpenssl(runner, {"genrsa", "-out", priv, std::to_string(keyLen)}, "error while creating the private key");
      !st) {
    return plinthor::fail(st.error());
  }
  if (!fs::IsFile(priv)) return plinthor::fail("the private key file is not created at " + priv);
  if (auto st = runOpenssl(runner, {"rsa", "-pubout", "-in", priv, "-out", pub}, "error while creating the public key"); !st) {
    return plinthor::fail(st.error());
  }
  // This file is not created beforehand, so the check shows whether openssl wrote it.
  if (!fs::IsFile(pub)) return plinthor::fail("the public key file is not created at " + pub);
  if (auto st = runOpenssl(runner, {"pkcs8", "-topk8", "-in", priv, "-inform", "pem", "-out", pkcs8, "-outform", "pem", "-nocrypt"},
                           "error while creating the private key");
      !st) {
    return plinthor::fail(st.error());
  }
  if (!fs::IsFile(pkcs8)) return plinthor::fail("the private key file is not created at " + pkcs8);
  auto privBody = readPemFileWithoutBlocks(pkcs8);
  if (!privBody) return plinthor::fail(privBody.error());
  auto pubBody = readPemFileWithoutBlocks(pub);
  if (!pubBody) return plinthor::fail(pubBody.error());
  // Base64 has no comma, so the two halves can be split again without doubt.
  return *privBody + "," + *pubBody;
}

}  // namespace keys
