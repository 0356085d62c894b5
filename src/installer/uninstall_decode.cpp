// Typed decoding of the release and volume claim listings, with the record
// rules and error texts of encoding/json.
#include "installer/uninstall.h"
#include "json/json.h"
#include "records/record.h"

namespace records {
// These specialisations must stay above the decoders: C++ requires them to be declared before a
// use that would instantiate the primary template.
template <>
struct Record<installer::HelmReleaseInfo> {
  static constexpr std::string_view name = "installer.HelmReleaseInfo";
  static auto fields() {
    using T = installer::HelmReleaseInfo;
    return std::tuple{field("name", &T::Name), field("namespace", &T::Namespace)};
  }
};
template <>
struct Record<installer::GenericKubeApiMetadata> {
  static constexpr std::string_view name = "installer.GenericKubeApiMetadata";
  static auto fields() {
    using T = installer::GenericKubeApiMetadata;
    return std::tuple{field("name", &T::Name), field("namespace", &T::Namespace)};
  }
};
template <>
struct Record<installer::GenericKubeApiItem> {
  static constexpr std::string_view name = "installer.GenericKubeApiItem";
  static auto fields() {
    using T = installer::GenericKubeApiItem;
    return std::tuple{field("metadata", &T::Metadata), field("kind", &T::Kind)};
  }
};
// Only the list's items are bound; each one is decoded through the item record, which in turn uses
// the metadata record.
template <>
struct Record<installer::GenericKubeApiResponse> {
  static constexpr std::string_view name = "installer.GenericKubeApiResponse";
  static auto fields() { return std::tuple{field("items", &installer::GenericKubeApiResponse::Items)}; }
};
}  // namespace records

namespace installer {

namespace {
// Works in two stages, text to tree and tree to record, and passes on either error without
// context, since the callers add their own. The output starts value-initialised, so a key missing
// from the JSON leaves an empty string.
template <class T>
plinthor::Result<T> decodeJson(const std::string& json) {
  auto tree = json::parseJson(json);
  if (!tree) return plinthor::fail(tree.error());
  T out{};
  if (auto st = records::decodeTree(*tree, out); !st) return plinthor::fail(st.error());
  return out;
}
}  // namespace

// Helm prints the releases as a bare array, hence a vector at the top level.
plinthor::Result<std::vector<HelmReleaseInfo>> decodeHelmReleases(const std::string& json) {
  return decodeJson<std::vector<HelmReleaseInfo>>(json);
}

// kubectl wraps its list in an object, so the claims are reached through "items".
plinthor::Result<GenericKubeApiResponse> decodeKubeApiResponse(const std::string& json) {
  return decodeJson<GenericKubeApiResponse>(json);
}

}  // namespace installer
