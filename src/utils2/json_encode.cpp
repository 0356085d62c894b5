/*
 * Writes a value tree as JSON text in the style of Go's encoding/json, compact or indented. Both
 * marshal functions run an Encoder that recurses through the tree, appends to one buffer and stops
 * at the first error, so a caller gets either the whole text or an error. Strings and map keys
 * share one escaping routine.
 */
#include <cmath>
#include <string>
#include <unordered_set>

#include "gofmt/quote.h"
#include "utils2/json.h"
#include "utils2/numfmt.h"

namespace utils2 {

namespace {

using value::Kind;
using value::Value;

// Deeper than any decoded document may be; only a list or map that holds
// itself gets here.
constexpr int kMaxDepth = 10000;

class Encoder {
 public:
  Encoder(std::string_view prefix, std::string_view indent, bool pretty)
      : prefix_(prefix), indent_(indent), pretty_(pretty) {}

  plinthor::Status encode(const Value& v, int depth) {
    if (depth > kMaxDepth) {
      return plinthor::fail("json: unsupported value: encountered a cycle via " + v.typeName());
    }
    switch (v.kind()) {
      case Kind::Invalid:
      case Kind::Nil: out += "null"; break;
      case Kind::Bool: out += v.asBool() ? "true" : "false"; break;
      case Kind::String: appendJsonString(out, v.asString()); break;
      case Kind::Float32:
      case Kind::Float64: return encodeFloat(v.asFloat(), v.kind() == Kind::Float32 ? 32 : 64);
      case Kind::List:
      case Kind::Map: {
        // A container already on the path holds itself: stop at once rather
        // than recurse until the depth bound (and the stack) runs out.
        const void* id = v.isList() ? static_cast<const void*>(v.asList().get()) : v.asMap().get();
        if (!onPath_.insert(id).second) {
          return plinthor::fail("json: unsupported value: encountered a cycle via " + v.typeName());
        }
        auto st = v.isList() ? encodeList(*v.asList(), depth) : encodeMap(*v.asMap(), depth);
        // The set holds just the containers still open above this point. Taking this one off lets
        // two siblings share a list, which is then written twice instead of being reported as a
        // cycle.
        onPath_.erase(id);
        return st;
      }
      case Kind::Object: return plinthor::fail("json: unsupported type: " + v.typeName());
      default:
        // Signed and unsigned integers sit in different variant alternatives, and reading the
        // wrong one throws, so the sign test has to come first.
        out += v.isSignedInt() ? std::to_string(v.asInt()) : std::to_string(v.asUint());
        break;
    }
    return plinthor::ok();
  }

  std::string out;
  std::unordered_set<const void*> onPath_;

 private:
  plinthor::Status encodeFloat(double f, int bits) {
    // JSON has no spelling for NaN or the infinities, so they are errors rather than text.
    if (std::isnan(f) || std::isinf(f)) {
      return plinthor::fail("json: unsupported value: " + goFormatFloat(f, 'g', bits));
    }
    if (bits == 64) {
      out += goJsonFloat(f);
      return plinthor::ok();
    }
    // The bounds are compared in float precision. Widened to double, 1e-6f is slightly below 1e-6,
    // and a double comparison would wrongly give it exponent form.
    const float a = std::fabs(static_cast<float>(f));
    if (a != 0 && (a < 1e-6f || a >= 1e21f)) {
      std::string s = goFormatFloat(f, 'e', 32);
      const auto n = s.size();
      // Negative exponents lose their padding zero: 1e-07 becomes 1e-7, while 1e-10 stays as it
      // is.
      if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
      out += s;
    } else {
      out += goFormatFloat(f, 'f', 32);
    }
    return plinthor::ok();
  }

  // Nothing calls this before the root value, so the first line of indented output carries no
  // prefix.
  void newline(int depth) {
    if (!pretty_) return;
    out += '\n';
    out += prefix_;
    for (int i = 0; i < depth; ++i) out += indent_;
  }

  plinthor::Status encodeList(const value::List& l, int depth) {
    // Returning early keeps an empty list on one line in the indented form too.
    if (l.items.empty()) {
      out += "[]";
      return plinthor::ok();
    }
    out += '[';
    bool first = true;
    for (const auto& item : l.items) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      if (auto st = encode(item, depth + 1); !st) return st;
    }
    newline(depth);
    out += ']';
    return plinthor::ok();
  }

  plinthor::Status encodeMap(const value::Map& m, int depth) {
    if (m.items.empty()) {
      out += "{}";
      return plinthor::ok();
    }
    out += '{';
    bool first = true;
    // The map iterates in byte order of its keys, so equal maps give the same text.
    for (const auto& [key, item] : m.items) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      appendJsonString(out, key);
      out += pretty_ ? ": " : ":";
      if (auto st = encode(item, depth + 1); !st) return st;
    }
    newline(depth);
    out += '}';
    return plinthor::ok();
  }

  std::string_view prefix_;
  std::string_view indent_;
  bool pretty_;
};

}  // namespace

// Appends s in quotes. Valid UTF-8 is copied through apart from two separators, and bytes that do
// not decode are replaced, so the output stays valid UTF-8.
void appendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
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
    const char32_t r = gofmt::decodeRune(s, i, width);
    // Width 1 marks a byte that does not decode. A real U+FFFD in the input takes three bytes and
    // is copied below.
    if (r == 0xFFFD && width == 1) {
      out += "\\ufffd";
    } else if (r == 0x2028 || r == 0x2029) {
      // JavaScript long treated these two separators as line ends inside string literals, so Go
      // escapes them.
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(s.substr(i, width));
    }
    i += width;
  }
  out += '"';
}

plinthor::Result<std::string> marshalJson(const value::Value& v) {
  Encoder e("", "", false);
  if (auto st = e.encode(v, 0); !st) return plinthor::fail(st.error());
  return std::move(e.out);
}

plinthor::Result<std::string> marshalJsonIndent(const value::Value& v, std::string_view prefix,
                                                std::string_view indent) {
  // The encoder keeps views of prefix and indent, so their storage must last until this call
  // returns.
  Encoder e(prefix, indent, true);
  if (auto st = e.encode(v, 0); !st) return plinthor::fail(st.error());
  return std::move(e.out);
}

}  // namespace utils2
