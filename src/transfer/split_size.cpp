/*
 * Reads a part size, trying the word fat32 in any letter case before the general byte-size parser.
 */
#include "transfer/split_size.h"

#include "core/byte_size.h"
#include "core/strings.h"

namespace transfer {

plinthor::Result<std::uint64_t> parseSplitSize(const std::string& text) {
  if (plinthor::asciiLower(text) == "fat32") return kFat32MaxFile;
  auto size = plinthor::parseByteSize(text);
  if (!size) {
    std::string why = size.error().message();
    // Only a message listing the accepted forms gains fat32.
    if (plinthor::startsWith(why, "want ")) why += ", or fat32";
    return plinthor::fail("invalid --split-size \"" + text + "\": " + why);
  }
  return *size;
}

}  // namespace transfer
