/*
 * Turns the image commands' flags into registry maps and an image mapping entry into the names of
 * its saved tar. A caller builds a map and a template first, then hands both to GetImageMeta,
 * which renders the destination and recombines its last component with parts of the source
 * reference. The same names travel to and from YAML through one record description, so encoding
 * and decoding share their keys.
 */
#include "transfer/naming.h"

#include "core/strings.h"
#include "records/record.h"
#include "templates/funcs.h"
#include "templates/registry.h"
#include "yaml/yaml.h"

// Must stand before the functions below that marshal or read an ImageMeta, since a specialization
// has to be declared before its first use. The strings are the keys in stored YAML: renaming one
// makes files already written unreadable under it.
template <>
struct records::Record<transfer::ImageMeta> {
  static constexpr std::string_view name = "cmd.ImageMeta";
  static auto fields() {
    using transfer::ImageMeta;
    return std::tuple{records::field("fileName", &ImageMeta::FileName, records::omitEmpty),
                      records::field("tarTag", &ImageMeta::TarTag, records::omitEmpty),
                      records::field("srcTag", &ImageMeta::SrcTag, records::omitEmpty),
                      records::field("sha256Sum", &ImageMeta::Sha256Sum)};
  }
};

namespace transfer {

namespace {

// Removes one slash only: "host//" becomes "host/".
std::string dropTrailingSlash(std::string s) {
  if (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string dropLeadingSlash(std::string s) {
  if (!s.empty() && s.front() == '/') s.erase(0, 1);
  return s;
}

template <class T>
plinthor::Result<std::string> asYaml(const T& v) {
  auto json = records::marshalRecordJson(v);
  if (!json) return plinthor::fail(json.error());
  return yaml::jsonToYaml(*json);
}

}  // namespace

plinthor::Result<std::string> encodeImageMeta(const ImageMeta& meta) { return asYaml(meta); }
plinthor::Result<ImageMeta> decodeImageMeta(const std::string& text) {
  ImageMeta meta;
  if (auto st = records::UnmarshallYaml(text, meta); !st) return plinthor::fail(st.error());
  return meta;
}
plinthor::Result<std::string> encodeImageIndex(const std::map<std::string, ImageMeta>& index) {
  return asYaml(index);
}

std::string destHostOf(const std::string& destHost) { return dropTrailingSlash(destHost); }

// The leading slash goes first, so "/" is empty by the second step, and "/a/b/" gives "a/b".
std::string destPrefixOf(const std::string& destPrefix) { return dropTrailingSlash(dropLeadingSlash(destPrefix)); }

value::Value getDestRegistryMap(const std::string& destHost, const std::string& destPrefix, bool monoRepo) {
  return templates::CreateRegistryResolveMap(destHostOf(destHost), destPrefixOf(destPrefix), monoRepo);
}

std::optional<value::Value> getSrcRegistryMap(const std::string& srcHost) {
  if (srcHost.empty()) return std::nullopt;
  return templates::CreateRegistryResolveMap(dropTrailingSlash(srcHost), "", false);
}

value::Value emptySourceRegistryMap() { return templates::CreateRegistryResolveMap("", "", false); }

gotmpl::Template createTemplate(process::Runner& runner) { return templates::StrictFuncTemplate(runner); }

plinthor::Result<std::string> resolveTmpl(const std::string& text, const value::Value& jsonMap,
                                          gotmpl::Template& tmpl) {
  return templates::parseAndExecTmpl(text, jsonMap, tmpl);
}

// Sha256Sum stays empty here, for the caller to fill. With Src "quay.io/team/app:1.2" rendered as
// "reg/team/app:1.2", FileName is "team--app--1.2.tar" and, without skipRetag, TarTag is
// "team/app:1.2".
plinthor::Result<ImageMeta> GetImageMeta(const ImageInfo& image, bool skipRetag, const value::Value& srcRegMap,
                                         gotmpl::Template& tmpl) {
  const std::vector<std::string> src = plinthor::split(image.Src, "/");
  // Only a source of three or more components names its owner; "team/app:1" still gets "library".
  const std::string owner = src.size() >= 3 ? src[1] : "library";
  auto rendered = resolveTmpl(image.Dest, srcRegMap, tmpl);
  if (!rendered) return plinthor::fail(rendered.error());
  const std::vector<std::string> dest = plinthor::split(*rendered, "/");
  const std::string last = dest.back();
  std::string flat;
  for (const char c : last) {
    if (c == ':') flat += "--";
    else flat += c;
  }
  ImageMeta meta;
  meta.FileName = owner + "--" + flat + ".tar";
  meta.SrcTag = image.Src;
  // In the retag branch below, the upper bound on the rendered count keeps the index inside src.
  if (skipRetag) {
    meta.TarTag = image.Src;
  } else if (dest.size() >= 2 && dest.size() <= src.size()) {
    // The source component at the rendering's second-to-last position (with
    // equal counts: the source's second-to-last component).
    meta.TarTag = src[dest.size() - 2] + "/" + last;
  } else if (dest.size() == 1 && src.size() == 1) {
    meta.TarTag = last;
  } else {
    // Reached when the rendering has more components than the source, or just one while the source
    // has several.
    return plinthor::fail("cannot form a tag for [" + image.Src + "] from [" + *rendered + "]");
  }
  return meta;
}

}  // namespace transfer
