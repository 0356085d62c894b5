// Typed records decoded from YAML or value trees and encoded back to JSON,
// with the rules Go's encoding/json applies to struct fields: keys match a
// field's JSON name exactly, else regardless of letter case; unknown keys are
// ignored; null leaves a field alone; a mismatched kind is reported
// ("json: cannot unmarshal string into Go struct field T.a.b of type bool")
// after the rest has been decoded. From YAML, a number or boolean given
// where the record holds text is taken as its text.
//
// A record type opts in with a specialisation:
//
//   template <> struct records::Record<ImageInfo> {
//     static constexpr std::string_view name = "image.ImageInfo";
//     static auto fields() {
//       return std::tuple{records::field("src", &ImageInfo::Src, records::omitEmpty), ...};
//     }
//   };
//
// Supported member types: std::string, bool, int, long long (Go's 64-bit
// int), std::int64_t,
// std::uint64_t, double, std::vector<T>, std::map<std::string, T>,
// records::Slice<T>, records::Dict<T>,
// std::optional<T>, value::Value (any) and other records.
//
// Keys match field names (ASCII) exactly, else under Unicode simple case
// folding: besides the other ASCII case, U+212A matches k and U+017F s.
//
// A plain std::vector or std::map is a slice or map the code builds: written
// as null when empty, as Go writes one that was never filled. Members filled
// from input are records::Slice or records::Dict (or a std::optional of a
// vector or map): they keep Go's nil apart from empty, so "[]" or "{}" gives
// an empty list or map, written as such, while null or no key at all leaves
// it nil, written as null.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/error.h"
#include "core/json_text.h"
#include "fs/files.h"
#include "json/json.h"
#include "json/unmarshal_error.h"
#include "records/nilable.h"
#include "gofmt/float_text.h"
#include "value/value.h"

namespace records {

template <class T>
struct Record;  // specialise for each record type


inline constexpr bool omitEmpty = true;

template <class R, class M>
struct Field {
  std::string_view name;
  M R::*member;
  bool omitEmpty;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member, bool omit = false) {
  return Field<R, M>{name, member, omit};
}

namespace record_detail {

template <class T>
concept IsRecord = requires { Record<T>::name; Record<T>::fields(); };

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsVector<Slice<T>> : std::true_type {};
template <class T>
struct IsMap<Dict<T>> : std::true_type {};
// A Slice or Dict: nil and empty kept apart.
template <class T>
struct TracksNil : std::false_type {};
template <class T>
struct TracksNil<Slice<T>> : std::true_type {};
template <class T>
struct TracksNil<Dict<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
// An optional list or map: a Go slice or map, which may be nil.
template <class T>
struct IsNilable : std::false_type {};
template <class T>
struct IsNilable<std::optional<T>> : std::bool_constant<IsVector<T>::value || IsMap<T>::value> {};

// Go's spelling of the target type, for messages.
template <class T>
std::string typeName() {
  if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, int>) return "int";
  else if constexpr (std::is_same_v<T, long long>) return "int";  // Go's int, 64 bits wide
  else if constexpr (std::is_same_v<T, std::int64_t>) return "int64";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "uint64";
  else if constexpr (std::is_same_v<T, double>) return "float64";
  else if constexpr (std::is_same_v<T, value::Value>) return "interface {}";
  else if constexpr (IsVector<T>::value) return "[]" + typeName<typename T::value_type>();
  else if constexpr (IsMap<T>::value) return "map[string]" + typeName<typename T::mapped_type>();
  else if constexpr (IsNilable<T>::value) return typeName<typename T::value_type>();
  else if constexpr (IsOptional<T>::value) return "*" + typeName<typename T::value_type>();
  else return std::string(Record<T>::name);
}

// Decoding state: where we are (for messages) and the first mismatch.
struct Context {
  bool fromYaml = false;          // numbers and booleans may become text
  std::string structName;         // innermost record being filled
  std::vector<std::string> path;  // JSON names of the fields from the top
  std::optional<plinthor::Error> error;
  // A NaN or infinity that did not become text: the JSON step fails first.
  std::optional<plinthor::Error> unsupported;
  int nonFiniteAsText = 0;  // NaN and infinities that did become text

