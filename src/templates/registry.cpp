/*
 * Builds the nested map that describes an image registry and reads it back for the template
 * functions. CreateRegistryResolveMap writes the host, the prefix and the repository mode, and the
 * Docker functions fetch them by the same key paths, so a path changed on one side must change on
 * the other.
 */
#include "templates/registry.h"

#include "json/lookup.h"

namespace templates {

namespace {
value::Value mapWith(std::initializer_list<std::pair<const char*, value::Value>> entries) {
  value::Value m = value::Value::newMap();
  for (const auto& [k, v] : entries) m.asMap()->items.insert_or_assign(k, v);
  return m;
}

// The mode is compared as text, matching the "true" or "false" that CreateRegistryResolveMap
// stores.
bool monoRepo(const value::Value& object) {
  return json::GetByKeyAsStr(object, {"tfi", DockerRegistryMonoRepoModeKey}) == "true";
}
}  // namespace

value::Value CreateRegistryResolveMap(const std::string& host, const std::string& prefix, bool mono) {
  using value::Value;
  Value nembrix = mapWith({{"host", Value::string(host)}, {"prefix", Value::string(prefix)}});
  Value registries = mapWith({{"nembrix", nembrix}});
  Value info = mapWith({{"imageRegistries", registries}});
  Value tfi = mapWith({{DockerRegistryMonoRepoModeKey, Value::string(mono ? "true" : "false")}});
  return mapWith({{"info", info}, {"tfi", tfi}});
}

std::string DockerHostTplFn(const value::Value& object, const std::string& host) {
  std::string v = json::GetByKeyAsStr(object, {"info", "imageRegistries", "nembrix", "host"});
  // An empty host counts as none, since CreateRegistryResolveMap stores the key even for an empty
  // text.
  return v.empty() ? host : v;
}

std::string DockerRepoPrefixTplFn(const value::Value& object, const std::string& repoPrefix) {
  std::string v = json::GetByKeyAsStr(object, {"info", "imageRegistries", "nembrix", "prefix"});
  return v.empty() ? repoPrefix : v;
}

std::string DockerImageNameTplFn(const value::Value& object, const std::string& imageName) {
  return monoRepo(object) ? "" : imageName;
}

std::string DockerImageTagTplFn(const value::Value& object, const std::string& imageName, const std::string& version,
                                const std::string& delim) {
  // In single-repository mode the name moves into the tag, as DockerImageNameTplFn then gives
  // nothing: "web", "1.2" and "-" give "web-1.2".
  return monoRepo(object) ? imageName + delim + version : version;
}

}  // namespace templates
