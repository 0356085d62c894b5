#include "archive/part_names.h"

#include <cstdio>

namespace archive {

namespace {

bool isHexDigest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace

std::string tooManyPartsText(std::uint64_t partSize) {
  return "the stream needs more than " + std::to_string(kMaxParts) + " parts of " + std::to_string(partSize) +
         " bytes";
}

std::string partName(const std::string& whole, unsigned number) {
  char digits[16];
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
  if (n == 0) return std::nullopt;
  return n;
}

std::string sumsName(const std::string& whole) { return whole + ".sha256"; }

std::string formatSums(const std::vector<SumLine>& lines) {
  std::string out;
  for (const auto& l : lines) out += l.sha256 + "  " + l.name + "\n";
  return out;
}

plinthor::Result<std::vector<SumLine>> parseSums(std::string_view text) {
  std::vector<SumLine> lines;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() < 67 || !isHexDigest(line.substr(0, 64)) || line[64] != ' ' ||
        (line[65] != ' ' && line[65] != '*')) {
      return plinthor::fail("line " + std::to_string(number) + ": want <64 hex digits>  <name>");
    }
    std::string sum(line.substr(0, 64));
    for (char& c : sum) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    lines.push_back({std::move(sum), std::string(line.substr(66))});
  }
  return lines;
}

}  // namespace archive
