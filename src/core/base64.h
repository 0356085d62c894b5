// Go's padded base64 and base32 with the standard alphabets (encoding/base64
// StdEncoding, encoding/base32 StdEncoding), decoding errors included.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace plinthor {

std::string base64Encode(std::string_view in);
// Line breaks (\r, \n) are skipped anywhere; anything else outside the
// alphabet, missing or misplaced padding fails with "illegal base64 data at
// input byte N", N counting bytes of `in` as given.
Result<std::string> base64Decode(std::string_view in);

std::string base32Encode(std::string_view in);
// Line breaks are dropped first, so the N of "illegal base32 data at input
// byte N" counts the bytes without them.
Result<std::string> base32Decode(std::string_view in);

}  // namespace plinthor
