// Helm values resolution: the bundle's values templates rendered against the
// resolve map, merged, written as the resolved values file, and the few
// values the tool acts on decoded from it; the version check and lookups of
// single values by dotted key.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "fs/private_dir.h"
#include "installer/options.h"
#include "process/runner.h"
#include "records/nilable.h"
#include "value/value.h"

namespace installer {

struct NiHelmValuesCluster {
  std::string Name;
  std::string Profile;
  records::Dict<std::string> Tfi;  // first-install parameters
  std::string Version;
};

struct NiHelmValuesNginx {
  bool Enabled = false;
};

struct NiHelmValues {
  NiHelmValuesCluster Cluster;
  records::Dict<std::string> NiUsers;
  NiHelmValuesNginx Nginx;
};

// What one install carries from the settling of its parameters to the
// deployment and the readiness wait.
struct InstallerParams {
  InstallerOpts Opts;
  NiHelmValues HelmValues;
  std::vector<std::string> HelmArgs;  // without the program name
  // The files HelmArgs names with --set-file; removed with the last copy.
  std::shared_ptr<const fs::PrivateDir> HelmFiles;
};

// "${cluster.version}": replaced in the raw text of the values files.
inline constexpr const char* kVersionPlaceholder = "${cluster.version}";

// The rest of the first entry of list that begins with prefix (possibly
// empty); nullopt when none does.
std::optional<std::string> firstWithPrefix(const std::vector<std::string>& list, const std::string& prefix);

// <base>/nembrix and the files in it.
std::string valuesDir(const std::string& baseDir);
std::string getResolvedValuesPath(const std::string& baseDir);

// {"info":{"imageRegistries":{"nembrix":{host,prefix}}},"tfi":{mono-repo},
//  "niArgs":{key:value per well-formed --ni-args entry}}. An entry that does
// not split at "=" into exactly two pieces is skipped with the warning
// "invalid argument --ni-args [ENTRY]".
value::Value createValuesResolveMap(const InstallerOpts& opts);

// --version, else the value of the first "cluster.version=" --ni-set entry
// (both sides trimmed, text up to a second "="), else empty.
std::string getVersionCmdLineVal(const InstallerOpts& opts);

// Renders each file (the version placeholder replaced first when a version
// is known) against valMap and merges the results in order, the later file
// winning at every depth. Fails with "cannot read the file PATH: ...",
// "error while parsing the file PATH: ...", "error while rendering the file
// PATH: template: base:LINE:COL: ..." or "cannot unmarshall the file PATH: ...".
plinthor::Result<value::Value> parseAndMergeValuesFile(process::Runner& runner, const InstallerOpts& opts,
                                                       const value::Value& valMap,
                                                       const std::vector<std::string>& files);

struct ResolvedValues {
  NiHelmValues values;
  value::Value tree;
};

// Renders ni-values.yaml and ni-values-sn.yaml (ni-values-mn.yaml with
// MultiNode), writes the merge as ni-values.resolved.yaml (0640, block YAML,
// sorted keys, atomically) and decodes NiHelmValues from it. Fails with
// "cannot find the file PATH" for a missing input, the rendering errors,
// "cannot write the resolved yaml file PATH: ..." or "error while
// unmarshalling the merged yaml into NiHelmValues: ...".
plinthor::Result<ResolvedValues> processDefaultValueFiles(process::Runner& runner, const std::string& baseDir,
                                                          const InstallerOpts& opts, const value::Value& resolveMap);
// createValuesResolveMap, then processDefaultValueFiles.
plinthor::Result<ResolvedValues> unmarshallHelmValues(process::Runner& runner, const std::string& baseDir,
                                                      const InstallerOpts& opts);

struct MergedValues {
  std::string yaml;
  value::Value tree;
};
// The --ni-values files merged over yamlMap in order. Fails with "error
// while reading the file [PATH] as yaml: ...".
plinthor::Result<MergedValues> mergeAdditionalHelmValues(const InstallerOpts& opts, const value::Value& yamlMap);
// The resolved values file with the --ni-values files merged over it.
plinthor::Result<MergedValues> mergeAllHelmValues(const std::string& baseDir, const InstallerOpts& opts);

// The version of the merged values; fails with "The `--version` option must
// be set" when it is empty or still the placeholder.
plinthor::Result<std::string> computeClusterVersion(const std::string& baseDir, const InstallerOpts& opts);
// The same, given the resolved values file as unmarshallHelmValues just
// decoded it: without --ni-values files nothing is read again.
plinthor::Result<std::string> computeClusterVersion(const std::string& baseDir, const InstallerOpts& opts,
                                                    const NiHelmValues& resolvedValues);

// The value at a dotted key (double-quoted components may hold dots): an
// --ni-args entry for "cluster.tfi." keys, else an --ni-set entry for the
// key, else the rendered defaults with the --ni-values files over them.
// Absent gives "". Fails with "invlaid property [KEY]: ..." when the key
// cannot be split, or with the rendering error.
plinthor::Result<std::string> getHelmValue(process::Runner& runner, const std::string& key,
                                           const std::string& baseDir, const InstallerOpts& opts);

// Decodes NiHelmValues from YAML text (numbers and booleans under "tfi" and
// "niUsers" taken as text). Fails with "error while unmarshalling the merged
// yaml into NiHelmValues: ...".
plinthor::Result<NiHelmValues> decodeNiHelmValues(const std::string& yamlText);
// The same from the typed tree that YAML text reads as (yaml::WrittenYaml).
plinthor::Result<NiHelmValues> decodeNiHelmValues(const value::Value& typedTree);

// A copy of a values tree for logging: scalars under keys that name a
// password, token or secret, and everything under "niUsers", become "*******".
value::Value maskSecretValues(const value::Value& tree);

}  // namespace installer
