/*
 * Resolves the Helm values in layers: template files rendered against a map built from the
 * options, then the user's plain YAML files merged on top. The rendered layer is written to the
 * resolved values file and returned both as a tree, which keeps all keys, and as a small typed
 * record. Functions that take only the base directory and options read that file back, so
 * processDefaultValueFiles must have run before them. getHelmValue runs it itself and so rewrites
 * the file when the command-line entries do not answer the lookup.
 */
#include "installer/values.h"

#include "core/strings.h"
#include "fs/atomic_file.h"
#include "fs/files.h"
#include "gofmt/fmt.h"
#include "json/lookup.h"
#include "log/logger.h"
#include "records/record.h"
#include "templates/funcs.h"
#include "templates/registry.h"
#include "text/fields.h"
#include "value/keypath.h"
#include "value/merge.h"
#include "yaml/yaml.h"

namespace records {
template <>
struct Record<installer::NiHelmValuesCluster> {
  static constexpr std::string_view name = "installer.NiHelmValuesCluster";
  static auto fields() {
    using T = installer::NiHelmValuesCluster;
    return std::tuple{field("name", &T::Name), field("profile", &T::Profile), field("tfi", &T::Tfi),
                      field("version", &T::Version)};
  }
};
template <>
struct Record<installer::NiHelmValuesNginx> {
  static constexpr std::string_view name = "installer.NiHelmValuesNginx";
  static auto fields() { return std::tuple{field("enabled", &installer::NiHelmValuesNginx::Enabled)}; }
};
// The chart's key is "nembrix-nginx", not the member's name, so renaming either side must keep
// this pairing.
template <>
struct Record<installer::NiHelmValues> {
  static constexpr std::string_view name = "installer.NiHelmValues";
  static auto fields() {
    using T = installer::NiHelmValues;
    return std::tuple{field("cluster", &T::Cluster), field("niUsers", &T::NiUsers), field("nembrix-nginx", &T::Nginx)};
  }
};
}  // namespace records

namespace installer {

namespace {

// Replaces matches from left to right without rescanning what was inserted, so a replacement that
// contains the searched text cannot loop. For example, "aa" to "b" in "aaaaa" copies "b" at 0 and
// at 2, then the tail from 4, giving "bba".
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty search text matches at each position without moving forward, so the loop below would
  // never end.
  if (from.empty()) return text;
  std::size_t pos = text.find(from);
  if (pos == std::string::npos) return text;
  // Built piece by piece: replacing in place moves the whole tail each time.
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (; pos != std::string::npos; pos = text.find(from, done)) {
    out.append(text, done, pos - done);
    out += to;
    done = pos + from.size();
  }
  out.append(text, done, std::string::npos);
  return out;
}

// Matches anywhere in the key and ignores ASCII case, so "dbPassword" and "TOKEN_TTL" both count.
// A harmless value may be hidden this way, which costs only some log detail.
bool isSecretKey(const std::string& key) {
  const std::string lower = plinthor::asciiLower(key);
  return plinthor::contains(lower, "password") || plinthor::contains(lower, "passwd") ||
         plinthor::contains(lower, "token") || plinthor::contains(lower, "secret");
}

// Keeps the shape of the subtree, with its keys and list lengths, and replaces the scalars,
// numbers and booleans included.
value::Value maskAll(const value::Value& v) {
  if (v.isMap()) {
    value::Value out = value::Value::newMap();
    for (const auto& [k, item] : v.asMap()->items) out.asMap()->items.emplace(k, maskAll(item));
    return out;
  }
  if (v.isList()) {
    value::Value out = value::Value::newList();
    for (const auto& item : v.asList()->items) out.asList()->items.push_back(maskAll(item));
    return out;
  }
  // An unset value stays visible as unset, which tells a missing secret from a hidden one in the
  // log.
  if (v.isNil() || v.isInvalid()) return v;
  return value::Value::string("*******");
}

}  // namespace

// The caller has to put the "=" into the prefix: with "a=" the list "ab=1", "a=2", "a=3" gives
// "2", while a bare "a" would stop at "ab=1".
std::optional<std::string> firstWithPrefix(const std::vector<std::string>& list, const std::string& prefix) {
  for (const auto& entry : list) {
    if (plinthor::startsWith(entry, prefix)) return entry.substr(prefix.size());
  }
  return std::nullopt;
}