  void mismatch(const std::string& what, const std::string& type) {
    if (error) return;
    std::string field;
    if (!structName.empty() || !path.empty()) {
      std::string joined;
      for (const auto& p : path) joined += (joined.empty() ? "" : ".") + p;
      field = structName + "." + joined;
    }
    error = plinthor::Error(json::unmarshalTypeError(what, type, field));
  }
};

using json::kindWord;
// The literal of a number, as the mismatch text shows it.
std::string numberLiteral(const value::Value& v);
// A key that matches a field name under simple case folding.
bool foldEqual(std::string_view name, std::string_view key);
// A scalar as text, the way YAML scalars turn into text fields.
std::optional<std::string> scalarAsText(const value::Value& v);
bool isNumber(const value::Value& v);
// The tree as its JSON form decodes into interface{}: numbers as float64.
value::Value jsonTree(const value::Value& v);
// Notes a NaN or infinity anywhere in v.
void checkFinite(const value::Value& v, Context& ctx);
// Counts NaN and infinities in v and keeps the first one's text.
int countNonFinite(const value::Value& v, std::string& first);

template <class T>
void decode(const value::Value& v, T& out, Context& ctx);

template <class T>
void decodeInt(const value::Value& v, T& out, Context& ctx) {
  if (!isNumber(v)) return ctx.mismatch(kindWord(v), typeName<T>());
  const std::string lit = numberLiteral(v);
  bool ok = lit.find_first_of(".eE") == std::string::npos;
  if (ok) {
    errno = 0;
    if constexpr (std::is_unsigned_v<T>) {
      char* end = nullptr;
      const unsigned long long u = lit[0] == '-' ? 0 : std::strtoull(lit.c_str(), &end, 10);
      ok = lit[0] != '-' && errno == 0 && u <= std::numeric_limits<T>::max();
      if (ok) out = static_cast<T>(u);
    } else {
      char* end = nullptr;
      const long long s = std::strtoll(lit.c_str(), &end, 10);
      ok = errno == 0 && s >= std::numeric_limits<T>::min() && s <= std::numeric_limits<T>::max();
      if (ok) out = static_cast<T>(s);
    }
  }
  if (!ok) ctx.mismatch("number " + lit, typeName<T>());
}

template <class R>
void decodeRecord(const value::Value& v, R& out, Context& ctx) {
  if (!v.isMap()) return ctx.mismatch(kindWord(v), typeName<R>());
  const std::string savedStruct = ctx.structName;
  const std::string_view full = Record<R>::name;
  const auto dot = full.rfind('.');
  const auto fields = Record<R>::fields();
  for (const auto& entry : v.asMap()->items) {
    const std::string& key = entry.first;
    const value::Value& item = entry.second;
    // An exact name wins over one that differs only in case.
    bool done = false;
    for (int pass = 0; pass < 2 && !done; ++pass) {
      std::apply(
          [&](const auto&... f) {
            auto tryOne = [&](const auto& fd) {
              if (done) return;
              if (pass == 0 ? fd.name != key : !foldEqual(fd.name, key)) return;
              done = true;
              ctx.structName = std::string(dot == std::string_view::npos ? full : full.substr(dot + 1));
              ctx.path.emplace_back(fd.name);
              decode(item, out.*(fd.member), ctx);
              ctx.path.pop_back();
            };
            (tryOne(f), ...);
          },
          fields);
    }
  }
  ctx.structName = savedStruct;
}

template <class T>
void decode(const value::Value& v, T& out, Context& ctx) {
  if constexpr (std::is_same_v<T, value::Value>) {
    checkFinite(v, ctx);
    out = jsonTree(v);
  } else if (v.isNil() || v.isInvalid()) {
    // null leaves most targets alone; it empties lists, maps and pointers.
    if constexpr (IsVector<T>::value || IsMap<T>::value || IsOptional<T>::value) out = T{};
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (v.isString()) {
      out = v.asString();
    } else if (auto text = ctx.fromYaml ? scalarAsText(v) : std::nullopt) {
      if (v.isFloat() && !std::isfinite(v.asFloat())) ++ctx.nonFiniteAsText;
      out = *text;
    } else {
      ctx.mismatch(kindWord(v), "string");
    }
  } else if (v.isFloat() && !std::isfinite(v.asFloat())) {
    checkFinite(v, ctx);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.isBool()) {
      out = v.asBool();
    } else {
      ctx.mismatch(kindWord(v), "bool");
    }
  } else if constexpr (std::is_same_v<T, double>) {
    if (!isNumber(v)) return ctx.mismatch(kindWord(v), "float64");
    out = v.isFloat() ? v.asFloat() : v.isSignedInt() ? static_cast<double>(v.asInt()) : static_cast<double>(v.asUint());
  } else if constexpr (std::is_integral_v<T>) {
    decodeInt(v, out, ctx);
  } else if constexpr (IsNilable<T>::value) {
    // A mismatch leaves a nil slice or map nil.
    if (IsVector<typename T::value_type>::value ? !v.isList() : !v.isMap()) {
      return ctx.mismatch(kindWord(v), typeName<T>());
    }
    if (!out) out.emplace();
    decode(v, *out, ctx);
  } else if constexpr (IsOptional<T>::value) {
    if (!out) out.emplace();
    decode(v, *out, ctx);
  } else if constexpr (IsVector<T>::value) {
    if (!v.isList()) return ctx.mismatch(kindWord(v), typeName<T>());
    if constexpr (TracksNil<T>::value) out.setNonNil();
    const auto& items = v.asList()->items;
    out.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) decode(items[i], out[i], ctx);
  } else if constexpr (IsMap<T>::value) {
    if (!v.isMap()) return ctx.mismatch(kindWord(v), typeName<T>());
    if constexpr (TracksNil<T>::value) out.setNonNil();
    const std::string savedStruct = ctx.structName;
    for (const auto& [key, item] : v.asMap()->items) {
      typename T::mapped_type element{};
      // A null element is stored as the zero value.
      decode(item, element, ctx);
      out.insert_or_assign(key, std::move(element));
    }
    ctx.structName = savedStruct;
  } else {
    static_assert(IsRecord<T>, "not a supported record member type");
    decodeRecord(v, out, ctx);
  }
}

