// yamlrecord: YAML decoded into a typed record, printed as JSON on one line
// and then as written YAML, like the oracle's mode of the same name. The
// records mirror the image mapping entry, the host configuration and the
// digest cache.

#include "modes.h"
#include "records/record.h"
#include "yaml/yaml.h"

namespace {

// Decodes YAML into typed structs and prints the record as JSON, then as YAML made from that JSON.
// The structs hold the data, and the Record specialisations tie each key to a member pointer and
// say which fields carry omitEmpty. The mode's first argument picks the type, and show runs the
// same decode, encode and convert steps for it. The specialisations must stay above the code that
// instantiates show with their types.
struct ImageInfo {
  std::string Src, Dest, SrcLayers, DestLayers;
};
struct MountPointCfg {
  std::string Dir, Label;
};
struct MountCfg {
  records::Slice<MountPointCfg> Points;
};
struct PfProfile {
  records::Dict<std::string> MinDiskSize;
  long long MinCpu = 0;  // Go's int: 64 bits, "int" in decoding errors
  std::string MinMemory;
};
struct Preflights {
  bool Enabled = false;
  bool IgnoreErrors = false;
  records::Dict<PfProfile> Profiles;
};
struct PlinthorCfg {
  MountCfg Mount;
  Preflights Pf;
};

}  // namespace

namespace records {
using records::field;
// A specialisation has to be declared in a namespace that encloses its primary template, so the
// unnamed namespace is closed before this block and reopened after it. The structs can still be
// named here because members of an unnamed namespace are visible in the scope around it.
template <>
struct Record<ImageInfo> {
  static constexpr std::string_view name = "main.ImageInfo";
  static auto fields() {
    return std::tuple{field("src", &ImageInfo::Src, omitEmpty), field("dest", &ImageInfo::Dest, omitEmpty),
                      field("srcLayers", &ImageInfo::SrcLayers, omitEmpty),
                      field("destLayers", &ImageInfo::DestLayers, omitEmpty)};
  }
};
template <>
struct Record<MountPointCfg> {
  static constexpr std::string_view name = "main.MountPointCfg";
  static auto fields() {
    return std::tuple{field("dir", &MountPointCfg::Dir, omitEmpty), field("label", &MountPointCfg::Label, omitEmpty)};
  }
};
template <>
struct Record<MountCfg> {
  static constexpr std::string_view name = "main.MountCfg";
  static auto fields() { return std::tuple{field("points", &MountCfg::Points, omitEmpty)}; }
};
template <>
struct Record<PfProfile> {
  static constexpr std::string_view name = "main.PfProfile";
  static auto fields() {
    return std::tuple{field("minDiskSize", &PfProfile::MinDiskSize, omitEmpty),
                      field("minCpu", &PfProfile::MinCpu, omitEmpty),
                      field("minMemory", &PfProfile::MinMemory, omitEmpty)};
  }
};
template <>
struct Record<Preflights> {
  static constexpr std::string_view name = "main.Preflights";
  static auto fields() {
    // The two flags are listed without omitEmpty, unlike the profiles, so a false flag is not
    // marked for leaving out.
    return std::tuple{field("enabled", &Preflights::Enabled), field("ignoreErrors", &Preflights::IgnoreErrors),
                      field("profiles", &Preflights::Profiles, omitEmpty)};
  }
};
template <>
struct Record<PlinthorCfg> {
  // This name is text of its own and not derived from the struct: it reads HostCfg while the type
  // is PlinthorCfg, so renaming the type does not change it.
  static constexpr std::string_view name = "main.HostCfg";
  static auto fields() {
    return std::tuple{field("mount", &PlinthorCfg::Mount, omitEmpty), field("preflights", &PlinthorCfg::Pf)};
  }
};
}  // namespace records

namespace {

// T{} value-initialises the record, so before decoding the flags are false, numbers are 0 and an
// optional is empty. Each step returns 1 on failure, before the next one uses its result.
template <class T>
int show(const std::string& text) {
  T record{};
  if (auto st = records::UnmarshallYaml(text, record); !st) {
    probe::err(st.error().message(), "\n");
    return 1;
  }
  auto json = records::marshalRecordJson(record);
  if (!json) {
    probe::err(json.error().message(), "\n");
    return 1;
  }
  // Made from the JSON text and not from the record, so a field left out of the JSON is missing
  // from the YAML too.
  auto yaml = yaml::jsonToYaml(*json);
  if (!yaml) {
    probe::err(yaml.error().message(), "\n");
    return 1;
  }
  probe::out(*json, "\n", *yaml);
  return 0;
}

int yamlrecord(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    probe::err("usage: yamlrecord imagemapping|hostconfig|stringmap FILE\n");
    return 2;
  }
  std::string text;
  // The file is read before the record kind is checked, so an unknown kind with an unreadable file
  // returns 1, not 2.
  if (!probe::readInput(args[1], text)) return 1;
  // Top-level lists and maps are Go slices and maps: nil after null, empty after [] or {}.
  if (args[0] == "imagemapping") return show<std::optional<std::vector<ImageInfo>>>(text);
  if (args[0] == "hostconfig") return show<PlinthorCfg>(text);
  // std::map holds each key once and iterates in key order, not in the order of the input.
  if (args[0] == "stringmap") return show<std::optional<std::map<std::string, std::string>>>(text);
  probe::err("usage: yamlrecord imagemapping|hostconfig|stringmap FILE\n");
  return 2;
}

probe::ModeRegistrar reg("yamlrecord", "imagemapping|hostconfig|stringmap FILE", yamlrecord);

}  // namespace
