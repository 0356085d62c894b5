// Go's standard padded base64, shared by the encoding functions and the key
// and certificate code.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace funclib {

std::string base64Encode(std::string_view in);
// Line breaks are skipped; errors read "illegal base64 data at input byte N".
plinthor::Result<std::string> base64Decode(std::string_view in);

}  // namespace funclib
