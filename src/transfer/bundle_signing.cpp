/*
 * Prepares the work directory and key for a signed or unsigned bundle. Key loading takes the
 * passphrase first, since decryption needs it, and turns failures into abort errors; removal of
 * old signature files reports fatal ones.
 */
#include "transfer/bundle_signing.h"

#include <unistd.h>

#include <cerrno>

#include "core/syserr.h"
#include "fs/path.h"
#include "signing/passphrase.h"
#include "transfer/stop.h"

namespace transfer {

plinthor::Result<signing::PKey> loadSigningKey(const std::string& keyPath, const std::string& passFile) {
  auto pass = signing::readPassphrase(passFile);
  if (!pass) return plinthor::fail(abortError(pass.error()));
  auto key = signing::loadPrivateKey(keyPath, &*pass);
  // The hint hangs on the wording of the loader's message: if "no passphrase" disappears from it,
  // the plain error below is returned instead. A wrong, non-empty passphrase gets no hint.
  if (!key && pass->empty() && key.error().message().find("no passphrase") != std::string::npos) {
    return plinthor::fail(abortError(key.error().message() + " (use --sign-key-pass-file FILE or " +
                                     std::string(signing::kPassphraseEnv) + ")"));
  }
  if (!key) return plinthor::fail(abortError(key.error()));
  return key;
}

plinthor::Status removeSignedSums(const std::string& workDir) {
  for (const auto name : {signing::kSumsName, signing::kSignatureName}) {
    const std::string path = fs::Join({workDir, std::string(name)});
    // A file already gone counts as removed; another error returns at once, leaving any later name
    // untouched.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return plinthor::fail(
          fatalError("error while deleting the file " + path, plinthor::Error(plinthor::pathError("remove", path, errno))));
    }
  }
  return plinthor::ok();
}

}  // namespace transfer
