// The bundle's index ("index.yaml"): a map from each image tar's file name to
// its record, of which only the SHA-256 ("sha256Sum") matters when a bundle
// or a directory of tars is checked. Also the texts of what a check finds,
// shared by every command that checks against the index.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/error.h"

namespace archive {

inline constexpr std::string_view kIndexName = "index.yaml";

struct BundleIndex {
  // File name to lower-case hexadecimal SHA-256; empty when none was recorded.
  std::map<std::string, std::string> sums;
};

// Decodes index.yaml's text. An empty document is an empty index. Fails with
// the YAML reader's error, "the index is not a map of file names", or
// "the index entry [NAME] is not a map" / "... has a sha256Sum that is not
// a text".
plinthor::Result<BundleIndex> parseBundleIndex(std::string_view yaml);

// Reads and decodes the index file at `path`; errors read
// "error while reading the index PATH: <cause>".
plinthor::Result<BundleIndex> readBundleIndex(const std::string& path);

// What a check of one file against the index can find. The last two are
// warnings; their texts carry no "warning" prefix.
std::string checksumMismatchText(std::string_view file, std::string_view want, std::string_view got);
std::string missingFileText(std::string_view file, std::string_view where);
std::string noChecksumText(std::string_view file);
std::string notInIndexText(std::string_view file);

}  // namespace archive
