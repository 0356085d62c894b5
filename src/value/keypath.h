// Looking values up by a path of map keys.
#pragma once

#include <string>
#include <vector>

#include "value/value.h"

namespace value {

// The value at a path of exact map keys. A list on the path applies the rest
// of the path to each element and gives the list of the non-absent results
// (possibly empty, never absent). Anything else with keys left is absent.
value::Value GetByKey(const value::Value& current, const std::vector<std::string>& keys);

}  // namespace value
