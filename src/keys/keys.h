// Fresh secrets for values templates: random hexadecimal keys and RSA key
// pairs in a one-line form that fits a single template value.
#pragma once

#include <string>

#include "core/error.h"
#include "process/runner.h"

namespace keys {

// keyLength bytes from the cryptographic random source.
plinthor::Result<std::string> GenerateRandomKey(long long keyLength);
// GenerateRandomKey in lowercase hexadecimal: 2 x keyLength characters.
plinthor::Result<std::string> GenerateEncryptionKey(long long keyLength);
// A new RSA key pair of keyLen bits: the base64 body of the PKCS#8 private
// key, ",", the base64 body of the public key. Made with the openssl program.
plinthor::Result<std::string> GenPKCS8KeyPairNoBlocks(process::Runner& runner, long long keyLen);
// The body of the first PEM block of a file, without marker lines and breaks.
plinthor::Result<std::string> readPemFileWithoutBlocks(const std::string& filePath);

// Where the key-pair files live while openssl works on them.
inline constexpr const char* kKeyPairTempDir = "/tmp";

}  // namespace keys
