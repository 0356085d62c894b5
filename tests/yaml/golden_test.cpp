// Every input under testdata/yaml against the answers recorded from the
// reference (regenerate with testdata/yaml/regen.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/test_support.h"
#include "json/json.h"
#include "yaml/yaml.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::path(PLINTHOR_TESTDATA) / "yaml";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<fs::path> inputs(const char* folder, const char* ext) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(kDir / folder)) {
    if (e.path().extension() == ext) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Compares a result with the golden answer: text, or the error text in <golden>.err.
void expectGolden(const fs::path& golden, const plinthor::Result<std::string>& got) {
  const fs::path err = golden.string() + ".err";
  if (fs::exists(err)) {
    std::string want = slurp(err);
    while (!want.empty() && want.back() == '\n') want.pop_back();
    ASSERT_FALSE(got.has_value()) << golden << " should fail with " << want << ", got " << *got;
    EXPECT_EQ(got.error().message(), want) << golden;
  } else {
    ASSERT_TRUE(got.has_value()) << golden << ": " << got.error().message();
    EXPECT_EQ(*got, slurp(golden)) << golden;
  }
}

// Two lines: the direct JSON form, then the value tree's JSON form.
plinthor::Result<std::string> yaml2json(const std::string& text) {
  auto direct = yaml::yamlToJson(text);
  if (!direct) return direct;
  auto tree = yaml::yamlToTree(text);
  if (!tree) return plinthor::fail(tree.error());
  auto again = json::marshalJson(*tree);
  if (!again) return again;
  return *direct + "\n" + *again + "\n";
}

TEST(YamlGolden, ReaderMatchesReference) {
  const auto files = inputs("corpus", ".yaml");
  ASSERT_GT(files.size(), 50u);
  for (const auto& f : files) expectGolden(f.string() + ".yaml2json", yaml2json(slurp(f)));
}

TEST(YamlGolden, WriterMatchesReferenceOnCorpusJson) {
  for (const auto& f : inputs("corpus", ".yaml")) {
    const fs::path golden = f.string() + ".json2yaml";
    if (!fs::exists(golden)) continue;
    auto json = yaml::yamlToJson(slurp(f));
    ASSERT_TRUE(json.has_value()) << f;
    expectGolden(golden, yaml::jsonToYaml(*json));
  }
}

TEST(YamlGolden, WriterModesMatchReference) {
  for (const auto& f : inputs("writer", ".json")) {
    const std::string text = slurp(f);
    auto tree = json::parseJson(text);
    auto viaTree = [&](auto fn) -> plinthor::Result<std::string> {
      if (!tree) return plinthor::fail(tree.error());
      return fn(*tree);
    };
    expectGolden(f.string() + ".tojson", viaTree([](const value::Value& v) { return json::marshalJson(v); }));
    expectGolden(f.string() + ".toprettyjson",
                 viaTree([](const value::Value& v) { return json::marshalJsonIndent(v, "", "  "); }));
    expectGolden(f.string() + ".json2yaml", yaml::jsonToYaml(text));
    expectGolden(f.string() + ".toyaml", viaTree([](const value::Value& v) { return yaml::toYaml(v); }));
  }
}

// Reading what the writer wrote gives the same tree back, except where the
// reference's writer loses something too: a "<<" key is written plain (and
// reads back as a merge), -0 is written as an integer, and a raw U+0085 in a
// double-quoted text reads back as a line fold.
TEST(YamlGolden, CorpusRoundTrips) {
  const std::set<std::string> lossy = {"merge_quoted.yaml", "scalars_float.yaml", "scalars_strings.yaml"};
  for (const auto& f : inputs("corpus", ".yaml")) {
    if (lossy.count(f.filename().string()) != 0) continue;
    auto tree = yaml::yamlToTree(slurp(f));
    if (!tree) continue;
    auto yaml = yaml::toYaml(*tree);
    ASSERT_TRUE(yaml.has_value()) << f << ": " << yaml.error().message();
    auto back = yaml::yamlToTree(*yaml);
    ASSERT_TRUE(back.has_value()) << f << ": " << back.error().message();
    EXPECT_EQ(*json::marshalJson(*back), *json::marshalJson(*tree)) << f << "\n" << *yaml;
  }
}

}  // namespace

namespace {

// Typed records go through the probe, which declares the oracle's records.
TEST(YamlGolden, RecordsMatchReference) {
  for (const auto& f : inputs("records", ".yaml")) {
    std::string kind = f.filename().string();
    kind = kind.substr(0, kind.find('_'));
    const auto r = testsupport::runProgram({PLINTHOR_PROBE, "yamlrecord", kind, f.string()});
    const fs::path golden = f.string() + ".yamlrecord";
    if (fs::exists(golden.string() + ".err")) {
      std::string want = slurp(golden.string() + ".err");
      EXPECT_EQ(r.status, 1) << f;
      EXPECT_EQ(r.err, want) << f;
    } else {
      EXPECT_EQ(r.status, 0) << f << r.err;
      EXPECT_EQ(r.out, slurp(golden)) << f;
    }
  }
}

}  // namespace
