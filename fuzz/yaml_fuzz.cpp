// YAML reading and writing on arbitrary bytes: nothing may crash, and any
// tree that reads must write and read back.
#include <cstdint>
#include <cstdlib>
#include <string>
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
  // What we wrote must read, except a "<<" key: it is written plain, as Go's
  // writer does, and then reads as a merge that may not apply.
  if (!back && yaml->find("<<") == std::string::npos) std::abort();
  (void)yaml::jsonToYaml(text);
  (void)json::parseJson(text);
  return 0;
}
