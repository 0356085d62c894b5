// JSON text to value tree, as Go's encoding/json decodes into interface{}:
// objects become maps, arrays lists of any, every number a float64.
#pragma once

#include <string_view>

#include "core/error.h"
#include "value/value.h"

namespace utils2 {

plinthor::Result<value::Value> parseJson(std::string_view text);

}  // namespace utils2
