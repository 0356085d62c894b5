// SHA-256 of a text.
#pragma once

#include <string>
#include <string_view>

namespace plinthor {

// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view data);

}  // namespace plinthor
