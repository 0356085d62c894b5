// How image names are rendered: the registry maps built from the command's
// flags, the strict image template, and the names of a saved image.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/error.h"
#include "gotmpl/template.h"
#include "process/runner.h"
#include "transfer/mapping.h"
#include "value/value.h"

namespace transfer {

// The flags every image command takes.
struct ImageFlags {
  std::string mappingFile;
  std::string destHost;
  std::string destPrefix;
  bool monoRepo = false;
};

// One downloaded image.
struct ImageMeta {
  std::string FileName;   // tar file name, "<owner>--<name>--<tag>.tar"
  std::string TarTag;     // the tag the image is saved under
  std::string SrcTag;     // the source reference
  std::string Sha256Sum;  // of the tar file; empty when not downloaded in this run
};

// The ImageMeta as block YAML (keys sorted; "sha256Sum" always written).
plinthor::Result<std::string> encodeImageMeta(const ImageMeta& meta);
// An ImageMeta from the YAML of a ".info" file; fails with the decoder's error.
plinthor::Result<ImageMeta> decodeImageMeta(const std::string& text);
// A map from file name to ImageMeta as block YAML, keys sorted at both levels.
plinthor::Result<std::string> encodeImageIndex(const std::map<std::string, ImageMeta>& index);

// --dest-host as the registry maps take it: without one trailing "/".
std::string destHostOf(const std::string& destHost);
// --dest-prefix as the registry maps take it: without one leading and then
// one trailing "/".
std::string destPrefixOf(const std::string& destPrefix);
// The destination map, with destHostOf and destPrefixOf of the flags.
value::Value getDestRegistryMap(const std::string& destHost, const std::string& destPrefix, bool monoRepo);
// The source map for generate: none when srcHost is empty, else its host
// without one trailing "/", an empty prefix, single-repository mode off.
std::optional<value::Value> getSrcRegistryMap(const std::string& srcHost);
// The map with empty host and prefix, single-repository mode off.
value::Value emptySourceRegistryMap();

// The template object of an image command: the whole function set, and a
// key the map lacks is an error. `runner` must outlive it.
gotmpl::Template createTemplate(process::Runner& runner);
// Renders text against jsonMap with tmpl; fails with the engine's error.
plinthor::Result<std::string> resolveTmpl(const std::string& text, const value::Value& jsonMap,
                                          gotmpl::Template& tmpl);

// The names of a saved image: Dest rendered against srcRegMap gives the
// image's name:tag (last "/" component) and, unless skipRetag, the tag kept
// in the tar file. Fails with the rendering error, or with "cannot form a
// tag for [SRC] from [RENDERED]" when the rendering has a different number
// of "/" components than Src and no tag can be taken from it.
plinthor::Result<ImageMeta> GetImageMeta(const ImageInfo& image, bool skipRetag, const value::Value& srcRegMap,
                                         gotmpl::Template& tmpl);

}  // namespace transfer
