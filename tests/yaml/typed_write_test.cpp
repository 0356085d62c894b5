// toYaml builds the typed tree of a value tree's JSON text without writing
// and reading the JSON; toYamlWithTyped also hands that tree back as what
// the YAML text reads as. Both must agree with the text route exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "json/json.h"
#include "tree_text.h"
#include "support/test_support.h"
#include "yaml/yaml.h"

namespace {

namespace fs = std::filesystem;
using value::Value;

const fs::path kDir = fs::path(PLINTHOR_TESTDATA) / "yaml";

// The route the writer takes when it cannot build the tree itself.
plinthor::Result<std::string> textRoute(const Value& v) {
  // A failure here is passed on unchanged, while one in the next step gains a prefix. The tests
  // compare messages word for word, so toYaml has to word its errors in the same two ways.
  auto json = json::marshalJson(v);
  if (!json) return plinthor::fail(json.error());
  auto out = yaml::jsonToYaml(*json);
  if (!out) return plinthor::fail("error converting JSON to YAML", out.error());
  return out;
}

using yamltest::describe;

// Same text (or error) as the text route; a typed tree, when given, is the
// one the text reads back as.
void expectSameAsTextRoute(const Value& v, const std::string& what) {
  const auto want = textRoute(v);
  const auto got = yaml::toYaml(v);
  const auto withTyped = yaml::toYamlWithTyped(v);
  // Success or failure is compared before any result is dereferenced. A failed ASSERT returns from
  // this helper only, so the caller's loop goes on with its next value.
  ASSERT_EQ(want.has_value(), got.has_value()) << what;
  ASSERT_EQ(want.has_value(), withTyped.has_value()) << what;
  // The three results agree by now, so testing one of them covers all.
  if (!want) {
    EXPECT_EQ(got.error().message(), want.error().message()) << what;
    EXPECT_EQ(withTyped.error().message(), want.error().message()) << what;
    return;
  }
  EXPECT_EQ(*got, *want) << what;
  EXPECT_EQ(withTyped->text, *want) << what;
  // A missing typed tree is accepted, as the writer may decline to give one;
  // TypedTreeOnlyWhenCertain pins down when it must be there.
  if (withTyped->typed) {
    auto back = yaml::yamlDecodeTyped(withTyped->text);
    ASSERT_TRUE(back.has_value()) << what;
    // Comparing descriptions rather than YAML text catches a scalar that has the right digits but
    // the wrong kind, such as an integer where the reader gives a float.
    EXPECT_EQ(describe(*withTyped->typed), describe(*back)) << what << "\n" << *want;
  }
}

// Elements of an initializer list are const, so each value is copied in. If a key is repeated, the
// later value wins.
Value mapOf(std::initializer_list<std::pair<std::string, Value>> items) {
  Value m = Value::newMap();
  for (const auto& [k, v] : items) m.asMap()->items.insert_or_assign(k, v);
  return m;
}

TEST(YamlTypedWrite, CorpusTreesMatchTheTextRoute) {
  for (const auto& e : fs::directory_iterator(kDir / "corpus")) {
    if (e.path().extension() != ".yaml") continue;
    auto tree = yaml::yamlToTree(testsupport::readFile(e.path().string()));
    // Inputs that do not parse have no tree to write and are passed over.
    if (tree) expectSameAsTextRoute(*tree, e.path().string());
  }
  for (const auto& e : fs::directory_iterator(kDir / "writer")) {
    if (e.path().extension() != ".json") continue;
    auto tree = json::parseJson(testsupport::readFile(e.path().string()));
    if (tree) expectSameAsTextRoute(*tree, e.path().string());
  }
}

TEST(YamlTypedWrite, ScalarsAtTheEdges) {
  const double inf = std::numeric_limits<double>::infinity();
  // The floats sit around the points where a number changes its integer type: 0x1p53 is where
  // doubles stop holding every whole number, 0x1p63 is one past the largest signed 64-bit value,
  // and 0x1p64 one past the largest unsigned one. JSON has no number for infinity or NaN, so the
  // error branch of the helper matters here too. The strings include ones that would read as
  // another type if left unquoted, and one that is not valid UTF-8.
  const Value cases[] = {
      Value::float64(0), Value::float64(-0.0), Value::float64(0.5), Value::float64(1e-7),
      Value::float64(123456789.5), Value::float64(0x1p53), Value::float64(0x1p53 - 1), Value::float64(-0x1p53),
      Value::float64(1e20), Value::float64(2e19), Value::float64(0x1p63), Value::float64(0x1p64),
      Value::float64(1e21), Value::float64(-1e300), Value::float64(inf), Value::float64(std::nan("")),
      Value::float32(1.5f), Value::integer(std::numeric_limits<std::int64_t>::min()),
      Value::signedOf(value::Kind::Int8, -3), Value::unsignedOf(value::Kind::Uint64, ~std::uint64_t{0}),
      Value::unsignedOf(value::Kind::Uint8, 7), Value::boolean(true), Value::nil(), Value::invalid(),
      Value::string(""), Value::string("true"), Value::string("1.5"), Value::string("~"), Value::string("1:20"),
      Value::string("2024-01-01"), Value::string("- a"), Value::string("a: b"), Value::string(" lead"),
      Value::string("tab\there"), Value::string("two\nlines\n"), Value::string("cr\rhere"), Value::string("\x7f"),
      Value::string("bell\a"), Value::string("caf\xc3\xa9"), Value::string("\xef\xbb\xbfmark"),
      Value::string("bad\xff"), Value::string("<&>"), Value::string(std::string(200, 'x') + " " + "y"),
      Value::newMap(), Value::newList(),
  };
  for (const auto& v : cases) {
    // The label is usable even for a value that JSON cannot express, because describe puts "?"
    // where the text would be.
    expectSameAsTextRoute(v, describe(v));
    // The same scalar is tried again behind a key, since its place in the document can change how
    // it is laid out or quoted.
    expectSameAsTextRoute(mapOf({{"k", v}}), "in a map: " + describe(v));
  }
}

TEST(YamlTypedWrite, KeysAndContainers) {
  Value nilMap = Value::newMap();
  // The value keeps its map kind and only carries the nil flag, which makes it a third case beside
  // Value::nil() and an empty map. Its label looks like that of an empty map, as describe does not
  // show the flag.
  nilMap.asMap()->isNil = true;
  Value list = Value::newList();
  list.asList()->items = {Value::float64(1), mapOf({{"a", Value::nil()}}), Value::newList()};
  const Value cases[] = {
      mapOf({{"<<", mapOf({{"a", Value::float64(1)}})}}),
      mapOf({{std::string(150, 'k'), Value::float64(1)}}),
      mapOf({{std::string(400, 'k'), Value::float64(1)}}),
      mapOf({{"true", Value::float64(1)}, {"", Value::nil()}, {"a b", Value::string("c")}}),
      mapOf({{"caf\xc3\xa9", Value::float64(1)}}),
      mapOf({{"n", nilMap}}),
      mapOf({{"l", list}}),
  };
  for (const auto& v : cases) expectSameAsTextRoute(v, describe(v));
}

// The typed tree is only offered when the text reads back as it.
TEST(YamlTypedWrite, TypedTreeOnlyWhenCertain) {
  // Writing succeeds in all three cases; what varies is whether a tree comes with the text. A "<<"
  // key is written plain and reads back as a merge, so the input tree would not match what a
  // reader gets.
  struct Case {
    Value v;
    bool typed;
  } cases[] = {
      {mapOf({{"a", Value::float64(1)}, {"b", Value::string("x y")}}), true},
      {mapOf({{"<<", mapOf({})}}), false},
      {mapOf({{"a", Value::string("caf\xc3\xa9")}}), false},
  };
  for (const auto& c : cases) {
    auto w = yaml::toYamlWithTyped(c.v);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->typed.has_value(), c.typed) << describe(c.v);
  }
}

}  // namespace
