// Deep merge of value-tree maps.
#pragma once

#include "value/value.h"

namespace value {

// A new map: a's entries, then b's over them at every depth; only a map
// under a map merges, everything else in b (null included) replaces.
// Neither input changes; maps that only one side holds are shared with it.
value::Value MergeMaps(const value::Value& a, const value::Value& b);

}  // namespace value
