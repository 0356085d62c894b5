/*
 * Merges two maps recursively, building new maps only where both sides hold one.
 */
#include "value/merge.h"

namespace value {

value::Value MergeMaps(const value::Value& a, const value::Value& b) {
  value::Value out = value::Value::newMap();
  auto& items = out.asMap()->items;
  if (a.isMap()) items = a.asMap()->items;
  if (!b.isMap()) return out;
  for (const auto& [key, val] : b.asMap()->items) {
    auto it = items.find(key);
    if (val.isMap() && it != items.end() && it->second.isMap()) {
      // Assigning a new map to out's own entry leaves the nested map shared with a untouched.
      it->second = MergeMaps(it->second, val);
    } else {
      items.insert_or_assign(key, val);
    }
  }
  return out;
}

}  // namespace value
