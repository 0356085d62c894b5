// Go's %#v text of decoded values, for the reader's error messages.
#include "yaml/go_syntax.h"

#include "gofmt/float_text.h"
#include "gofmt/quote.h"

namespace yaml::detail {

using value::Kind;
using value::Value;

// Builds Go source text for a value by recursion: lists and maps write their elements through
// goSyntax again and join them with ", ", while the other kinds end the descent. An empty list or
// map gives a bare pair of braces after its type.
std::string goSyntax(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: return "interface {}(nil)";
    case Kind::Bool: return v.asBool() ? "true" : "false";
    case Kind::String: return gofmt::quote(v.asString());
    case Kind::Float64: return gofmt::goFormatFloat(v.asFloat(), 'g');
    case Kind::Uint64: {
      static constexpr char kHex[] = "0123456789abcdef";
      std::string digits;
      // Takes the lowest four bits first and puts each digit in front: 26 gives 'a', then '1', so
      // 0x1a. Zero yields no digits, hence the "0" below.
      for (auto u = v.asUint(); u != 0; u >>= 4) digits.insert(digits.begin(), kHex[u & 0xF]);
      return "0x" + (digits.empty() ? "0" : digits);
    }
    case Kind::List: {
      std::string out = "[]interface {}{";
      bool first = true;
      for (const auto& item : v.asList()->items) {
        if (!first) out += ", ";
        first = false;
        out += goSyntax(item);
      }
      return out + "}";
    }
    case Kind::Map: {
      std::string out = "map[interface {}]interface {}{";
      bool first = true;
      for (const auto& [k, item] : v.asMap()->items) {
        if (!first) out += ", ";
        first = false;
        out += gofmt::quote(k) + ":" + goSyntax(item);
      }
      return out + "}";
    }
    default: return v.isSignedInt() ? std::to_string(v.asInt()) : std::to_string(v.asUint());
  }
}

}  // namespace yaml::detail
