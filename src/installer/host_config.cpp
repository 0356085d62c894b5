/*
 * Maps the keys of config.yaml to the configuration structs and loads the file into them. Each
 * Record specialization ties key names to members, nested structs having a specialization of their
 * own, and LoadConfig hands the top-level record to the YAML decoder. The key strings are the file
 * format, so renaming one stops existing files from being read as before, while C++ members can be
 * renamed freely.
 */
#include "installer/host_config.h"

#include "fs/files.h"
#include "fs/path.h"
#include "log/logger.h"
#include "records/record.h"

namespace records {
// The specializations must stay above LoadConfig: C++ requires each to be declared before the
// first use that would instantiate the general template.
template <>
struct Record<installer::MountPointCfg> {
  static constexpr std::string_view name = "config.MountPointCfg";
  static auto fields() {
    using T = installer::MountPointCfg;
    return std::tuple{field("dir", &T::Dir, omitEmpty), field("label", &T::Label, omitEmpty)};
  }
};
template <>
struct Record<installer::MountCfg> {
  static constexpr std::string_view name = "config.MountCfg";
  static auto fields() { return std::tuple{field("points", &installer::MountCfg::Points, omitEmpty)}; }
};
template <>
struct Record<installer::PfProfile> {
  static constexpr std::string_view name = "config.PfProfile";
  static auto fields() {
    using T = installer::PfProfile;
    return std::tuple{field("minDiskSize", &T::MinDiskSize, omitEmpty), field("minCpu", &T::MinCpu, omitEmpty),
                      field("minMemory", &T::MinMemory, omitEmpty)};
  }
};
template <>
struct Record<installer::PreflightsCfg> {
  // The record name is not always the C++ type's name: PreflightsCfg goes by "config.Preflights".
  static constexpr std::string_view name = "config.Preflights";
  static auto fields() {
    using T = installer::PreflightsCfg;
    return std::tuple{field("enabled", &T::Enabled), field("ignoreErrors", &T::IgnoreErrors),
                      field("profiles", &T::Profiles, omitEmpty)};
  }
};
template <>
struct Record<installer::PlinthorCfg> {
  static constexpr std::string_view name = "config.PlinthorCfg";
  static auto fields() {
    using T = installer::PlinthorCfg;
    return std::tuple{field("mount", &T::Mount, omitEmpty), field("preflights", &T::Preflights)};
  }
};
}  // namespace records

namespace installer {

plinthor::Result<PlinthorCfg> LoadConfig(const std::string& dir) {
  const std::string path = fs::Join({dir, "config.yaml"});
  PlinthorCfg cfg;
  // Checked first so that a bundle without the file still installs: the zero record has no mount
  // points and pre-flights disabled.
  if (!fs::IsFile(path)) {
    logging::warn("the file [" + path + "] is missing");
    return cfg;
  }
  // A decoding error discards cfg, so callers never see a half-filled configuration.
  if (auto st = records::UnmarshallYamlFile(path, cfg); !st) return plinthor::fail(st.error());
  return cfg;
}

}  // namespace installer
