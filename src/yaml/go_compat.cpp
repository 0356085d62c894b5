// Text rewrites that bring libyaml's tokens in line with Go's scanner.
#include "yaml/go_compat.h"

#include <yaml.h>

#include <array>
#include <cctype>

#include "core/utf8.h"

namespace yaml::detail {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The characters Go's scanner reads as part of a tag.
bool isGoTagChar(char c) {
  return isAsciiAlnum(c) || std::string_view("-_;/?:@&=+$,.!~*'()[]%").find(c) != std::string_view::npos;
}

bool endsWord(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

// A character a plain scalar may hold right before a ':'.
bool plainWordChar(char c) {
  return isAsciiAlnum(c) || static_cast<unsigned char>(c) >= 0x80 ||
         std::string_view("-_./~+=@$%^()<>;|\\").find(c) != std::string_view::npos;
}

bool isFlowStop(char c) {
  return c == ',' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}';
}

// Byte offset of libyaml's character index (counted after a leading mark).
std::size_t byteOfIndex(std::string_view text, std::size_t index) {
  std::size_t b = text.starts_with(kBom) ? kBom.size() : 0;
  for (; index > 0 && b < text.size(); --index) {
    ++b;
    while (b < text.size() && (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80) ++b;
  }
  return b;
}

}  // namespace

std::string freshStandIn(std::string_view text, std::string_view taken) {
  for (char32_t c = 0xE000; c <= 0xF8FF; ++c) {
    std::string seq;
    plinthor::appendRune(seq, c);
    if (text.find(seq) == std::string_view::npos && taken.find(seq) == std::string_view::npos) return seq;
  }
  return {};
}

std::optional<std::string> escapeTagPunctuation(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '!' || (at + 1 < text.size() && text[at + 1] == '<')) return std::nullopt;
  std::size_t end = at + 1;
  while (end < text.size() && isGoTagChar(text[end])) ++end;
  if (text.substr(at, end - at).find_first_of(",[]") == std::string_view::npos) return std::nullopt;
  std::string out(text.substr(0, at));
  for (std::size_t i = at; i < end; ++i) {
    const char c = text[i];
    out += c == ',' ? "%2C" : c == '[' ? "%5B" : c == ']' ? "%5D" : std::string(1, c);
  }
  out += text.substr(end);
  return out;
}

std::optional<char> spareEscapeLetter(std::string_view text, std::string& decoded) {
  struct Candidate {
    char letter;
    std::string_view value;  // UTF-8
    std::string_view hex;    // the code point as eight hex digits
  };
  static constexpr std::array<Candidate, 7> kCandidates{{{'a', "\x07", "00000007"},
                                                         {'e', "\x1B", "0000001b"},
                                                         {'v', "\x0B", "0000000b"},
                                                         {'f', "\x0C", "0000000c"},
                                                         {'b', "\x08", "00000008"},
                                                         {'0', std::string_view("\0", 1), "00000000"},
                                                         {'_', "\xC2\xA0", "000000a0"}}};
  // Whether text[i..] spells the last n digits of hex, in either case.
  auto spells = [&](std::size_t i, std::string_view hex, std::size_t n) {
    if (i + n > text.size()) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (std::tolower(static_cast<unsigned char>(text[i + k])) != hex[hex.size() - n + k]) return false;
    }
    return true;
  };
  for (const auto& c : kCandidates) {
    // A character that may stand in the text as it is is no stand-in.
    bool used = c.value.size() > 1 && text.find(c.value) != std::string_view::npos;
    for (auto i = text.find('\\'); i != std::string_view::npos && !used; i = text.find('\\', i + 1)) {
      if (i + 1 >= text.size()) break;
      const char n = text[i + 1];
      used = n == c.letter || (n == 'x' && spells(i + 2, c.hex, 2)) || (n == 'u' && spells(i + 2, c.hex, 4)) ||
             (n == 'U' && spells(i + 2, c.hex, 8));
    }
    if (!used) {
      decoded = c.value;
      return c.letter;
    }
  }
  return std::nullopt;
}

void replaceQuoteEscapes(std::string& text, std::size_t at, char letter) {
  for (std::size_t i = at; i + 1 < text.size();) {
    if (text[i] == '"') return;
    if (text[i] == '\\') {
      if (text[i + 1] == '\'') text[i + 1] = letter;
      i += 2;
      continue;
    }
    ++i;
  }
}

void hideFlowColons(std::string& text, std::size_t at, std::string_view standIn) {
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t wordStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (endsWord(c)) wordStart = i + 1;
    const bool hide = i == at || (i > at && c == ':' && i + 1 < text.size() && isFlowStop(text[i + 1]) &&
                                  i > wordStart && plainWordChar(text[i - 1]) &&
                                  std::string_view("&*!\"'").find(text[wordStart]) == std::string_view::npos);
    if (hide) {
      out += standIn;
    } else {
      out += c;
    }
  }
  text = std::move(out);
}

std::optional<std::string> versionDirectiveError(std::string_view text) {
  // Only a text whose first line with content is a directive has any.
  std::size_t i = text.starts_with(kBom) ? kBom.size() : 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '#') {
      i = text.find_first_of("\r\n", i);
      if (i == std::string_view::npos) return std::nullopt;
    } else {
      break;
    }
  }
  if (i >= text.size() || text[i] != '%') return std::nullopt;

  yaml_parser_t p;
  yaml_parser_initialize(&p);
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::optional<std::string> error;
  bool seen = false;
  // Go names the line of a scanner problem from one, of a parser problem
  // from zero, and none on the first line.
  auto at = [](std::size_t line, bool scanner) {
    return line == 0 ? std::string() : "line " + std::to_string(scanner ? line + 1 : line) + ": ";
  };
  for (bool more = true; more && !error;) {
    yaml_token_t tok;
    if (!yaml_parser_scan(&p, &tok)) break;
    const auto line = tok.start_mark.line;
    switch (tok.type) {
      case YAML_STREAM_START_TOKEN:
      case YAML_TAG_DIRECTIVE_TOKEN: break;
      case YAML_VERSION_DIRECTIVE_TOKEN: {
        // "%YAML", blanks, then the two numbers as written.
        std::size_t b = byteOfIndex(text, tok.start_mark.index) + 5;
        while (b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
        std::size_t major = 0, minor = 0;
        while (b < text.size() && std::isdigit(static_cast<unsigned char>(text[b])) != 0) ++b, ++major;
        if (b < text.size() && text[b] == '.') ++b;
        while (b < text.size() && std::isdigit(static_cast<unsigned char>(text[b])) != 0) ++b, ++minor;
        if (major > 2 || minor > 2) {
          error = at(line, true) + "found extremely long version number";
        } else if (seen) {
          error = at(line, false) + "found duplicate %YAML directive";
        } else if (tok.data.version_directive.major != 1 || tok.data.version_directive.minor != 1) {
          error = at(line, false) + "found incompatible YAML document";
        }
        seen = true;
        break;
      }
      default: more = false;
    }
    yaml_token_delete(&tok);
  }
  yaml_parser_delete(&p);
  return error;
}

}  // namespace yaml::detail
