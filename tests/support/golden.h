// Golden files of one JSON object a line. A value that many lines share is
// stored once in the neighbouring "<name>.shared.json" and a line names it
// as "KEY@": "NAME" (tests/testdata/share_repeated.py); loading puts the
// value back under KEY.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace testsupport {

std::vector<nlohmann::json> readGoldenLines(const std::string& path);

}  // namespace testsupport
