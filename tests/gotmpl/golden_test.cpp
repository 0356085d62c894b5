// Every recorded engine case (tests/testdata/gotmpl/golden.jsonl, made by
// regen.sh from Go's text/template) must render to the same bytes and fail with
// the same text here.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "gotmpl/template.h"
#include "json/json.h"
#include "support/golden.h"

namespace {

// The test starts with output and error empty and fills one of them, so a case that fails must be
// recorded with an empty output. An empty missingKey leaves that option unset.
struct Case {
  std::string id, templ, missingKey, output, error;
  std::string data;  // JSON text, empty when absent
};

// Turns two hex digits into one byte, so "410a" gives 'A' and a line feed. A leftover single digit
// is dropped, and std::stoi throws on a pair that does not start with a hex digit.
std::string fromHex(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<Case> loadCases() {
  std::vector<Case> cases;
  for (const auto& j : testsupport::readGoldenLines(std::string(PLINTHOR_TESTDATA) + "/gotmpl/golden.jsonl")) {
    Case c;
    c.id = j.at("id").get<std::string>();
    c.templ = j.at("template").get<std::string>();
    if (j.contains("missingkey")) c.missingKey = j["missingkey"].get<std::string>();
    // The data goes back to text so that the project's own json::parseJson builds the value. A
    // recorded null becomes the text "null", which is not empty and is still parsed.
    if (j.contains("data")) c.data = j["data"].dump();
    c.output = j.at("output").get<std::string>();
    // The hex form wins over output when both are present.
    if (j.contains("output_hex")) c.output = fromHex(j["output_hex"].get<std::string>());
    c.error = j.at("error").get<std::string>();
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(GotmplGolden, EveryCaseMatchesTheReference) {
  const auto cases = loadCases();
  // Without this a short or empty golden file would pass with hardly a comparison made.
  ASSERT_GT(cases.size(), 100u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + ": " + c.templ);
    value::Value data;
    if (!c.data.empty()) {
      auto d = json::parseJson(c.data);
      ASSERT_TRUE(d.has_value());
      data = *d;
    }
    gotmpl::Template t("base");
    if (!c.missingKey.empty()) {
      ASSERT_TRUE(t.option("missingkey=" + c.missingKey).has_value());
    }
    std::string output, error;
    if (auto st = t.parse(c.templ); !st) {
      error = st.error().message();
    } else if (auto out = t.execute(data)) {
      output = *out;
    } else {
      error = out.error().message();
    }
    // The output is not compared for these cases, and the rest of the message may differ.
    if (c.error.find("exceeded maximum template depth") != std::string::npos) {
      // Our bound is lower than text/template's; the failure itself must match.
      EXPECT_NE(error.find("exceeded maximum template depth"), std::string::npos);
      continue;
    }
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
