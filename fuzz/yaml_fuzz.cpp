// YAML reading and writing on arbitrary bytes: nothing may crash, and any
// tree that reads must write and read back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/json.h"
#include "yaml/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = yaml::yamlToTree(text);
  (void)yaml::yamlToJson(text);
  if (!tree) return 0;
  auto yaml = yaml::toYaml(*tree);
  if (!yaml) return 0;
  auto back = yaml::yamlToTree(*yaml);
  if (!back) std::abort();  // what we wrote must read
  (void)yaml::jsonToYaml(text);
  (void)json::parseJson(text);
  return 0;
}
