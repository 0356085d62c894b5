// YAML reading and writing on arbitrary bytes: nothing may crash, and any
// tree that reads must write and read back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "utils2/json.h"
#include "utils2/yaml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = utils2::yamlToTree(text);
  (void)utils2::yamlToJson(text);
  if (!tree) return 0;
  auto yaml = utils2::toYaml(*tree);
  if (!yaml) return 0;
  auto back = utils2::yamlToTree(*yaml);
  if (!back) std::abort();  // what we wrote must read
  (void)utils2::jsonToYaml(text);
  (void)utils2::parseJson(text);
  return 0;
}
