/*
 * Decodes JSON that must be an object and reads values out of it by key path. The decode step
 * accepts a map or null and turns anything else into a type error; the lookup step builds on it
 * and passes its error through.
 */
#include "json/lookup.h"

#include "gofmt/fmt.h"
#include "log/logger.h"
#include "json/json.h"
#include "json/unmarshal_error.h"
#include "value/keypath.h"

namespace json {

namespace {

using value::Value;

bool absent(const Value& v) { return v.isNil() || v.isInvalid(); }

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
  // Syntax errors and wrong types both end here, so each failed decode is logged once.
  logging::warn("Error while marshalling json into map. " + err.message() + "\n");
  return plinthor::fail(err);
}

plinthor::Result<value::Value> UnmarshallMapAndGet(std::string_view jsonBytes,
                                                   const std::vector<std::string>& keys) {
  auto m = UnmarshallMap(jsonBytes);
  if (!m) return m;
  return value::GetByKey(*m, keys);
}

std::string GetByKeyAsStr(const value::Value& current, const std::vector<std::string>& keys) {
  const Value v = value::GetByKey(current, keys);
  // Tested first, so that a missing value gives empty text and never reaches sprint.
  if (absent(v)) return "";
  if (v.isString()) return v.asString();
  return gofmt::sprint(v);
}

}  // namespace json
