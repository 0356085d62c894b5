/*
 * Checks the splitting of delimited text, the printing of values and the indexing of items by key.
 * Splitting is compared mainly with cases read from a golden file, which gives either the fields
 * or the error text for each input. The remaining tests build their values in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/json.h"
#include "text/fields.h"

namespace {

using value::Value;

TEST(SplitStr, MatchesGoCsvReader) {
  std::ifstream in(std::filesystem::path(PLINTHOR_TESTDATA) / "splitstr" / "golden.json");
  std::stringstream ss;
  ss << in.rdbuf();
  auto golden = json::parseJson(ss.str());
  ASSERT_TRUE(golden.has_value());
  // Keeps an emptied or cut-off golden file from passing with hardly a case run.
  ASSERT_GT(golden->asList()->items.size(), 40u);
  for (const auto& c : golden->asList()->items) {
    const auto& m = c.asMap()->items;
    const std::string input = m.at("in").asString();
    // The delimiter is stored as a code point number, so 44 would mean a comma.
    const auto delim = static_cast<char32_t>(m.at("delim").asFloat());
    auto got = text::SplitStr(input, delim);
    const std::string err = m.at("error").asString();
    // An empty error text marks a case that must succeed.
    if (!err.empty()) {
      ASSERT_FALSE(got.has_value()) << "[" << input << "]";
      EXPECT_EQ(got.error().message(), err) << "[" << input << "]";
      continue;
    }
    ASSERT_TRUE(got.has_value()) << "[" << input << "] " << got.error().message();
    std::vector<std::string> want;
    for (const auto& f : m.at("fields").asList()->items) want.push_back(f.asString());
    EXPECT_EQ(*got, want) << "[" << input << "]";
  }
}

// Quotes protect a delimiter, splitting stops at the first newline, and empty input is an error,
// not an empty list.
TEST(SplitStr, DottedPaths) {
  EXPECT_EQ(*text::SplitStr("a.b.c", '.'), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(*text::SplitStr("a.\"b.c\".d", '.'), (std::vector<std::string>{"a", "b.c", "d"}));
  EXPECT_EQ(*text::SplitStr("a.b\nc", '.'), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(text::SplitStr("", '.').error().message(), "EOF");
}

Value strings(std::vector<std::string> s) { return Value::stringList(std::move(s)); }

TEST(ValueToStr, Forms) {
  // The mixed list loses its empty string, giving "a,2,<nil>", whereas the string list below keeps
  // it as "a,,b".
  Value any = Value::newList();
  any.asList()->items = {Value::string("a"), Value::string(""), Value::float64(2), Value::nil()};
  EXPECT_EQ(text::ValueToStr(any), "a,2,<nil>");
  EXPECT_EQ(text::ValueToStr(strings({"a", "", "b"})), "a,,b");
  EXPECT_EQ(text::ValueToStr(Value::nil()), "");
  EXPECT_EQ(text::ValueToStr(Value::string("x y")), "x y");
  EXPECT_EQ(text::ValueToStr(Value::float64(1e6)), "1e+06");
  EXPECT_EQ(text::ValueToStr(Value::boolean(true)), "true");
  EXPECT_EQ(text::ValueToStr(Value::newList()), "");
  auto m = json::parseJson(R"({"b":1,"a":[1,"x"]})");
  EXPECT_EQ(text::ValueToStr(*m), "map[a:[1 x] b:1]");
}

TEST(MapStrArray, SkipsEmptyKeysLastWins) {
  struct Item {
    std::string key;
    int n;
  };
  const std::vector<Item> items{{"a", 1}, {"", 2}, {"b", 3}, {"a", 4}};
  auto m = text::MapStrArray(items, [](const Item& i) { return i.key; });
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at("a").n, 4);
  EXPECT_EQ(m.at("b").n, 3);
}

}  // namespace
