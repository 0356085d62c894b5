// Quantities, delimited splitting, value texts, merging and list indexing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/json.h"
#include "value/merge.h"
#include "text/fields.h"
#include "quantity/quantity.h"

namespace {

using value::Value;

// The amount may stand inside other text: x10Gi is read as 10Gi, and Gi10 as a plain 10. The
// largest Ti value is 16777215, since 16777215 * 2^40 is 2^64 - 2^40 and still fits.
TEST(ParseQuantityUnit, Accepts) {
  struct Case {
    const char* in;
    std::uint64_t want;
  } cases[] = {
      {"16Gi", 17179869184ULL}, {" 8Gi ", 8589934592ULL}, {"10K", 10000},   {"100", 100},
      {"x10Gi", 10737418240ULL}, {"Gi10", 10},             {"1Ti", 1ULL << 40}, {"15M", 15000000},
      {"007", 7},                 {"3Mi\nrest", 3ULL << 20}, {"16777215Ti", 16777215ULL << 40},
      {"18446744073709551615", 18446744073709551615ULL},
  };
  for (const auto& c : cases) {
    auto r = quantity::ParseQuantityUnit(c.in);
    ASSERT_TRUE(r.has_value()) << c.in << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.in;
  }
}

// In these tables a single digit needs a two-letter unit: 1Ti is accepted, while 1K and 5 are
// refused. Overflow has two messages. Twenty nines do not fit 64 bits as a number, whereas
// 16777216 does and fails when multiplied, as 2^24 * 2^40 is 2^64.
TEST(ParseQuantityUnit, Rejects) {
  struct Case {
    const char* in;
    const char* err;
  } cases[] = {
      {"1K", "invalid value [1K]"},
      {"5", "invalid value [5]"},
      {"", "invalid value []"},
      {"  \t ", "invalid value []"},
      {"10gi", "invalid value [10gi]"},
      {"10 Gi", "invalid value [10 Gi]"},
      {"1.5Gi", "invalid value [1.5Gi]"},
      {"abc", "invalid value [abc]"},
      {"10GiB", "invalid value [10GiB]"},
      {"99999999999999999999",
       "cannot parse [99999999999999999999] as number: strconv.ParseUint: parsing "
       "\"99999999999999999999\": value out of range"},
      // The byte count does not fit 64 bits: an error, never a wrapped number.
      {"16777216Ti", "invalid value [16777216Ti]: value out of range"},
      {"18446744073709551615K", "invalid value [18446744073709551615K]: value out of range"},
  };
  for (const auto& c : cases) {
    auto r = quantity::ParseQuantityUnit(c.in);
    ASSERT_FALSE(r.has_value()) << c.in << " gave " << *r;
    EXPECT_EQ(r.error().message(), c.err);
  }
}

// The unit is chosen before rounding: 1073741823 is below 1 Gi, so it is counted in Mi, and
// 1023.999 rounds to 1024Mi without moving up to 1Gi. Ti and T are the last units, so 2^60 gives
// 2^20 of them, printed in exponent form.
TEST(FormatQuantityUnit, BinaryAndDecimal) {
  struct Case {
    std::uint64_t in;
    bool ibi;
    const char* want;
  } cases[] = {
      {1023, true, "1023"},
      {1024, true, "1Ki"},
      {1610612736, true, "2Gi"},   // 1.5 GiB rounds half away from zero
      {1503238553, true, "1Gi"},   // 1.4 GiB
      {0, true, "0"},
      {1073741823, true, "1024Mi"},  // just under a boundary
      {1ULL << 60, true, "1.048576e+06Ti"},
      {999, false, "999"},
      {1000, false, "1K"},
      {1500000, false, "2M"},
      {1ULL << 30, false, "1G"},
      {18446744073709551615ULL, false, "1.8446744e+07T"},
  };
  for (const auto& c : cases) EXPECT_EQ(quantity::formatQuantityUnit(c.in, c.ibi), c.want) << c.in;
  EXPECT_EQ(quantity::FormatQuantityUnitIbi(17179869184ULL), "16Gi");
  EXPECT_EQ(quantity::sizeUnitMap().size(), 8u);
  EXPECT_EQ(quantity::sizeUnitMap().at("Mi"), 1048576u);
}

// The cases and Go's answers recorded by testdata/splitstr/regen.sh.
TEST(SplitStr, MatchesGoCsvReader) {
  std::ifstream in(std::filesystem::path(PLINTHOR_TESTDATA) / "splitstr" / "golden.json");
  std::stringstream ss;
  ss << in.rdbuf();
  auto golden = json::parseJson(ss.str());
  ASSERT_TRUE(golden.has_value());
  // Guards against a golden file that is empty or cut short, with which the loop would pass
  // without testing much.
  ASSERT_GT(golden->asList()->items.size(), 40u);
  for (const auto& c : golden->asList()->items) {
    const auto& m = c.asMap()->items;
    const std::string input = m.at("in").asString();
    // The delimiter is stored as a number, its code point, so it is read as a float and then
    // converted.
    const auto delim = static_cast<char32_t>(m.at("delim").asFloat());
    auto got = text::SplitStr(input, delim);
    const std::string err = m.at("error").asString();
    // A recorded error means that the split must fail with exactly this text; the fields are not
    // looked at then.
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

// Quotes protect a dot inside a field, reading stops at the first line's end, and an empty input
// is the error "EOF", not an empty list.
TEST(SplitStr, DottedPaths) {
  EXPECT_EQ(*text::SplitStr("a.b.c", '.'), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(*text::SplitStr("a.\"b.c\".d", '.'), (std::vector<std::string>{"a", "b.c", "d"}));
  EXPECT_EQ(*text::SplitStr("a.b\nc", '.'), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(text::SplitStr("", '.').error().message(), "EOF");
}

Value strings(std::vector<std::string> s) { return Value::stringList(std::move(s)); }

// The two kinds of list differ: a general list drops its empty string, giving "a,2,<nil>", while a
// list made of strings keeps it, giving "a,,b". Nil is "<nil>" inside a list but an empty text on
// its own.
TEST(ValueToStr, Forms) {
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

std::string js(const Value& v) { return *json::marshalJson(v); }

TEST(MergeMaps, DeepMergeBWins) {
  const Value a = *json::parseJson(R"({"x":{"y":1,"z":2},"l":[1,2],"n":5,"keep":{"k":1},"m":{"i":1},"s":"t"})");
  const Value b = *json::parseJson(R"({"x":{"y":5},"l":[3],"n":null,"new":{"q":1},"m":"text","s":{"o":1}})");
  const std::string aBefore = js(a), bBefore = js(b);
  const Value out = value::MergeMaps(a, b);
  // Under x, y comes from b and z survives from a, because both sides are maps there; the list l
  // is replaced, not joined.
  EXPECT_EQ(js(out), R"({"keep":{"k":1},"l":[3],"m":"text","n":null,"new":{"q":1},"s":{"o":1},"x":{"y":5,"z":2}})");
  // Inputs unchanged; untouched maps shared, merged ones new.
  EXPECT_EQ(js(a), aBefore);
  EXPECT_EQ(js(b), bBefore);
  // These compare the map pointers, not the contents: a map found on one side alone is reused in
  // the result, so changing it there would change the input too.
  EXPECT_EQ(out.asMap()->items.at("keep").asMap(), a.asMap()->items.at("keep").asMap());
  EXPECT_EQ(out.asMap()->items.at("new").asMap(), b.asMap()->items.at("new").asMap());
  EXPECT_NE(out.asMap()->items.at("x").asMap(), a.asMap()->items.at("x").asMap());
  EXPECT_NE(out.asMap(), a.asMap());
}

TEST(MergeMaps, EmptyOrAbsentSides) {
  const Value a = *json::parseJson(R"({"a":1})");
  EXPECT_EQ(js(value::MergeMaps(a, Value::nil())), R"({"a":1})");
  EXPECT_EQ(js(value::MergeMaps(Value::nil(), a)), R"({"a":1})");
  // Two absent sides still give a map, so the text is {} and not null.
  EXPECT_EQ(js(value::MergeMaps(Value::nil(), Value::nil())), "{}");
  EXPECT_EQ(js(value::MergeMaps(Value::newMap(), Value::newMap())), "{}");
}

// Four items become two entries: the one with the empty key is left out, and the second "a", with
// n = 4, replaces the first.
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
