// Every case of tests/testdata/funclib_b against the reference's recorded
// answer: dates (in a fixed zone), semantic versions, digests, site
// passwords, URLs and AES decryption of ciphertexts that the Go functions made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "gotmpl/template.h"
#include "funclib/funclib.h"
#include "funclib/golden_render.h"

namespace {

using nlohmann::json;

// The goldens were recorded in this zone; it must be set before the first
// date function reads the local zone.
const bool kZoneSet = [] { return setenv("TZ", "America/New_York", 1) == 0; }();

const std::set<std::string>& ourNames() {
  static const std::set<std::string> names = {
      "date", "date_in_zone", "date_modify", "now", "htmlDate", "htmlDateInZone", "dateInZone", "dateModify",
      "ago", "toDate", "unixEpoch", "semver", "semverCompare", "sha1sum", "sha256sum", "adler32sum",
      "genPrivateKey", "derivePassword", "buildCustomCert", "genCA", "genSelfSignedCert", "genSignedCert",
      "encryptAES", "decryptAES", "uuidv4", "randAlphaNum", "randAlpha", "randAscii", "randNumeric", "shuffle",
      "urlParse", "urlJoin", "getHostByName"};
  return names;
}

// A case that needs a function another group has not written yet.
bool missingOtherFunction(const std::string& error) {
  const std::string marker = "function \"";
  auto at = error.find(marker);
  if (at == std::string::npos || error.find("\" not defined") == std::string::npos) return false;
  const std::string name = error.substr(at + marker.size(), error.find('"', at + marker.size()) - at - marker.size());
  return ourNames().count(name) == 0;
}

TEST(SprigBGolden, RendersAsTheReference) {
  ASSERT_TRUE(kZoneSet);
  std::ifstream in(std::string(PLINTHOR_TESTDATA) + "/funclib_b/golden.jsonl");
  ASSERT_TRUE(in) << "golden.jsonl missing";
  const gotmpl::FuncMap funcs = funclib::genericFuncMap();
  int compared = 0, skipped = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const json c = json::parse(line);
    const std::string id = c["id"], text = c["template"];
    const auto [got, err] = funclibtest::renderCase(c, funcs);
    if (missingOtherFunction(err)) {
      ++skipped;
      continue;
    }
    ++compared;
    EXPECT_EQ(err, c["error"].get<std::string>()) << id << ": " << text;
    EXPECT_EQ(got, c["output"].get<std::string>()) << id << ": " << text;
  }
  EXPECT_GT(compared, 0);
  if (skipped > 0) std::cout << "[ note ] " << skipped << " cases need functions of other groups\n";
}

}  // namespace
