// The registry part of the resolve map that image names render against, and
// the four naming functions that read it.
#pragma once

#include <string>

#include "value/value.h"

namespace templates {

// The key under "tfi" that carries single-repository mode.
inline constexpr const char* DockerRegistryMonoRepoModeKey = "dockerRegistryMonoRepo";
// The command-line flag that turns single-repository mode on.
inline constexpr const char* DockerRegistryMonoRepoModeOpt = "registry-mono-repo";

// {"info":{"imageRegistries":{"nembrix":{"host":host,"prefix":prefix}}},
//  "tfi":{"dockerRegistryMonoRepo":"true"|"false"}}
value::Value CreateRegistryResolveMap(const std::string& host, const std::string& prefix, bool monoRepo);

// The registry host of the map, or `host` when it has none.
std::string DockerHostTplFn(const value::Value& object, const std::string& host);
// The registry path prefix of the map, or `repoPrefix` when it has none.
std::string DockerRepoPrefixTplFn(const value::Value& object, const std::string& repoPrefix);
// The image name, or the empty text in single-repository mode.
std::string DockerImageNameTplFn(const value::Value& object, const std::string& imageName);
// The version, or name + delim + version in single-repository mode.
std::string DockerImageTagTplFn(const value::Value& object, const std::string& imageName, const std::string& version,
                                const std::string& delim);

}  // namespace templates
