#include "signing/passphrase.h"

#include <openssl/crypto.h>

#include <cstdlib>

#include "fs/files.h"

namespace signing {

plinthor::Result<Secret> readPassphrase(const std::string& file) {
  if (file.empty()) {
    const char* env = std::getenv(std::string(kPassphraseEnv).c_str());
    return Secret(env != nullptr ? std::string(env) : std::string());
  }
  auto text = fs::readWholeFile(file);
  if (!text) return plinthor::fail("error while reading the passphrase file " + file, text.error());
  std::size_t end = text->find('\n');
  if (end == std::string::npos) end = text->size();
  if (end > 0 && (*text)[end - 1] == '\r') --end;
  Secret secret(text->substr(0, end));
  OPENSSL_cleanse(text->data(), text->size());
  return secret;
}

}  // namespace signing
