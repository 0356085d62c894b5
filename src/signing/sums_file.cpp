#include "signing/sums_file.h"

#include <set>

#include "core/base64.h"
#include "core/sha256.h"

namespace signing {

namespace {

// Splits at "\n"; a text that ends with one gives no empty last line, and
// `unterminated` says whether the last line lacked its break.
std::vector<std::string_view> splitLines(std::string_view text, bool& unterminated) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      unterminated = true;
      return lines;
    }
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  unterminated = false;
  return lines;
}

std::string lineError(std::size_t n, const std::string& cause) { return "line " + std::to_string(n) + ": " + cause; }

}  // namespace

bool isSumsFile(std::string_view name) { return name == kSumsName || name == kSignatureName; }

std::string formatSums(const std::vector<SumsEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += plinthor::sha256sumLine(e.sha256, e.name);
  return out;
}

plinthor::Result<std::vector<SumsEntry>> parseSums(std::string_view text) {
  if (text.empty()) return plinthor::fail("it is empty");
  bool unterminated = false;
  const auto lines = splitLines(text, unterminated);
  std::vector<SumsEntry> entries;
  std::set<std::string, std::less<>> seen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t n = i + 1;
    if (unterminated && n == lines.size()) return plinthor::fail(lineError(n, "no line break at its end"));
    auto parsed = plinthor::parseSha256sumLine(line);
    if (parsed.fault == plinthor::Sha256sumLine::Fault::Digits) {
      return plinthor::fail(lineError(n, "the checksum is not 64 hexadecimal digits"));
    }
    if (parsed.fault != plinthor::Sha256sumLine::Fault::None) {
      return plinthor::fail(lineError(n, "not \"<sha256>  <name>\""));
    }
    const std::string_view name = parsed.name;
    if (name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos || name.find('\r') != std::string_view::npos) {
      return plinthor::fail(lineError(n, "[" + std::string(name) + "] is not a plain file name"));
    }
    if (!seen.insert(std::string(name)).second) {
      return plinthor::fail(lineError(n, "[" + std::string(name) + "] is listed twice"));
    }
    entries.push_back({std::string(name), std::move(parsed.sha256)});
  }
  return entries;
}

std::string encodeSignature(std::string_view signature) { return plinthor::base64Encode(signature) + "\n"; }

plinthor::Result<std::string> decodeSignature(std::string_view text) {
  if (text.empty()) return plinthor::fail("it is empty");
  bool unterminated = false;
  const auto lines = splitLines(text, unterminated);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // written on Windows
    if (line.empty()) return plinthor::fail("line " + std::to_string(i + 1) + " is empty");
    joined += line;
  }
  auto bytes = plinthor::base64Decode(joined);
  if (!bytes) return plinthor::fail("it is not base64", bytes.error());
  if (bytes->empty()) return plinthor::fail("it is empty");
  return bytes;
}

}  // namespace signing