std::string valuesDir(const std::string& baseDir) { return baseDir + "/nembrix"; }
std::string getResolvedValuesPath(const std::string& baseDir) { return valuesDir(baseDir) + "/ni-values.resolved.yaml"; }

value::Value createValuesResolveMap(const InstallerOpts& opts) {
  value::Value resolveMap =
      templates::CreateRegistryResolveMap(opts.Registry.Host, opts.Registry.Prefix, opts.Registry.MonoRepo);
  value::Value niArgs = value::Value::newMap();
  for (const auto& entry : opts.Tfi) {
    const auto pieces = plinthor::split(entry, "=");
    // "k=v" is taken, but "k=a=b" splits into three pieces and is dropped, so a value here cannot
    // hold "=".
    if (pieces.size() != 2) {
      logging::warn("invalid argument --ni-args [" + entry + "]");
      continue;
    }
    // When a key is repeated, the last entry wins.
    niArgs.asMap()->items.insert_or_assign(pieces[0], value::Value::string(pieces[1]));
  }
  resolveMap.asMap()->items.insert_or_assign("niArgs", niArgs);
  return resolveMap;
}

// An empty result means that no version was given; the placeholder then stays in the rendered
// values, and versionOf rejects it later unless another layer sets a version.
std::string getVersionCmdLineVal(const InstallerOpts& opts) {
  if (!opts.Version.empty()) return opts.Version;
  for (const auto& entry : opts.HelmSet) {
    const auto pieces = plinthor::split(entry, "=");
    if (pieces.size() < 2) continue;
    // Both sides are trimmed, so "cluster.version = 1.4" still gives "1.4".
    if (plinthor::trimSpace(pieces[0]) == "cluster.version") return plinthor::trimSpace(pieces[1]);
  }
  return "";
}

// The first file that fails ends the work, and the partial merge is discarded.
plinthor::Result<value::Value> parseAndMergeValuesFile(process::Runner& runner, const InstallerOpts& opts,
                                                       const value::Value& valMap,
                                                       const std::vector<std::string>& files) {
  const std::string version = getVersionCmdLineVal(opts);
  value::Value merged = value::Value::newMap();
  // One template object for the list: a file's {{define}}s stay visible to
  // the files after it.
  gotmpl::Template tmpl = templates::StrictFuncTemplate(runner);
  for (const auto& file : files) {
    auto raw = fs::readWholeFile(file);
    if (!raw) return plinthor::fail("cannot read the file " + file, raw.error());
    // Must happen on the raw text, before parsing, so that the template engine and the YAML reader
    // see the version already in place.
    std::string text = version.empty() ? std::move(*raw) : replaceAll(std::move(*raw), kVersionPlaceholder, version);
    if (auto st = tmpl.parse(std::move(text)); !st) return plinthor::fail("error while parsing the file " + file, st.error());
    auto rendered = tmpl.execute(valMap);
    // The engine's message names the line ("template: base:LINE:COL: ...");
    // the file is named here, as the template name is the same for all.
    if (!rendered) return plinthor::fail("error while rendering the file " + file, rendered.error());
    auto tree = yaml::yamlToTree(*rendered);
    if (!tree) return plinthor::fail("cannot unmarshall the file " + file, tree.error());
    if (tree->isNil()) continue;  // an empty document is an empty map
    if (!tree->isMap()) {
      return plinthor::fail("cannot unmarshall the file " + file,
                            plinthor::Error("the document is a " + tree->kindName() + ", not a map"));
    }
    // Argument order matters, as the second map wins: {a: {x: 1, y: 2}} followed by {a: {y: 3}}
    // gives {a: {x: 1, y: 3}}.
    merged = value::MergeMaps(merged, *tree);
  }
  return merged;
}

plinthor::Result<NiHelmValues> decodeNiHelmValues(const std::string& yamlText) {
  NiHelmValues values;
  if (auto st = records::UnmarshallYaml(yamlText, values); !st) {
    return plinthor::fail("error while unmarshalling the merged yaml into NiHelmValues", st.error());
  }
  return values;
}

// Shares its error text with the overload above, so callers see the same failure whichever form
// was decoded.
plinthor::Result<NiHelmValues> decodeNiHelmValues(const value::Value& typedTree) {
  NiHelmValues values;
  if (auto st = records::UnmarshallYamlTree(typedTree, values); !st) {
    return plinthor::fail("error while unmarshalling the merged yaml into NiHelmValues", st.error());
  }
  return values;
}

