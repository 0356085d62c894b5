// A tree as text with every scalar's kind, so that an int 3 and a float 3
// compare different.
#pragma once

#include <string>

#include "json/json.h"
#include "value/value.h"

namespace yamltest {

inline std::string describe(const value::Value& v) {
  if (v.isList()) {
    std::string out = "[";
    for (const auto& item : v.asList()->items) out += describe(item) + ",";
    return out + "]";
  }
  if (v.isMap()) {
    std::string out = "{";
    for (const auto& [k, item] : v.asMap()->items) out += k + "=" + describe(item) + ",";
    return out + "}";
  }
  return std::string(value::kindName(v.kind())) + ":" + json::marshalJson(v).value_or("?");
}

}  // namespace yamltest
