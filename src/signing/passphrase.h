// Where the passphrase of an encrypted signing key comes from: a file the
// operator names, or the PLINTHOR_SIGN_KEY_PASS environment variable. Never
// a command-line value, and never a prompt, so unattended runs cannot hang.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "signing/keys.h"

namespace signing {

inline constexpr std::string_view kPassphraseEnv = "PLINTHOR_SIGN_KEY_PASS";

// The first line of `file` (its line break dropped) when `file` is not
// empty, else the environment variable's value, else an empty Secret. Fails
// with "error while reading the passphrase file FILE: CAUSE".
plinthor::Result<Secret> readPassphrase(const std::string& file);

}  // namespace signing
