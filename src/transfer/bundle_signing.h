// Signing a bundle at its source: the vendor's private key, read before
// anything is downloaded, and the SHA256SUMS of the bundle's members from
// the checksums the run already has.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"
#include "signing/keys.h"
#include "signing/sums_file.h"

namespace transfer {

// Reads the PEM private key at `keyPath`, decrypting it with the passphrase
// from `passFile` or PLINTHOR_SIGN_KEY_PASS (signing/passphrase.h), whose
// bytes are wiped once the key is read. Errors stop the command (abort,
// transfer/stop.h); an encrypted key without a passphrase says where one
// can be given.
plinthor::Result<signing::PKey> loadSigningKey(const std::string& keyPath, const std::string& passFile);

// Removes SHA256SUMS and SHA256SUMS.sig of an earlier signed run from
// `workDir`, so an unsigned bundle never carries an old signature. Fails
// (fatal) with "error while deleting the file PATH: ...".
plinthor::Status removeSignedSums(const std::string& workDir);

}  // namespace transfer
