// JSON decoding details beyond the golden files: Go's error texts, string
// escapes and depth limits.
#include <gtest/gtest.h>

#include <cmath>

#include "json/json.h"

namespace {

// Each row pins the exact error text. Input that stops too early reports the end of input, while a
// wrong byte is named along with the place where it was met. In "01" the number is complete after
// 0, so the 1 counts as a byte after the top-level value. "1e400" is well-formed and fails later,
// because it is too large for a float64.
TEST(ParseJson, GoSyntaxErrors) {
  struct Case {
    std::string in;
    std::string err;
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"  ", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\"}", "invalid character '\"' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1] x", "invalid character 'x' after top-level value"},
      {"tru", "unexpected end of JSON input"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"nul1", "invalid character '1' in literal null (expecting 'l')"},
      {"-", "unexpected end of JSON input"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"1.", "unexpected end of JSON input"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"1e+", "unexpected end of JSON input"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"01", "invalid character '1' after top-level value"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"1e400", "json: cannot unmarshal number 1e400 into Go value of type float64"},
  };
  for (const auto& c : cases) {
    auto v = json::parseJson(c.in);
    // Has to stop the test here, since error() is read on the next line and needs a failed result.
    ASSERT_FALSE(v.has_value()) << c.in;
    EXPECT_EQ(v.error().message(), c.err) << c.in;
  }
}

TEST(ParseJson, StringsAndNumbers) {
  auto v = json::parseJson(R"(["\u00e9\ud83d\ude00", "\ud800x", "\/\b", -0, 1E2, ")" "a\xff" R"(b"])");
  ASSERT_TRUE(v.has_value()) << v.error().message();
  const auto& items = v->asList()->items;
  // The two escapes form one surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  EXPECT_EQ(items[0].asString(), "é😀");
  EXPECT_EQ(items[1].asString(), "\xEF\xBF\xBDx");  // a lone surrogate is U+FFFD
  EXPECT_EQ(items[2].asString(), "/\b");
  // -0.0 == 0.0 holds, so only the sign bit can show that the minus survived.
  EXPECT_TRUE(std::signbit(items[3].asFloat()));
  EXPECT_EQ(items[4].asFloat(), 100.0);
  // The stray byte 0xff turns into U+FFFD. The literal is split before b because b is a hex digit
  // and would join the \x escape.
  EXPECT_EQ(items[5].asString(), "a\xEF\xBF\xBD" "b");
  // Duplicate keys: the last one wins.
  auto m = json::parseJson(R"({"a":1,"a":2})");
  EXPECT_EQ(m->asMap()->items.at("a").asFloat(), 2.0);
}

TEST(ParseJson, DepthIsBounded) {
  // The brackets are balanced, so depth is the sole reason to fail. Together with the 5000 levels
  // accepted below, this puts the limit somewhere between the two.
  const std::string deep(100000, '[');
  auto v = json::parseJson(deep + std::string(100000, ']'));
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message(), "exceeded max depth");
  const std::string ok(5000, '[');
  EXPECT_TRUE(json::parseJson(ok + std::string(5000, ']')).has_value());
}

TEST(MarshalJson, RejectsWhatJsonCannotHold) {
  EXPECT_EQ(json::marshalJson(value::Value::float64(std::nan(""))).error().message(),
            "json: unsupported value: NaN");
  EXPECT_EQ(json::marshalJson(value::Value::float64(-INFINITY)).error().message(),
            "json: unsupported value: -Inf");
  // A list that holds itself is refused rather than followed forever.
  value::Value l = value::Value::newList();
  l.asList()->items.push_back(l);
  EXPECT_FALSE(json::marshalJson(l).has_value());
  // Breaks the self-reference before l goes out of scope.
  l.asList()->items.clear();
}

TEST(MarshalJson, IntegerKindsAndIndent) {
  value::Value m = value::Value::newMap();
  m.asMap()->items["i"] = value::Value::integer(-3);
  // 2^64 - 1 fits neither int64 nor, exactly, a double, so this fails if the writer routes it
  // through either.
  m.asMap()->items["u"] = value::Value::unsignedOf(value::Kind::Uint64, 18446744073709551615ULL);
  m.asMap()->items["e"] = value::Value::newList();
  // Inserted as i, u, e but written as e, i, u: the keys come out sorted.
  EXPECT_EQ(*json::marshalJson(m), R"({"e":[],"i":-3,"u":18446744073709551615})");
  // The prefix starts each line but the first and the tab follows once per level. An empty list
  // stays on one line.
  EXPECT_EQ(*json::marshalJsonIndent(m, ">", "\t"), "{\n>\t\"e\": [],\n>\t\"i\": -3,\n>\t\"u\": 18446744073709551615\n>}");
}

}  // namespace
