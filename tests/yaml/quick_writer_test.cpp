// The quick block writer must write exactly what libyaml's emitter writes,
// for every document it takes on, and must take on ordinary values files.
#include <gtest/gtest.h>

#include <random>

#include "yaml/paths.h"
#include "yaml/yaml.h"

namespace {

using value::Value;

// Texts built from pieces that decide libyaml's layout: indicators at the
// start, ": " and " #" inside, quotes, leading and trailing spaces, words
// that read as other types, lengths around the simple-key limit and the
// line width.
class TreeMaker {
 public:
  explicit TreeMaker(unsigned seed) : rng_(seed) {}

  Value tree(int depth) {
    const int pick = depth > 3 ? 0 : static_cast<int>(below(10));
    if (pick < 6) return scalar();
    if (pick < 8) {
      Value m = Value::newMap();
      const auto n = below(5);
      for (std::size_t i = 0; i < n; ++i) m.asMap()->items.insert_or_assign(text(), tree(depth + 1));
      return m;
    }
    Value l = Value::newList();
    const auto n = below(4);
    for (std::size_t i = 0; i < n; ++i) l.asList()->items.push_back(tree(depth + 1));
    return l;
  }

  Value root() {
    Value m = Value::newMap();
    const auto n = 1 + below(4);
    for (std::size_t i = 0; i < n; ++i) m.asMap()->items.insert_or_assign(text(), tree(1));
    return m;
  }

 private:
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::string text() {
    static const char* const pieces[] = {
        "a",   "key", "-",    "--",  "---", "...", ".",    ":",  ": ", "#",  " #", "?",    "? ", "- ", "'",
        "\"",  "\\",  " ",    "  ",  ",",   "[",   "]",    "{",  "}",  "&",  "*",  "!",    "|",  ">",  "%",
        "@",   "`",   "true", "no",  "~",   "1",   "0x1F", "1e3", "1:20", "null", "2024-01-01", "<<", "=", "/",
        "\t",  "\n",  "\xc3\xa9",
    };
    std::string out;
    const auto n = below(6);
    for (std::size_t i = 0; i < n; ++i) out += pieces[below(std::size(pieces))];
    // Now and then long enough to reach the line width or the key limit.
    if (below(8) == 0) out += std::string(below(140), below(2) == 0 ? 'x' : ' ') + "y";
    return out;
  }

  Value scalar() {
    switch (below(7)) {
      case 0: return Value::nil();
      case 1: return Value::boolean(below(2) == 0);
      case 2: return Value::integer(static_cast<std::int64_t>(below(2000)) - 1000);
      case 3: return Value::float64(static_cast<double>(below(2000)) / 7.0 - 100);
      default: return Value::string(text());
    }
  }

  std::mt19937 rng_;
};

TEST(YamlQuickWriter, WritesWhatLibyamlWrites) {
  TreeMaker maker(20261215);
  int taken = 0;
  for (int i = 0; i < 20000; ++i) {
    const Value v = i % 2 == 0 ? maker.root() : maker.tree(0);
    const auto quick = yaml::detail::quickBlockYaml(v);
    if (!quick) continue;
    ++taken;
    const auto slow = yaml::detail::libyamlYaml(v);
    ASSERT_TRUE(slow.has_value()) << slow.error().message();
    ASSERT_EQ(*quick, *slow) << "case " << i;
  }
  // Enough documents must be taken on for the comparison to mean something.
  EXPECT_GT(taken, 2000);
}

TEST(YamlQuickWriter, TakesOnOrdinaryValues) {
  auto tree = yaml::yamlToTree(
      "cluster:\n"
      "  name: nembrix\n"
      "  tfi: {dockerRegistryMonoRepo: \"false\", timezone: UTC}\n"
      "  note: a short sentence with spaces\n"
      "image: {repository: registry.example.com:5000/nembrix/installer, tag: 1.4.0}\n"
      "ports: [443, 8443]\n"
      "empty: {}\n"
      "none: []\n"
      "ratio: 0.25\n");
  ASSERT_TRUE(tree.has_value());
  const auto quick = yaml::detail::quickBlockYaml(*tree);
  ASSERT_TRUE(quick.has_value());
  EXPECT_EQ(*quick, *yaml::detail::libyamlYaml(*tree));
}

}  // namespace
