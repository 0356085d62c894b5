#include "json/lookup.h"

#include "gofmt/fmt.h"
#include "log/logger.h"
#include "json/json.h"
#include "json/unmarshal_error.h"

namespace json {

namespace {

using value::Value;

bool absent(const Value& v) { return v.isNil() || v.isInvalid(); }

Value getFrom(const Value& current, const std::vector<std::string>& keys, std::size_t from) {
  if (from == keys.size()) return current;
  if (current.isList()) {
    Value out = Value::newList();
    for (const auto& item : current.asList()->items) {
      Value found = getFrom(item, keys, from);
      if (!absent(found)) out.asList()->items.push_back(std::move(found));
    }
    return out;
  }
  if (current.isMap()) {
    const auto& items = current.asMap()->items;
    auto it = items.find(keys[from]);
    if (it == items.end()) return Value::nil();
    return getFrom(it->second, keys, from + 1);
  }
  return Value::nil();
}

}  // namespace

plinthor::Result<value::Value> UnmarshallMap(std::string_view jsonBytes) {
  auto parsed = json::parseJson(jsonBytes);
  plinthor::Error err;
  if (!parsed) {
    err = parsed.error();
  } else if (parsed->isMap() || parsed->isNil()) {
    return std::move(*parsed);
  } else {
    err = plinthor::Error(unmarshalTypeError(kindWord(*parsed), "map[string]interface {}"));
  }
  logging::warn("Error while marshalling json into map. " + err.message() + "\n");
  return plinthor::fail(err);
}

plinthor::Result<value::Value> UnmarshallMapAndGet(std::string_view jsonBytes,
                                                   const std::vector<std::string>& keys) {
  auto m = UnmarshallMap(jsonBytes);
  if (!m) return m;
  return GetByKey(*m, keys);
}

value::Value GetByKey(const value::Value& current, const std::vector<std::string>& keys) {
  return getFrom(current, keys, 0);
}

std::string GetByKeyAsStr(const value::Value& current, const std::vector<std::string>& keys) {
  const Value v = GetByKey(current, keys);
  if (absent(v)) return "";
  if (v.isString()) return v.asString();
  return gofmt::sprint(v);
}

}  // namespace json
