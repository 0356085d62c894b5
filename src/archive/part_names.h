// How a bundle split for the media is named on disk: "images.tgz.001",
// "images.tgz.002", ... (three digits, so `cat images.tgz.0*` takes them in
// order), and beside them "images.tgz.sha256" in `sha256sum` format, one line
// per part, then one for the whole stream under its unsplit name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace archive {

// The most parts a bundle is split into.
inline constexpr unsigned kMaxParts = 999;

// "the stream needs more than 999 parts of N bytes".
std::string tooManyPartsText(std::uint64_t partSize);

// "<whole>.NNN" for part `number` (1..kMaxParts).
std::string partName(const std::string& whole, unsigned number);
// The part number when `name` is `whole` followed by "." and three digits
// other than "000".
std::optional<unsigned> partNumber(std::string_view whole, std::string_view name);
// "<whole>.sha256".
std::string sumsName(const std::string& whole);

// One line of a `sha256sum` listing.
struct SumLine {
  std::string sha256;  // 64 lower-case hex digits
  std::string name;
};
// "<sha256>  <name>\n" per line.
std::string formatSums(const std::vector<SumLine>& lines);
// The lines of a `sha256sum` listing (text mode "  " or binary mode " *").
// Fails with "line N: want <64 hex digits>  <name>" for anything else;
// empty lines are skipped.
plinthor::Result<std::vector<SumLine>> parseSums(std::string_view text);

}  // namespace archive
