/*
 * Checks that value::MergeMaps merges two parsed JSON maps key by key with the second one winning,
 * goes deeper just where both sides hold a map, leaves its inputs unchanged and takes nil for an
 * empty map.
 */
#include <gtest/gtest.h>

#include "json/json.h"
#include "value/merge.h"

namespace {

using value::Value;

std::string js(const Value& v) { return *json::marshalJson(v); }

TEST(MergeMaps, DeepMergeBWins) {
  const Value a = *json::parseJson(R"({"x":{"y":1,"z":2},"l":[1,2],"n":5,"keep":{"k":1},"m":{"i":1},"s":"t"})");
  // Null is a value like any other: it replaces 5 and does not remove n. For m and s one side is
  // no map, so b's value is taken whole.
  const Value b = *json::parseJson(R"({"x":{"y":5},"l":[3],"n":null,"new":{"q":1},"m":"text","s":{"o":1}})");
  const std::string aBefore = js(a), bBefore = js(b);
  const Value out = value::MergeMaps(a, b);
  EXPECT_EQ(js(out), R"({"keep":{"k":1},"l":[3],"m":"text","n":null,"new":{"q":1},"s":{"o":1},"x":{"y":5,"z":2}})");
  // Inputs unchanged; untouched maps shared, merged ones new.
  EXPECT_EQ(js(a), aBefore);
  EXPECT_EQ(js(b), bBefore);
  EXPECT_EQ(out.asMap()->items.at("keep").asMap(), a.asMap()->items.at("keep").asMap());
  EXPECT_EQ(out.asMap()->items.at("new").asMap(), b.asMap()->items.at("new").asMap());
  EXPECT_NE(out.asMap()->items.at("x").asMap(), a.asMap()->items.at("x").asMap());
  EXPECT_NE(out.asMap(), a.asMap());
}

TEST(MergeMaps, EmptyOrAbsentSides) {
  const Value a = *json::parseJson(R"({"a":1})");
  EXPECT_EQ(js(value::MergeMaps(a, Value::nil())), R"({"a":1})");
  EXPECT_EQ(js(value::MergeMaps(Value::nil(), a)), R"({"a":1})");
  EXPECT_EQ(js(value::MergeMaps(Value::nil(), Value::nil())), "{}");
  EXPECT_EQ(js(value::MergeMaps(Value::newMap(), Value::newMap())), "{}");
}

}  // namespace