// Walks maps and lists, and hands a whole subtree to maskAll once its key counts as secret. {db:
// {password: x, port: 5}} keeps port 5 and hides only the password. The input is not changed, so
// the real tree can still be written and decoded.
value::Value maskSecretValues(const value::Value& tree) {
  if (tree.isList()) {
    value::Value out = value::Value::newList();
    for (const auto& item : tree.asList()->items) out.asList()->items.push_back(maskSecretValues(item));
    return out;
  }
  if (!tree.isMap()) return tree;
  value::Value out = value::Value::newMap();
  for (const auto& [key, item] : tree.asMap()->items) {
    // The keys below niUsers need not look like secrets, so the name test alone would let their
    // values through.
    const bool secret = isSecretKey(key) || key == "niUsers";
    out.asMap()->items.emplace(key, secret ? maskAll(item) : maskSecretValues(item));
  }
  return out;
}

plinthor::Result<ResolvedValues> processDefaultValueFiles(process::Runner& runner, const std::string& baseDir,
                                                          const InstallerOpts& opts, const value::Value& resolveMap) {
  const std::string defaults = valuesDir(baseDir) + "/ni-values.yaml";
  // Both inputs are checked before rendering starts, so a missing one fails before templates run
  // or the resolved file is replaced.
  if (!fs::IsFile(defaults)) return plinthor::fail("cannot find the file " + defaults);
  const std::string instType = valuesDir(baseDir) + (opts.MultiNode ? "/ni-values-mn.yaml" : "/ni-values-sn.yaml");
  if (!fs::IsFile(instType)) return plinthor::fail("cannot find the file " + instType);

  // The node-type file comes second so that its settings override the general defaults.
  auto hvMap = parseAndMergeValuesFile(runner, opts, resolveMap, {defaults, instType});
  if (!hvMap) return plinthor::fail(hvMap.error());
  auto written = yaml::toYamlWithTyped(*hvMap);
  if (!written) return plinthor::fail("error while marshalling the merged yaml", written.error());

  const std::string resolved = getResolvedValuesPath(baseDir);
  // The level is tested first because masking and writing out the whole tree is wasted work when
  // the line is not logged. A failure to write the masked copy only leaves the log text empty.
  if (logging::enabled(logging::Level::Trace)) {
    // Templates may generate passwords and keys: the log shows them masked.
    auto shown = yaml::toYaml(maskSecretValues(*hvMap));
    logging::trace("writing the resolved content to the file " + resolved + ". \n" + shown.value_or(std::string()));
  }
  // Written before decoding, so a decoding failure still leaves the new resolved file on disk.
  if (auto st = fs::WriteFileAtomic(resolved, written->text, {fs::FILE_PERM, false}); !st) {
    return plinthor::fail("cannot write the resolved yaml file " + resolved, st.error());
  }
  // The record comes from the tree the text reads back as, when the writer
  // knows it, rather than from reading the text again.
  auto values = written->typed ? decodeNiHelmValues(*written->typed) : decodeNiHelmValues(written->text);
  if (!values) return plinthor::fail(values.error());
  return ResolvedValues{std::move(*values), std::move(*hvMap)};
}

plinthor::Result<ResolvedValues> unmarshallHelmValues(process::Runner& runner, const std::string& baseDir,
                                                      const InstallerOpts& opts) {
  return processDefaultValueFiles(runner, baseDir, opts, createValuesResolveMap(opts));
}

// Starts from an empty map when yamlMap is not a map, as with an empty resolved file. The user's
// files are read as they are: the placeholder replacement and template rendering of
// parseAndMergeValuesFile are not applied to them.
plinthor::Result<MergedValues> mergeAdditionalHelmValues(const InstallerOpts& opts, const value::Value& yamlMap) {
  value::Value result = yamlMap.isMap() ? yamlMap : value::Value::newMap();
  for (const auto& file : opts.HelmValues) {
    value::Value tree;
    if (auto st = records::UnmarshallYamlFile(file, tree); !st) {
      return plinthor::fail("error while reading the file [" + file + "] as yaml", st.error());
    }
    // An empty file adds nothing and is accepted, while a list or scalar at the top level is an
    // error, since it has no keys to merge.
    if (tree.isMap()) {
      result = value::MergeMaps(result, tree);
    } else if (!tree.isNil()) {
      return plinthor::fail("error while reading the file [" + file + "] as yaml",
                            plinthor::Error("the document is a " + tree.kindName() + ", not a map"));
    }
  }
  auto text = yaml::toYaml(result);
  if (!text) return plinthor::fail("error while marshalling the merged values yaml", text.error());
  return MergedValues{std::move(*text), std::move(result)};
}

