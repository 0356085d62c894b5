/*
 * Each function takes its text or list and returns a fresh result, working on bytes without
 * consulting the locale. goList is built on join, and trimSpace uses isSpaceByte for the ASCII
 * part.
 */
#include "core/strings.h"

namespace plinthor {

namespace {
bool isSpaceByte(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

std::string trimSpace(std::string_view s) {
  // Also strip U+0085 and U+00A0 (UTF-8 C2 85, C2 A0), which Go counts as space.
  auto leadingSpace = [&](std::string_view v) -> std::size_t {
    if (v.empty()) return 0;
    if (isSpaceByte(static_cast<unsigned char>(v[0]))) return 1;
    if (v.size() >= 2 && static_cast<unsigned char>(v[0]) == 0xC2 &&
        (static_cast<unsigned char>(v[1]) == 0x85 || static_cast<unsigned char>(v[1]) == 0xA0))
      return 2;
    return 0;
  };
  // Needs the C2 byte too: "à" is C3 A0, and dropping its A0 alone would break the character.
  auto trailingSpace = [&](std::string_view v) -> std::size_t {
    if (v.empty()) return 0;
    if (isSpaceByte(static_cast<unsigned char>(v.back()))) return 1;
    if (v.size() >= 2 && static_cast<unsigned char>(v[v.size() - 2]) == 0xC2 &&
        (static_cast<unsigned char>(v.back()) == 0x85 || static_cast<unsigned char>(v.back()) == 0xA0))
      return 2;
    return 0;
  };
  for (std::size_t n; (n = leadingSpace(s)) > 0;) s.remove_prefix(n);
  for (std::size_t n; (n = trailingSpace(s)) > 0;) s.remove_suffix(n);
  return std::string(s);
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  // An empty separator gives one piece per byte; in the search below it would match at start
  // forever.
  if (sep.empty()) {
    for (char c : s) out.emplace_back(1, c);
    return out;
  }
  std::size_t start = 0;
  for (;;) {
    const auto pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      // The rest is added even when empty, so "a,b," yields "a", "b" and "".
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
// substr clamps the length, so a prefix longer than s just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a suffix longer than
  // s.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Items are not quoted: {"a b"} and {"a", "b"} both print as [a b].
std::string goList(const std::vector<std::string>& items) { return "[" + join(items, " ") + "]"; }

}  // namespace plinthor
