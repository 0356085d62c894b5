// YAML reading, the public entry points: the quick block reader when the
// text is in its subset, else libyaml's events composed into nodes
// (compose.h) and decoded with YAML 1.1 typing (decode.h), read again for
// as long as the composer rewrites the text. Trees for JSON are checked for
// numbers JSON cannot hold and given float64 numbers.
#include <cmath>
#include <exception>
#include <string>

#include "gofmt/float_text.h"
#include "json/json.h"
#include "yaml/compose.h"
#include "yaml/decode.h"
#include "yaml/paths.h"
#include "yaml/yaml.h"

namespace yaml {

namespace {

using detail::Composer;
using detail::Decoder;
using detail::Failure;
using detail::kMaxDepth;
using detail::Node;
using value::Kind;
using value::Value;

// NaN and infinities have no JSON form; the converted tree must not hold them.
plinthor::Status checkFinite(const Value& v, int depth = 0) {
  if (depth > kMaxDepth) return plinthor::ok();
  if (v.kind() == Kind::Float64 && (std::isnan(v.asFloat()) || std::isinf(v.asFloat()))) {
    return plinthor::fail("json: unsupported value: " + gofmt::goFormatFloat(v.asFloat(), 'g'));
  }
  if (v.isList()) {
    for (const auto& item : v.asList()->items) {
      if (auto st = checkFinite(item, depth + 1); !st) return st;
    }
  } else if (v.isMap()) {
    for (const auto& [k, item] : v.asMap()->items) {
      if (auto st = checkFinite(item, depth + 1); !st) return st;
    }
  }
  return plinthor::ok();
}

// Numbers of the typed tree as float64, as a JSON round trip leaves them.
void toFloatTree(Value& v) {
  switch (v.kind()) {
    case Kind::Int: v = Value::float64(static_cast<double>(v.asInt())); return;
    case Kind::Uint64: v = Value::float64(static_cast<double>(v.asUint())); return;
    case Kind::List:
      for (auto& item : v.asList()->items) toFloatTree(item);
      return;
    case Kind::Map:
      for (auto& [k, item] : v.asMap()->items) toFloatTree(item);
      return;
    default: return;
  }
}

plinthor::Result<Value> libyamlDecode(std::string_view text, bool withKeyErrors, bool* badUtf8) {
  try {
    Composer composer(text);
    composer.checkDirectives();
    for (;;) {
      try {
        Decoder d;
        Value v;
        if (composer.plainTree()) {
          v = composer.stream(d);
        } else {
          Node* root = composer.compose();
          if (root != nullptr) v = d.decode(root, 0);
        }
        if (!composer.guessesHold()) throw Composer::Retry{};
        if (withKeyErrors && !d.keyError.empty()) return plinthor::fail(d.keyError);
        if (badUtf8 != nullptr) *badUtf8 = d.sawBadUtf8;
        return v;
      } catch (const Composer::Retry&) {
        composer.restart();
      } catch (const Failure&) {
        if (composer.guessesHold()) throw;
        composer.restart();
      }
    }
  } catch (const Failure& f) {
    return plinthor::fail(f.message);
  } catch (const std::exception& e) {
    return plinthor::fail(std::string("yaml: ") + e.what());
  }
}

plinthor::Result<Value> decodeTyped(std::string_view text, bool withKeyErrors, bool* badUtf8 = nullptr) {
  if (auto quick = detail::quickBlockRead(text)) {
    if (badUtf8 != nullptr) *badUtf8 = false;
    return std::move(*quick);
  }
  return libyamlDecode(text, withKeyErrors, badUtf8);
}

}  // namespace

namespace detail {

plinthor::Result<value::Value> libyamlDecodeTyped(std::string_view text, bool strictKeys) {
  return libyamlDecode(text, strictKeys, nullptr);
}

}  // namespace detail

plinthor::Result<value::Value> yamlDecodeTyped(std::string_view text, bool strictKeys) {
  return decodeTyped(text, strictKeys);
}

plinthor::Result<std::string> yamlToJson(std::string_view text) {
  auto typed = decodeTyped(text, true);
  if (!typed) return plinthor::fail(typed.error());
  return json::marshalJson(*typed);
}

plinthor::Result<value::Value> yamlToTree(std::string_view text) {
  bool badUtf8 = false;
  auto typed = decodeTyped(text, true, &badUtf8);
  if (!typed) return plinthor::fail(typed.error());
  if (auto st = checkFinite(*typed); !st) return plinthor::fail(st.error());
  toFloatTree(*typed);
  // JSON text holds no bad UTF-8: those bytes come back as U+FFFD.
  if (badUtf8) json::coerceTreeUtf8(*typed);
  return typed;
}

}  // namespace yaml
