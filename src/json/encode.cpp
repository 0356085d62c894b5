/*
 * Turns a value tree into JSON text, compact or indented. Both entry points build an Encoder for
 * one call, start it at depth 0 and take its output buffer only when encoding succeeds. The
 * encoder recurses: encode handles scalars itself and passes containers to encodeList or
 * encodeMap, which call it back for each item one level deeper. The first failure is handed up
 * unchanged and ends the walk, so partial text never reaches the caller.
 */
#include <cmath>
#include <string>
#include <unordered_set>

#include "core/json_text.h"
#include "core/utf8.h"
#include "gofmt/quote.h"
#include "json/json.h"
#include "gofmt/float_text.h"

namespace json {

namespace {

using value::Kind;
using value::Value;

// Deeper than any decoded document may be; only a list or map that holds
// itself gets here.
constexpr int kMaxDepth = 10000;
// From this depth on containers are recorded. A list that holds itself is walked down to here, and
// the next trip round the loop meets a recorded address.
constexpr int kCycleCheckDepth = 1000;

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
      case Kind::String: plinthor::appendJsonString(out, v.asString()); break;
      case Kind::Float32:
      case Kind::Float64: return encodeFloat(v.asFloat(), v.kind() == Kind::Float32 ? 32 : 64);
      case Kind::List:
      case Kind::Map: {
        // A container already on the path holds itself: stop at once rather
        // than recurse until the depth bound (and the stack) runs out.
        // Like encoding/json, look for cycles only below a depth no sane
        // document reaches, so ordinary trees pay nothing for it.
        if (depth < kCycleCheckDepth) {
          return v.isList() ? encodeList(*v.asList(), depth) : encodeMap(*v.asMap(), depth);
        }
        // The address of the shared container is its identity; equal contents in two containers
        // are no cycle.
        const void* id = v.isList() ? static_cast<const void*>(v.asList().get()) : v.asMap().get();
        if (!onPath_.insert(id).second) {
          return plinthor::fail("json: unsupported value: encountered a cycle via " + v.typeName());
        }
        auto st = v.isList() ? encodeList(*v.asList(), depth) : encodeMap(*v.asMap(), depth);
        // Taken off again on the way up, so a container that appears twice side by side is not
        // mistaken for one inside itself.
        onPath_.erase(id);
        return st;
      }
      case Kind::Object: return plinthor::fail("json: unsupported type: " + v.typeName());
      default:
        out += v.isSignedInt() ? std::to_string(v.asInt()) : std::to_string(v.asUint());
        break;
    }
    return plinthor::ok();
  }

  std::string out;
  std::unordered_set<const void*> onPath_;

 private:
  // JSON has no spelling for NaN or infinity, so they fail before anything is written.
  plinthor::Status encodeFloat(double f, int bits) {
    if (std::isnan(f) || std::isinf(f)) {
      return plinthor::fail("json: unsupported value: " + gofmt::goFormatFloat(f, 'g', bits));
    }
    if (bits == 64) {
      out += gofmt::goJsonFloat(f);
      return plinthor::ok();
    }
    // The limits are compared in float precision, so that a value is judged as the float32 it
    // stands for. Zero is kept out of the exponent form.
    const float a = std::fabs(static_cast<float>(f));
    if (a != 0 && (a < 1e-6f || a >= 1e21f)) {
      std::string s = gofmt::goFormatFloat(f, 'e', 32);
      const auto n = s.size();
      // Drops the padding zero of a one-digit negative exponent: 1e-07 becomes 1e-7, while 1e-10
      // stays.
      if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
      out += s;
    } else {
      out += gofmt::goFormatFloat(f, 'f', 32);
    }
    return plinthor::ok();
  }

  // Does nothing in compact mode. Otherwise items pass their own depth and closing brackets that
  // of their container, so with a two-space indent an item at depth 2 follows the prefix and four
  // spaces.
  void newline(int depth) {
    if (!pretty_) return;
    out += '\n';
    out += prefix_;
    for (int i = 0; i < depth; ++i) out += indent_;
  }

  plinthor::Status encodeList(const value::List& l, int depth) {
    // Returning before any newline keeps an empty list as [] in indented output too.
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
    for (const auto& [key, item] : m.items) {
      if (!first) out += ',';
      first = false;
      newline(depth + 1);
      plinthor::appendJsonString(out, key);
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


plinthor::Result<std::string> marshalJson(const value::Value& v) {
  Encoder e("", "", false);
  if (auto st = e.encode(v, 0); !st) return plinthor::fail(st.error());
  return std::move(e.out);
}

plinthor::Result<std::string> marshalJsonIndent(const value::Value& v, std::string_view prefix,
                                                std::string_view indent) {
  Encoder e(prefix, indent, true);
  if (auto st = e.encode(v, 0); !st) return plinthor::fail(st.error());
  return std::move(e.out);
}

}  // namespace json
