#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "support/json_values.h"
#include "value/keypath.h"

namespace {

using value::Value;

Value json(const std::string& s) { return testsupport::jsonValue(s); }
std::string text(const Value& v) { return testsupport::jsonText(v); }

const char* kDoc = R"({"a":[{"b":1},{"c":2},{"b":3}],"s":"text","n":{"0":"zero","x":{"y":null}}})";

TEST(GetByKey, PathsThroughMapsAndLists) {
  const Value doc = json(kDoc);
  struct Case {
    std::vector<std::string> keys;
    std::string want;
  } cases[] = {
      {{"a", "b"}, "[1,3]"},        // fan-out keeps what is found
      {{"a", "x"}, "[]"},           // nothing found: an empty list, not absent
      {{"z"}, "null"},              // missing key
      {{"s", "b"}, "null"},         // a text has no keys
      {{"n", "0"}, "\"zero\""},     // "0" is a key, not an index
      {{"a", "0"}, "[]"},           // no list indexing
      {{"n", "x", "y"}, "null"},    // null is absent
      {{"n", "x", "y", "z"}, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(value::GetByKey(doc, c.keys)), c.want) << c.keys.size();
  // No keys: the document itself, the same shared map.
  EXPECT_EQ(value::GetByKey(doc, {}).asMap(), doc.asMap());
  EXPECT_TRUE(value::GetByKey(Value::nil(), {}).isNil());
}

TEST(GetByKey, NestedListsGiveNestedResults) {
  const Value doc = json(R"({"a":[[{"b":1},{"b":2}],[{"c":0}],{"b":3}]})");
  EXPECT_EQ(text(value::GetByKey(doc, {"a", "b"})), "[[1,2],[],3]");
}

}  // namespace
