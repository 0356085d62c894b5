/*
 * Wraps the JSON parser and encoder for use inside test expressions.
 */
#include "support/json_values.h"

#include <gtest/gtest.h>

#include "json/json.h"

namespace testsupport {

value::Value jsonValue(const std::string& text) {
  auto v = json::parseJson(text);
  EXPECT_TRUE(v.has_value()) << text;
  // EXPECT_TRUE lets the test go on, so nil is returned here.
  return v ? *v : value::Value::nil();
}

std::string jsonText(const value::Value& v) {
  auto s = json::marshalJson(v);
  return s ? *s : "<" + s.error().message() + ">";
}

}  // namespace testsupport
