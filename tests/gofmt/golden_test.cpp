// Every case of tests/testdata/gofmt against the reference's recorded answer.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gofmt/errors.h"
#include "gofmt/fmt.h"
#include "json/json.h"
#include "support/golden.h"

namespace {

using nlohmann::json;
using value::Value;

// Replays recorded cases through sprintf, sprint and sprintln and requires identical text. Each
// test loads one file of JSON lines from the test data directory, turns the recorded operands into
// values and compares the result with the case's "want" field. The conversion matters as much as
// the call: plain gives every number the type float64, while operand also understands tags that
// select another Go type.
std::vector<json> loadCases(const std::string& name) {
  return testsupport::readGoldenLines(std::string(PLINTHOR_TESTDATA) + "/gofmt/" + name);
}

// A JSON value as encoding/json decodes it into interface{}: numbers float64.
Value plain(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return Value::nil();
    case json::value_t::boolean: return Value::boolean(j.get<bool>());
    case json::value_t::string: return Value::string(j.get<std::string>());
    case json::value_t::array: {
      Value l = Value::newList();
      // Recursion converts nested arrays and objects by the same rule, so a number at any depth
      // becomes float64.
      for (const auto& item : j) l.asList()->items.push_back(plain(item));
      return l;
    }
    case json::value_t::object: {
      Value m = Value::newMap();
      for (const auto& [k, item] : j.items()) m.asMap()->items.emplace(k, plain(item));
      return m;
    }
    // The remaining types are numbers; the parser's integer and unsigned forms are widened too, so
    // 3 becomes float64 3.
    default: return Value::float64(j.get<double>());
  }
}

// The golden files' operand encoding: {"int": N} and friends pick a Go type.
Value operand(const json& j) {
  // Only an object with exactly one key can be a tag. One whose key is none of those below, such
  // as {"a": 1}, falls through to plain and becomes an ordinary map.
  if (j.is_object() && j.size() == 1) {
    const std::string key = j.begin().key();
    const json& x = j.begin().value();
    if (key == "int") return Value::integer(x.get<std::int64_t>());
    if (key == "int64") return Value::int64(x.get<std::int64_t>());
    if (key == "uint64") return Value::unsignedOf(value::Kind::Uint64, x.get<std::uint64_t>());
    if (key == "nil") return Value::nil();
    if (key == "error") return gofmt::newError(x.get<std::string>());
  }
  return plain(j);
}

TEST(GofmtGolden, SprintfMatchesReference) {
  const auto cases = loadCases("printf.jsonl");
  // Without this check an empty case file would let the loop run zero times and the test pass.
  ASSERT_GT(cases.size(), 0u);
  for (const auto& c : cases) {
    std::vector<Value> args;
    for (const auto& a : c["args"]) args.push_back(operand(a));
    const std::string format = c["format"];
    EXPECT_EQ(gofmt::sprintf(format, args), c["want"].get<std::string>()) << "format: " << format
                                                                          << "\nargs: " << c["args"].dump();
  }
}

TEST(GofmtGolden, SprintOfDocumentMatchesReference) {
  const auto cases = loadCases("fmtv.jsonl");
  ASSERT_GT(cases.size(), 0u);
  for (const auto& c : cases) {
    const std::string input = c["input"];
    // The leading :: is needed because json alone names the nlohmann type in this file.
    auto v = ::json::parseJson(input);
    // ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(v.has_value()) << input;
    EXPECT_EQ(gofmt::sprint(*v), c["want"].get<std::string>()) << "input: " << input;
  }
}

TEST(GofmtGolden, SprintAndSprintlnSpacingMatchReference) {
  const auto cases = loadCases("print.jsonl");
  ASSERT_GT(cases.size(), 0u);
  for (const auto& c : cases) {
    std::vector<Value> args;
    // plain rather than operand: these cases carry untagged JSON, so their numbers are float64.
    for (const auto& a : c["args"]) args.push_back(plain(a));
    const std::string got = c["func"] == "print" ? gofmt::sprint(args) : gofmt::sprintln(args);
    EXPECT_EQ(got, c["want"].get<std::string>()) << c["func"] << " " << c["args"].dump();
  }
}

}  // namespace
