/*
 * Converts the image mapping between YAML text and ImageInfo values. The Record specialization
 * ties the struct's members to their keys and serves both directions: decoding goes through
 * records::UnmarshallYaml, while encoding makes JSON first and turns that into YAML. Reading from
 * a file adds the path to whichever error arises.
 */
#include "transfer/mapping.h"

#include <optional>

#include "fs/files.h"
#include "records/record.h"
#include "yaml/yaml.h"

template <>
struct records::Record<transfer::ImageInfo> {
  static constexpr std::string_view name = "cmd.ImageInfo";
  static auto fields() {
    using transfer::ImageInfo;
    return std::tuple{records::field("src", &ImageInfo::Src, records::omitEmpty),
                      records::field("dest", &ImageInfo::Dest, records::omitEmpty),
                      records::field("srcLayers", &ImageInfo::SrcLayers, records::omitEmpty),
                      records::field("destLayers", &ImageInfo::DestLayers, records::omitEmpty)};
  }
};

namespace transfer {

// Two empty layer strings are equal as well, so without the first test an entry that carries no
// layers would count as unchanged.
bool isUnchanged(const ImageInfo& image) { return !image.SrcLayers.empty() && image.SrcLayers == image.DestLayers; }

plinthor::Result<std::vector<ImageInfo>> decodeImageMapping(const std::string& text) {
  // Optional elements let a null in the list arrive as an empty optional, which the loop drops
  // instead of passing on a blank image.
  std::vector<std::optional<ImageInfo>> entries;
  if (auto st = records::UnmarshallYaml(text, entries); !st) return plinthor::fail(st.error());
  std::vector<ImageInfo> out;
  for (auto& e : entries) {
    if (e) out.push_back(std::move(*e));
  }
  return out;
}

plinthor::Result<std::vector<ImageInfo>> readImageMapping(const std::string& mappingFile) {
  auto text = fs::readWholeFile(mappingFile);
  if (!text) return plinthor::fail("error while reading thr file " + mappingFile, text.error());
  auto list = decodeImageMapping(*text);
  if (!list) return plinthor::fail("error while parsing the file " + mappingFile, list.error());
  return list;
}

plinthor::Result<std::string> imageMappingJson(const std::vector<ImageInfo>& images) {
  return records::marshalRecordJson(images);
}

plinthor::Result<std::string> encodeImageMapping(const std::vector<ImageInfo>& images) {
  auto json = imageMappingJson(images);
  if (!json) return plinthor::fail(json.error());
  return yaml::jsonToYaml(*json);
}

}  // namespace transfer
