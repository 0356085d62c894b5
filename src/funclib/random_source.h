// Random numbers for the template functions: a cryptographic source for
// generated secrets, a fast one where the library itself uses a plain PRNG.
#pragma once

#include <cstddef>
#include <cstdint>

namespace funclib::random {

// Uniform in [0, n) from the system's cryptographic source; n > 0.
std::uint64_t secureBelow(std::uint64_t n);
// Uniform in [0, n) from a per-thread PRNG; n > 0.
std::size_t fastIndex(std::size_t n);

}  // namespace funclib::random
