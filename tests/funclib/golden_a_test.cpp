// Every case of tests/testdata/funclib_a/golden.jsonl rendered with the engine
// and the generic function set, against the output or error text that
// Go's text/template with the same functions recorded (regen.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gotmpl/template.h"
#include "funclib/funclib.h"
#include "json/json.h"
#include "funclib/golden_render.h"
#include "support/golden.h"

namespace {

using nlohmann::json;

std::vector<json> loadCases() {
  return testsupport::readGoldenLines(std::string(PLINTHOR_TESTDATA) + "/funclib_a/golden.jsonl");
}

std::string base64(const std::string& s) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(s[i]) << 16;
    if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
    if (i + 2 < s.size()) v |= static_cast<unsigned char>(s[i + 2]);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < s.size() ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < s.size() ? abc[v & 63] : '=';
  }
  return out;
}

using funclibtest::Outcome;
using funclibtest::renderCase;

TEST(SprigGolden, EveryCaseMatchesTheReference) {
  ::setenv("PLINTHOR_SPRIG_TEST", "v a$l", 1);
  ::unsetenv("PLINTHOR_SPRIG_UNSET");
  const std::vector<json> cases = loadCases();
  ASSERT_GT(cases.size(), 500u);
  const gotmpl::FuncMap funcs = funclib::genericFuncMap();
  int failures = 0;
  for (const json& c : cases) {
    const Outcome got = renderCase(c, funcs);
    const std::string wantErr = c["error"].get<std::string>();
    if (!wantErr.empty()) {
      EXPECT_EQ(got.error, wantErr) << c["id"] << ": " << c["template"];
      failures += got.error != wantErr;
      continue;
    }
    EXPECT_EQ(got.error, "") << c["id"] << ": " << c["template"];
    if (c.contains("output_b64")) {
      EXPECT_EQ(base64(got.output), c["output_b64"].get<std::string>()) << c["id"] << ": " << c["template"];
      failures += base64(got.output) != c["output_b64"].get<std::string>();
    } else {
      EXPECT_EQ(got.output, c["output"].get<std::string>()) << c["id"] << ": " << c["template"];
      failures += !got.error.empty() || got.output != c["output"].get<std::string>();
    }
  }
  EXPECT_EQ(failures, 0) << "of " << cases.size() << " cases";
}

}  // namespace
