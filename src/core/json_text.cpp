/*
 * Turns raw bytes into a quoted JSON literal by alternating two steps: copy the longest run that
 * needs no escape, then handle the one character that stopped it. ASCII stoppers are escaped by
 * hand; bytes from 0x80 up go through decodeRune, whose width says how far to advance. The output
 * is appended, so text already in out stays.
 */
#include "core/json_text.h"

#include "core/utf8.h"

namespace plinthor {

void appendJsonString(std::string& out, std::string_view s, JsonEscape style) {
  const bool escapeHtml = style == JsonEscape::Html;
  const bool escapeSeparators = style != JsonEscape::Log;
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of characters that need no escape go in whole.
    std::size_t run = i;
    while (run < s.size()) {
      const auto c = static_cast<unsigned char>(s[run]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || (escapeHtml && (c == '<' || c == '>' || c == '&'))) break;
      ++run;
    }
    if (run != i) {
      out.append(s.data() + i, run - i);
      i = run;
      continue;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != '"' && b != '\\' && (!escapeHtml || (b != '<' && b != '>' && b != '&'))) {
        out += static_cast<char>(b);
      } else if (b == '"' || b == '\\') {
        out += '\\';
        out += static_cast<char>(b);
      } else if (b == '\n') {
        out += "\\n";
      } else if (b == '\r') {
        out += "\\r";
      } else if (b == '\t') {
        out += "\\t";
      } else {
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
      ++i;
      continue;
    }
    std::size_t width = 0;
    const char32_t r = decodeRune(s, i, width);
    // Width tells a bad byte from a real U+FFFD: EF BF BD decodes with width 3 and is copied
    // unchanged, while a stray 0xFF has width 1 and is escaped.
    if (r == 0xFFFD && width == 1) {
      out += "\\ufffd";
    } else if (escapeSeparators && (r == 0x2028 || r == 0x2029)) {
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, width));
    }
    i += width;
  }
  out += '"';
}

}  // namespace plinthor
