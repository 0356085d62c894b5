// The quick block reader must read exactly the tree libyaml and the decoder
// read, for every text it takes on, and must leave every text libyaml
// rejects to libyaml; it must take on values files as templates render them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "json/json.h"
#include "tree_text.h"
#include "support/test_support.h"
#include "yaml/paths.h"

namespace {

namespace fs = std::filesystem;
using value::Value;

using yamltest::describe;

// Taken on: the same tree as libyaml's. Left: nothing to compare.
bool sameAsLibyaml(const std::string& text) {
  const auto quick = yaml::detail::quickBlockRead(text);
  if (!quick) return false;
  const auto slow = yaml::detail::libyamlDecodeTyped(text, true);
  EXPECT_TRUE(slow.has_value()) << text << "\nlibyaml: " << slow.error().message();
  if (slow) {
    EXPECT_EQ(describe(*quick), describe(*slow)) << text;
  }
  return true;
}

// Block documents from lines that mix well-formed entries with the things
// that change how YAML reads a line: indentation steps, "- " items, inline
// indicators, comments, quotes, flow lists, continuation lines.
class DocMaker {
 public:
  explicit DocMaker(unsigned seed) : rng_(seed) {}

  std::string doc() {
    std::string out;
    const auto lines = 1 + below(12);
    std::size_t indent = 0;
    bool opened = false;  // the last line ended in "key:"
    for (std::size_t i = 0; i < lines; ++i) {
      if (opened && below(5) != 0) {
        indent += 2;
      } else if (below(4) == 0) {
        indent = indent >= 2 ? indent - 2 : 0;
      }
      if (below(20) == 0) indent += 1;
      const std::string l = line(opened);
      opened = l.back() == ':';
      out += std::string(indent, ' ') + l + "\n";
    }
    return out;
  }

 private:
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[below(N)];
  }

  // Mostly well-formed pieces, now and then one that is not.
  std::string key() {
    static const char* const good[] = {"a", "b", "key", "x.y", "a-b", "k_1", "a/b", "svc0001"};
    static const char* const odd[] = {"1", "true", "null", "no", "<<", "\"q\"", "a b", "-a", "?"};
    return below(10) == 0 ? pick(odd) : pick(good);
  }

  std::string value() {
    static const char* const good[] = {
        "v",     "1",          "1.5",     "-3",       "0x1F",  "yes",     "~",          "null",  ".inf",
        "1:20",  "2024-01-01", "a b",     "a  b ",    "a # c", "\"q\"", "'s'",        "[1, 2]", "[a, \"b\"]",
        "[]",    "{}",         "a,b",     "(x)",      "$v=1",  "1e3",     "0o17",       "+1",    "registry:5000/x",
        "1.4.0", "\"a: b\"", "'#x'",    "64Mi",     "false", "a-b_c",   "x.y/z",
    };
    static const char* const odd[] = {
        "a#c",   "a: b",  "a:",   "\"a\\nb\"", "'it''s'", "\"a\" x", "{a: 1}", "[a b]", "[a,]", "- x",
        "-",     "|",     "&x 1", "*x",            "!!str 1", "# c",       "@x",     "%x",    "a\tb", ">",
    };
    return below(8) == 0 ? pick(odd) : pick(good);
  }

  std::string line(bool opened) {
    const bool item = opened ? below(3) == 0 : below(4) == 0;
    std::string out = item ? "- " : "";
    if (item && below(2) == 0) return out + value();
    const std::string v = below(3) == 0 ? "" : value();
    return out + key() + ":" + (v.empty() ? "" : " " + v);
  }

  std::mt19937 rng_;
};

TEST(YamlQuickReader, ReadsWhatLibyamlReads) {
  DocMaker maker(20261215);
  int taken = 0;
  for (int i = 0; i < 30000; ++i) {
    if (sameAsLibyaml(maker.doc())) ++taken;
    if (::testing::Test::HasFailure()) return;
  }
  // Enough documents must be taken on for the comparison to mean something.
  EXPECT_GT(taken, 3000);
}

TEST(YamlQuickReader, CorpusAgrees) {
  const fs::path dir = fs::path(PLINTHOR_TESTDATA) / "yaml" / "corpus";
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".yaml") sameAsLibyaml(testsupport::readFile(e.path().string()));
  }
}

TEST(YamlQuickReader, TakesOnRenderedValues) {
  const std::string text =
      "# defaults\n"
      "cluster:\n"
      "  name: nembrix\n"
      "  profile: small   # sized for one node\n"
      "  version: \"1.4.0\"\n"
      "  tfi:\n"
      "    dockerRegistryMonoRepo: 'false'\n"
      "services:\n"
      "  svc0000:\n"
      "    image: registry.example.com:5000/nembrix/svc0\n"
      "    replicas: 1\n"
      "    enabled: true\n"
      "    ports: [8080, 8443]\n"
      "  hosts:\n"
      "  - name: a\n"
      "    weight: 0.5\n"
      "  - b\n"
      "niUsers: {}\n"
      "empty:\n";
  EXPECT_TRUE(sameAsLibyaml(text));
}

}  // namespace
