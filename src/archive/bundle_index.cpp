/*
 * Turns the index text into a map from file name to checksum and words the messages for checks
 * against it. The file reader loads the text, hands it to the parser and puts the path in front of
 * an error from either step. The parser stops at the first malformed entry, so a caller gets a
 * complete index or an error. A name with an empty checksum is different from an absent name, and
 * separate messages exist for the two cases.
 */
#include "archive/bundle_index.h"

#include "fs/files.h"
#include "value/value.h"
#include "yaml/yaml.h"

namespace archive {

plinthor::Result<BundleIndex> parseBundleIndex(std::string_view yaml) {
  auto tree = yaml::yamlDecodeTyped(yaml);
  if (!tree) return plinthor::fail(tree.error());
  BundleIndex index;
  if (tree->isNil() || tree->isInvalid()) return index;
  if (!tree->isMap()) return plinthor::fail("the index is not a map of file names");
  for (const auto& [name, entry] : tree->asMap()->items) {
    // An entry such as "a.tar:" with no value still names the file. The bare subscript adds it
    // with an empty checksum.
    if (entry.isNil()) {
      index.sums[name];
      continue;
    }
    if (!entry.isMap()) return plinthor::fail("the index entry [" + name + "] is not a map");
    // The subscript creates the entry before the checksum is looked up, so a missing or null
    // sha256Sum leaves the name present with an empty text.
    std::string& sum = index.sums[name];
    const auto& fields = entry.asMap()->items;
    if (auto f = fields.find("sha256Sum"); f != fields.end() && !f->second.isNil()) {
      if (!f->second.isString()) {
        return plinthor::fail("the index entry [" + name + "] has a sha256Sum that is not a text");
      }
      sum = f->second.asString();
    }
  }
  return index;
}

plinthor::Result<BundleIndex> readBundleIndex(const std::string& path) {
  auto text = fs::readWholeFile(path);
  if (!text) return plinthor::fail("error while reading the index " + path, text.error());
  auto index = parseBundleIndex(*text);
  if (!index) return plinthor::fail("error while reading the index " + path, index.error());
  return index;
}

std::string checksumMismatchText(std::string_view file, std::string_view want, std::string_view got) {
  return "checksum mismatch for [" + std::string(file) + "]: " + std::string(kIndexName) + " has " +
         std::string(want) + ", the file has " + std::string(got);
}

std::string missingFileText(std::string_view file, std::string_view where) {
  return "[" + std::string(file) + "] is named in " + std::string(kIndexName) + " but missing from " +
         std::string(where);
}

std::string noChecksumText(std::string_view file) {
  return std::string(kIndexName) + " has no checksum for [" + std::string(file) +
         "]; it is not verified";
}

std::string notInIndexText(std::string_view file) {
  return "[" + std::string(file) + "] is not named in " + std::string(kIndexName) +
         "; it is not verified";
}

}  // namespace archive