// Go's omitempty test.
template <class T>
bool isEmpty(const T& v) {
  if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value || IsMap<T>::value) return v.empty();
  else if constexpr (std::is_same_v<T, bool>) return !v;
  else if constexpr (std::is_arithmetic_v<T>) return v == 0;
  else if constexpr (IsNilable<T>::value) return !v.has_value() || v->empty();
  else if constexpr (IsOptional<T>::value) return !v.has_value();
  else if constexpr (std::is_same_v<T, value::Value>) return v.isNil() || v.isInvalid();
  else return false;
}

template <class T>
plinthor::Status encode(const T& v, std::string& out);

// Whether a list or map is Go's nil: a plain one when empty.
template <class T>
bool isNilList(const T& v) {
  if constexpr (TracksNil<T>::value) return v.isNil();
  else return v.empty();
}

template <class R>
plinthor::Status encodeRecord(const R& r, std::string& out) {
  out += '{';
  bool first = true;
  plinthor::Status status;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          if (!status) return;
          const auto& member = r.*(fd.member);
          if (fd.omitEmpty && isEmpty(member)) return;
          if (!first) out += ',';
          first = false;
          plinthor::appendJsonString(out, fd.name);
          out += ':';
          status = encode(member, out);
        };
        (one(f), ...);
      },
      Record<R>::fields());
  out += '}';
  return status;
}

