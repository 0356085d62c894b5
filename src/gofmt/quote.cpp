/*
 * Writes strings and runes as quoted literals, and tells whether a string can stand between
 * backquotes. Strings go through quoteWith, which copies plain ASCII runs whole and hands other
 * runes to appendEscapedRune; single runes reach the same function through quoteRuneWith. isPrint
 * decides which runes appear as themselves.
 */
#include "gofmt/quote.h"

#include "core/strings.h"
#include "core/utf8.h"


#include <cstdint>
#include <iterator>

namespace gofmt {

using plinthor::appendRune;
using plinthor::decodeRune;


namespace {

struct RuneRange {
  char32_t lo, hi;
};
// isPrint searches this by halving, so the ranges must be in ascending order and must not overlap;
// both ends are inclusive.
constexpr RuneRange kPrintable[] = {
#include "gofmt/printable.inc"
};

constexpr const char* kHex = "0123456789abcdef";

void appendHexEscape(std::string& out, char kind, std::uint32_t v, int digits) {
  out += '\\';
  out += kind;
  for (int sh = (digits - 1) * 4; sh >= 0; sh -= 4) out += kHex[(v >> sh) & 0xF];
}

// One rune inside a quoted literal delimited by `q`.
void appendEscapedRune(std::string& out, char32_t r, char q, bool asciiOnly) {
  // Must come before the printable test, because the delimiter and the backslash are printable
  // themselves. The other kind of quote is left bare.
  if (r == static_cast<char32_t>(q) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (asciiOnly ? (r < 0x80 && isPrint(r)) : isPrint(r)) {
    appendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
  }
  if (r < ' ' || r == 0x7F) {
    appendHexEscape(out, 'x', r, 2);
    return;
  }
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  if (r < 0x10000) {
    appendHexEscape(out, 'u', r, 4);
  } else {
    appendHexEscape(out, 'U', r, 8);
  }
}

std::string quoteWith(std::string_view s, char q, bool asciiOnly) {
  std::string out;
  out.reserve(s.size() + 2);
  out += q;
  for (std::size_t i = 0; i < s.size();) {
    // Printable ASCII other than the quote and backslash stands for itself.
    auto plain = [q](unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\\' && c != static_cast<unsigned char>(q); };
    // An unchanged index means no plain run starts here, and the byte needs the slower handling
    // below.
    if (const std::size_t end = plinthor::appendPlainRun(out, s, i, plain); end != i) {
      i = end;
      continue;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      appendEscapedRune(out, b, q, asciiOnly);
      ++i;
      continue;
    }
    std::size_t width;
    const char32_t r = decodeRune(s, i, width);
    // The raw byte is written, not the decoded rune, so the original byte value survives in the
    // text.
    if (width == 1) {  // a byte that starts no valid sequence
      appendHexEscape(out, 'x', b, 2);
    } else {
      appendEscapedRune(out, r, q, asciiOnly);
    }
    i += width;
  }
  out += q;
  return out;
}

std::string quoteRuneWith(char32_t r, bool asciiOnly) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  std::string out = "'";
  appendEscapedRune(out, r, '\'', asciiOnly);
  out += '\'';
  return out;
}

}  // namespace

// Answers ASCII without the table, then finds the first range whose upper end is not below r; r is
// printable if that range also starts at or before it.
bool isPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  std::size_t lo = 0, hi = std::size(kPrintable);
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (kPrintable[mid].hi < r) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // lo equals the table size when r lies beyond the last range, so the bound is tested before the
  // read.
  return lo < std::size(kPrintable) && kPrintable[lo].lo <= r;
}

std::string quote(std::string_view s) { return quoteWith(s, '"', false); }
std::string quoteToASCII(std::string_view s) { return quoteWith(s, '"', true); }
std::string quoteRune(char32_t r) { return quoteRuneWith(r, false); }
std::string quoteRuneToASCII(char32_t r) { return quoteRuneWith(r, true); }

bool canBackquote(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width;
    const char32_t r = decodeRune(s, i, width);
    i += width;
    if (width > 1) {
      if (r == 0xFEFF) return false;
      continue;
    }
    // A genuine U+FFFD takes three bytes and was accepted above, so at width 1 this value marks a
    // bad byte.
    if (r == 0xFFFD) return false;  // invalid byte
    if ((r < ' ' && r != '\t') || r == '`' || r == 0x7F) return false;
  }
  return true;
}

}  // namespace gofmt
