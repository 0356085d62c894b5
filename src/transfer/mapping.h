// The image mapping file: a YAML list of images, each named in its source
// registry and by a template that renders its name in a destination registry.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace transfer {

struct ImageInfo {
  std::string Src;         // source reference, taken literally
  std::string Dest;        // template of the destination reference
  std::string SrcLayers;   // source layer digests joined by "|", empty: unknown
  std::string DestLayers;  // destination layer digests joined by "|"
};

// An entry is unchanged when its source layers are known and equal, as
// text, to its destination layers; every other entry counts as changed.
bool isUnchanged(const ImageInfo& image);

// Decodes the text of a mapping file (keys matched exactly or without
// regard to case, unknown keys ignored, scalars taken as text). Null list
// elements are skipped. An empty text gives an empty list. Fails with the
// decoder's error when the text is not a YAML list of maps.
plinthor::Result<std::vector<ImageInfo>> decodeImageMapping(const std::string& text);

// Reads and decodes the file. Fails with "error while reading thr file
// PATH: <cause>" or "error while parsing the file PATH: <cause>".
plinthor::Result<std::vector<ImageInfo>> readImageMapping(const std::string& mappingFile);

// The list as one line of JSON (fields in declaration order, empty ones left
// out), the form the YAML below is written through.
plinthor::Result<std::string> imageMappingJson(const std::vector<ImageInfo>& images);
// The list as block YAML: entries in order, keys sorted, empty keys left out.
plinthor::Result<std::string> encodeImageMapping(const std::vector<ImageInfo>& images);

}  // namespace transfer
