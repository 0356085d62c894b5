// The operating system's cryptographic random source.
#pragma once

#include <string>

#include "core/error.h"

namespace plinthor {

// n random bytes from the kernel's cryptographic source.
Result<std::string> randomBytes(std::size_t n);
// A random (version 4) UUID in canonical lowercase form.
Result<std::string> uuidV4();

}  // namespace plinthor
