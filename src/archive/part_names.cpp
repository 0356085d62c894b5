/*
 * Builds and recognises the file names of a split bundle, and converts its checksum listing to and
 * from text. partName() and partNumber() are inverses for numbers 1 to 999, and formatSums() and
 * parseSums() leave the format of a single line to the helpers in core.
 */
#include "archive/part_names.h"

#include <cstdio>

#include "core/sha256.h"

namespace archive {

std::string tooManyPartsText(std::uint64_t partSize) {
  return "the stream needs more than " + std::to_string(kMaxParts) + " parts of " + std::to_string(partSize) +
         " bytes";
}

std::string partName(const std::string& whole, unsigned number) {
  char digits[16];
  // The width is a minimum: 7 gives ".007", but 1000 would give ".1000", which partNumber()
  // rejects by its length.
  std::snprintf(digits, sizeof digits, ".%03u", number);
  return whole + digits;
}

std::optional<unsigned> partNumber(std::string_view whole, std::string_view name) {
  if (name.size() != whole.size() + 4 || name.substr(0, whole.size()) != whole || name[whole.size()] != '.') {
    return std::nullopt;
  }
  unsigned n = 0;
  for (char c : name.substr(whole.size() + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  // Parts count from 1, so "images.tgz.000" is no part, while "images.tgz.012" gives 12.
  if (n == 0) return std::nullopt;
  return n;
}

std::string sumsName(const std::string& whole) { return whole + ".sha256"; }

std::string formatSums(const std::vector<SumLine>& lines) {
  std::string out;
  for (const auto& l : lines) out += plinthor::sha256sumLine(l.sha256, l.name);
  return out;
}

plinthor::Result<std::vector<SumLine>> parseSums(std::string_view text) {
  std::vector<SumLine> lines;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Counted before blank lines are skipped, so the number in the error matches the line in the
    // file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    auto parsed = plinthor::parseSha256sumLine(line);
    if (parsed.fault != plinthor::Sha256sumLine::Fault::None) {
      return plinthor::fail("line " + std::to_string(number) + ": want <64 hex digits>  <name>");
    }
    lines.push_back({std::move(parsed.sha256), std::string(parsed.name)});
  }
  return lines;
}

}  // namespace archive
