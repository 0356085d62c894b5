/*
 * Looks up values by key path in decoded JSON and decodes text into maps, comparing results as
 * text. The decode tests swap the process-wide log sink for a CapturedLog, because a failed decode
 * must both return its error and log a warning. A capture must therefore be alive before the
 * decode call runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/logger.h"
#include "json/lookup.h"
#include "json/json.h"
#include "support/json_values.h"

namespace {

using value::Value;

// Sharing a name with the json namespace is fine: lookup of a name before :: skips functions, so
// json::GetByKeyAsStr still finds the namespace.
Value json(const std::string& s) { return testsupport::jsonValue(s); }
std::string text(const Value& v) { return testsupport::jsonText(v); }


// A missing key gives empty text, not an error. A key applied to a list is applied to its
// elements, so l then b collects 1 and 3 into "[1 3]". Large numbers switch to exponent form: 3
// stays "3", 1000000 becomes "1e+06".
TEST(GetByKeyAsStr, DefaultTextForms) {
  const Value doc = json(R"({"n":3,"big":1000000,"s":"x","l":[{"b":1},{"b":3}],"m":{"k":true},"f":2.5})");
  EXPECT_EQ(json::GetByKeyAsStr(doc, {"missing"}), "");
  EXPECT_EQ(json::GetByKeyAsStr(doc, {"n"}), "3");
  EXPECT_EQ(json::GetByKeyAsStr(doc, {"big"}), "1e+06");
  EXPECT_EQ(json::GetByKeyAsStr(doc, {"s"}), "x");
  EXPECT_EQ(json::GetByKeyAsStr(doc, {"l", "b"}), "[1 3]");
  EXPECT_EQ(json::GetByKeyAsStr(doc, {"m"}), "map[k:true]");
  EXPECT_EQ(json::GetByKeyAsStr(doc, {"f"}), "2.5");
}

// The sink holds a pointer to this object, so the destructor must reset it. That also covers a
// failed ASSERT, which returns from the test early.
struct CapturedLog {
  CapturedLog() {
    logging::setSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~CapturedLog() { logging::resetSink(); }
  std::vector<std::string> lines;
};

TEST(UnmarshallMap, ObjectsDecodeOthersWarn) {
  {
    CapturedLog log;
    auto m = json::UnmarshallMap(R"({"a":{"b":"c"}})");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(text(*m), R"({"a":{"b":"c"}})");
    EXPECT_TRUE(log.lines.empty());
  }
  struct Case {
    const char* in;
    const char* err;
  } cases[] = {
      {"[1]", "json: cannot unmarshal array into Go value of type map[string]interface {}"},
      {"\"s\"", "json: cannot unmarshal string into Go value of type map[string]interface {}"},
      {"12", "json: cannot unmarshal number into Go value of type map[string]interface {}"},
      {"{\"a\":}", "invalid character '}' looking for beginning of value"},
      {"", "unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    // A fresh capture per row, so the count of one line below belongs to this decode alone.
    CapturedLog log;
    auto m = json::UnmarshallMap(c.in);
    ASSERT_FALSE(m.has_value()) << c.in;
    EXPECT_EQ(m.error().message(), c.err);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(std::string("Error while marshalling json into map. ") + c.err),
              std::string::npos)
        << log.lines[0];
  }
}

TEST(UnmarshallMapAndGet, DecodesThenLooksUp) {
  auto v = json::UnmarshallMapAndGet(R"({"x":{"y":[1,2]}})", {"x", "y"});
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(text(*v), "[1,2]");
  CapturedLog log;
  auto bad = json::UnmarshallMapAndGet("[", {"x"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "unexpected end of JSON input");
}

}  // namespace