template <class T>
plinthor::Status encode(const T& v, std::string& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    plinthor::appendJsonString(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, double>) {
    if (std::isnan(v) || std::isinf(v)) return plinthor::fail("json: unsupported value: " + gofmt::goFormatFloat(v, 'g'));
    out += gofmt::goJsonFloat(v);
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(v);
  } else if constexpr (std::is_same_v<T, value::Value>) {
    auto text = json::marshalJson(v);
    if (!text) return plinthor::fail(text.error());
    out += *text;
  } else if constexpr (IsOptional<T>::value) {
    if (!v) {
      out += "null";
    } else if constexpr (IsNilable<T>::value) {
      if (v->empty()) {
        out += IsVector<typename T::value_type>::value ? "[]" : "{}";
        return plinthor::ok();
      }
      return encode(*v, out);
    } else {
      return encode(*v, out);
    }
  } else if constexpr (IsVector<T>::value) {
    // A list never filled is nil: null.
    if (isNilList(v)) {
      out += "null";
      return plinthor::ok();
    }
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ',';
      if (auto st = encode(v[i], out); !st) return st;
    }
    out += ']';
  } else if constexpr (IsMap<T>::value) {
    if (isNilList(v)) {
      out += "null";
      return plinthor::ok();
    }
    out += '{';
    bool first = true;
    for (const auto& [key, item] : v) {
      if (!first) out += ',';
      first = false;
      plinthor::appendJsonString(out, key);
      out += ':';
      if (auto st = encode(item, out); !st) return st;
    }
    out += '}';
  } else {
    return encodeRecord(v, out);
  }
  return plinthor::ok();
}

// The typed YAML tree (numbers keep their kinds), or the reader's error.
plinthor::Result<value::Value> yamlForRecord(std::string_view text);

}  // namespace record_detail

// Decodes a value tree into out, as JSON text of the tree would decode.
template <class T>
plinthor::Status decodeTree(const value::Value& tree, T& out) {
  record_detail::Context ctx;
  record_detail::decode(tree, out, ctx);
  if (ctx.error) return plinthor::fail(*ctx.error);
  return plinthor::ok();
}

// A typed tree, as the YAML reader gives it for a text with no bytes that
// are not UTF-8, into a record: what UnmarshallYaml does once the text is read.
template <class T>
plinthor::Status UnmarshallYamlTree(const value::Value& typed, T& out) {
  record_detail::Context ctx;
  ctx.fromYaml = true;
  record_detail::decode(typed, out, ctx);
  // Values that did not become text must survive the JSON step, even under
  // keys the record ignores.
  std::string first;
  if (!ctx.unsupported && record_detail::countNonFinite(typed, first) > ctx.nonFiniteAsText) {
    ctx.unsupported = plinthor::Error("json: unsupported value: " + first);
  }
  if (ctx.unsupported) return plinthor::fail("error converting YAML to JSON", *ctx.unsupported);
  if (ctx.error) return plinthor::fail("error unmarshaling JSON: while decoding JSON", *ctx.error);
  return plinthor::ok();
}

// YAML text into a record (or any supported type): the first document, with
// scalars taken as text where the target holds text.
template <class T>
plinthor::Status UnmarshallYaml(std::string_view text, T& out) {
  auto typed = record_detail::yamlForRecord(text);
  if (!typed) return plinthor::fail(typed.error());
  return UnmarshallYamlTree(*typed, out);
}

// Go's json.Marshal of a record: fields in declaration order, empty ones
// left out where the field says so.
template <class T>
plinthor::Result<std::string> marshalRecordJson(const T& v) {
  std::string out;
  if (auto st = record_detail::encode(v, out); !st) return plinthor::fail(st.error());
  return out;
}

// A value tree (or any value) into a typed record through its JSON form.
template <class T>
plinthor::Status JsonTreeToValue(const value::Value& src, T& dest) {
  if (src.isNil() || src.isInvalid()) return plinthor::fail("JsonTreeToValue - source is nil");
  auto json = json::marshalJson(src);
  if (!json) return plinthor::fail(json.error());
  auto tree = json::parseJson(*json);
  if (!tree) return plinthor::fail(tree.error());
  return decodeTree(*tree, dest);
}

// Reads a YAML file into out (a record, or value::Value for a value tree).
template <class T>
plinthor::Status UnmarshallYamlFile(const std::string& file, T& out) {
  auto text = fs::readWholeFile(file);
  if (!text) return plinthor::fail("error while reading the yaml file [" + file + "]", text.error());
  if (auto st = UnmarshallYaml(*text, out); !st) {
    return plinthor::fail("error while unmarshalling yaml file [" + file + "]", st.error());
  }
  return plinthor::ok();
}

}  // namespace records
