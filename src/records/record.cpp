/*
 * Holds the non-template helpers that the decoding templates in record.h call. They match keys to
 * field names, turn scalars into text, normalise trees kept as plain values and track NaN and
 * infinities. yamlForRecord supplies the typed tree at the start of a YAML decode; the other
 * helpers work on single keys or values while the templates walk it.
 */
#include "records/record.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/syserr.h"
#include "core/utf8.h"
#include "yaml/yaml.h"

namespace records {

namespace record_detail {

bool isNumber(const value::Value& v) { return v.isNumber(); }

// decodeInt parses this text rather than the value, and rejects it if it holds '.', 'e' or 'E', so
// 1.5 is a mismatch for an integer field.
std::string numberLiteral(const value::Value& v) {
  if (v.isSignedInt()) return std::to_string(v.asInt());
  if (v.isUnsignedInt()) return std::to_string(v.asUint());
  return gofmt::goJsonFloat(v.asFloat());
}

// Compares rune by rune with separate offsets, because matching runes can differ in length: U+212A
// takes three bytes, k one. Both texts must end together, so a mere prefix does not match.
bool foldEqual(std::string_view name, std::string_view key) {
  auto lower = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  std::size_t i = 0, j = 0;
  while (i < name.size() && j < key.size()) {
    std::size_t wn = 0, wk = 0;
    const char32_t n = plinthor::decodeRune(name, i, wn);
    const char32_t k = plinthor::decodeRune(key, j, wk);
    i += wn;
    j += wk;
    if (n == k) continue;
    // Simple case folding: outside ASCII only the Kelvin sign and the long
    // s fold onto ASCII letters (k and s).
    const char32_t ln = lower(n), lk = lower(k);
    if (ln < 0x80 && ln == lk) continue;
    if ((ln == 'k' && k == 0x212A) || (ln == 's' && k == 0x17F)) continue;
    if ((lk == 'k' && n == 0x212A) || (lk == 's' && n == 0x17F)) continue;
    return false;
  }
  return i == name.size() && j == key.size();
}

// Strings, lists, maps and null give nullopt; decode then reports a mismatch if the target is
// text.
std::optional<std::string> scalarAsText(const value::Value& v) {
  if (v.isBool()) return std::string(v.asBool() ? "true" : "false");
  if (v.isSignedInt()) return std::to_string(v.asInt());
  if (v.isUnsignedInt()) return std::to_string(v.asUint());
  // Floats read from YAML become text at single precision.
  if (v.isFloat()) return gofmt::goFormatFloat(v.asFloat(), 'g', 32);
  return std::nullopt;
}

// Rebuilds lists and maps so that nested integers are converted too. Integers beyond 2^53 may lose
// precision: 9007199254740993 becomes 9007199254740992.
value::Value jsonTree(const value::Value& v) {
  if (v.isSignedInt()) return value::Value::float64(static_cast<double>(v.asInt()));
  if (v.isUnsignedInt()) return value::Value::float64(static_cast<double>(v.asUint()));
  if (v.isList()) {
    value::Value out = value::Value::newList();
    for (const auto& item : v.asList()->items) out.asList()->items.push_back(jsonTree(item));
    return out;
  }
  if (v.isMap()) {
    value::Value out = value::Value::newMap();
    for (const auto& [k, item] : v.asMap()->items) out.asMap()->items.emplace(k, jsonTree(item));
    return out;
  }
  return v;
}

// Keeps only the first find: once ctx.unsupported is set, later calls return at once.
void checkFinite(const value::Value& v, Context& ctx) {
  if (ctx.unsupported) return;
  if (v.isFloat() && !std::isfinite(v.asFloat())) {
    ctx.unsupported = plinthor::Error("json: unsupported value: " + gofmt::goFormatFloat(v.asFloat(), 'g'));
  } else if (v.isList()) {
    for (const auto& item : v.asList()->items) checkFinite(item, ctx);
  } else if (v.isMap()) {
    for (const auto& [k, item] : v.asMap()->items) checkFinite(item, ctx);
  }
}

// UnmarshallYamlTree compares this total with ctx.nonFiniteAsText. With one NaN stored as text and
// another under an unknown key, 2 > 1 makes the decode fail.
int countNonFinite(const value::Value& v, std::string& first) {
  if (v.isFloat() && !std::isfinite(v.asFloat())) {
    if (first.empty()) first = gofmt::goFormatFloat(v.asFloat(), 'g');
    return 1;
  }
  int n = 0;
  if (v.isList()) {
    for (const auto& item : v.asList()->items) n += countNonFinite(item, first);
  } else if (v.isMap()) {
    for (const auto& [k, item] : v.asMap()->items) n += countNonFinite(item, first);
  }
  return n;
}

plinthor::Result<value::Value> yamlForRecord(std::string_view text) {
  auto typed = yaml::yamlDecodeTyped(text, true);
  if (!typed) return plinthor::fail("error converting YAML to JSON", typed.error());
  // Bytes that are not UTF-8 (from !!binary) pass through JSON text as U+FFFD.
  json::coerceTreeUtf8(*typed);
  return typed;
}

}  // namespace record_detail


}  // namespace records
