// Every case of tests/testdata/funclib_objects against the reference's
// recorded answer: methods of dates, durations, months, weekdays, locations
// and versions (with arguments and as pipeline stages), named integer types
// under fmt verbs and in comparisons, equality and JSON of objects, nil maps
// and the case tables of the text functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "funclib/funclib.h"
#include "gotmpl/template.h"
#include "funclib/golden_render.h"

namespace {

using nlohmann::json;

// The goldens were recorded in this zone; it must be set before the first
// date function reads the local zone.
const bool kZoneSet = [] { return setenv("TZ", "America/New_York", 1) == 0; }();

TEST(ObjectsGolden, RendersAsTheReference) {
  ASSERT_TRUE(kZoneSet);
  std::ifstream in(std::string(PLINTHOR_TESTDATA) + "/funclib_objects/golden.jsonl");
  ASSERT_TRUE(in) << "golden.jsonl missing";
  const gotmpl::FuncMap funcs = funclib::genericFuncMap();
  int compared = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const json c = json::parse(line);
    const std::string id = c["id"], text = c["template"];
    const auto [got, err] = funclibtest::renderCase(c, funcs);
    ++compared;
    EXPECT_EQ(err, c["error"].get<std::string>()) << id << ": " << text;
    EXPECT_EQ(got, c["output"].get<std::string>()) << id << ": " << text;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