// Fails if the resolved values file has not been written yet.
plinthor::Result<MergedValues> mergeAllHelmValues(const std::string& baseDir, const InstallerOpts& opts) {
  const std::string resolved = getResolvedValuesPath(baseDir);
  value::Value tree;
  if (auto st = records::UnmarshallYamlFile(resolved, tree); !st) {
    return plinthor::fail("error while reading the file [" + resolved + "] as yaml", st.error());
  }
  return mergeAdditionalHelmValues(opts, tree);
}

namespace {

// A version equal to the placeholder means that none was known when the templates were rendered,
// so it is treated like an empty one.
plinthor::Result<std::string> versionOf(const NiHelmValues& values) {
  const std::string& version = values.Cluster.Version;
  if (version.empty() || version == kVersionPlaceholder) return plinthor::fail("The `--version` option must be set");
  return version;
}

}  // namespace

// Reads the resolved file from disk on both paths, so its answer reflects the last write of that
// file and not later changes to opts.Version or opts.HelmSet.
plinthor::Result<std::string> computeClusterVersion(const std::string& baseDir, const InstallerOpts& opts) {
  NiHelmValues values;
  if (opts.HelmValues.empty()) {
    // Nothing to merge over the resolved values file: it is decoded once,
    // instead of being decoded, encoded and decoded again.
    const std::string resolved = getResolvedValuesPath(baseDir);
    if (auto st = records::UnmarshallYamlFile(resolved, values); !st) {
      return plinthor::fail("error while reading the file [" + resolved + "] as yaml", st.error());
    }
  } else {
    auto merged = mergeAllHelmValues(baseDir, opts);
    if (!merged) return plinthor::fail(merged.error());
    auto decoded = decodeNiHelmValues(merged->yaml);
    if (!decoded) return plinthor::fail(decoded.error());
    values = std::move(*decoded);
  }
  return versionOf(values);
}

plinthor::Result<std::string> computeClusterVersion(const std::string& baseDir, const InstallerOpts& opts,
                                                    const NiHelmValues& resolvedValues) {
  // The passed record lacks the user's files, so it can answer only when there are none; otherwise
  // the resolved file is read and merged again.
  if (opts.HelmValues.empty()) return versionOf(resolvedValues);
  return computeClusterVersion(baseDir, opts);
}

// Tries the cheapest and strongest source first, and renders templates only if the command line
// has no entry for the key.
plinthor::Result<std::string> getHelmValue(process::Runner& runner, const std::string& key,
                                           const std::string& baseDir, const InstallerOpts& opts) {
  const std::string tfiPrefix = "cluster.tfi.";
  if (plinthor::startsWith(key, tfiPrefix)) {
    // Entries in opts.Tfi carry the bare parameter name: "cluster.tfi.region" becomes "region",
    // and the entry "region=eu" then answers "eu".
    const std::string param = replaceAll(key, tfiPrefix, "");
    if (auto v = firstWithPrefix(opts.Tfi, param + "=")) return *v;
  }
  // Here the full dotted key is compared, without trimming. An entry with nothing after "=" still
  // counts as an answer and returns an empty string.
  if (auto v = firstWithPrefix(opts.HelmSet, key + "=")) return *v;

  // A side effect of a plain lookup: this call writes the resolved values file anew.
  auto resolved = processDefaultValueFiles(runner, baseDir, opts, createValuesResolveMap(opts));
  if (!resolved) return plinthor::fail(resolved.error());
  auto merged = mergeAdditionalHelmValues(opts, resolved->tree);
  if (!merged) return plinthor::fail(merged.error());

  // Quoting protects dots, so a."b.c".d is looked up as a, then b.c, then d. A malformed key is
  // reported only at this point, after rendering has succeeded.
  auto keys = text::SplitStr(key, U'.');
  if (!keys) return plinthor::fail("invlaid property [" + key + "]", keys.error());
  const value::Value found = value::GetByKey(merged->tree, *keys);
  // An absent key and an explicit null both give an empty string, so callers cannot tell them
  // apart.
  if (found.isInvalid() || found.isNil()) return std::string();
  // Formats in the manner of Go's Sprint, so the number 3 comes back as "3" and a boolean as
  // "true" or "false".
  return gofmt::sprint(found);
}

}  // namespace installer
