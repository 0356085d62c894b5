/*
 * Loads test records from a file of one JSON object a line and swaps references to shared values
 * for the values themselves, so callers see complete objects.
 */
#include "support/golden.h"

#include <fstream>
#include <stdexcept>

namespace testsupport {

std::vector<nlohmann::json> readGoldenLines(const std::string& path) {
  nlohmann::json shared = nlohmann::json::object();
  // "x/a.jsonl" gives base "x/a"; a path without the suffix is used whole.
  const std::string base = path.size() > 6 && path.ends_with(".jsonl") ? path.substr(0, path.size() - 6) : path;
  if (std::ifstream s(base + ".shared.json"); s) shared = nlohmann::json::parse(s);
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<nlohmann::json> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    auto j = nlohmann::json::parse(line);
    nlohmann::json expanded = nlohmann::json::object();
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& k = it.key();
      // A bare "@" stays an ordinary key; an unknown shared name throws from at().
      if (k.size() > 1 && k.back() == '@') {
        expanded[k.substr(0, k.size() - 1)] = shared.at(it.value().get<std::string>());
      } else {
        expanded[k] = it.value();
      }
    }
    out.push_back(std::move(expanded));
  }
  return out;
}

}  // namespace testsupport
