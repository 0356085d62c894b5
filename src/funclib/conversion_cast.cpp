/*
 * Converts loosely typed template values to texts and numbers, tests them for emptiness and
 * equality, copies them, and builds function-table entries and error texts. The number conversions
 * try the kinds in turn and fall back to 0, so they cannot report failure; the parsers beneath
 * them return an empty optional instead. Equality and copying recurse through lists and maps with
 * a depth counter that stops at kMaxDepth. No state is kept between calls.
 */
#include "funclib/conversion_cast.h"

#include <cmath>
#include <limits>

#include "core/strings.h"
#include "gofmt/fmt.h"
#include "gotmpl/numbers.h"

namespace funclib {

using value::Kind;
using value::Value;

std::string strval(const Value& v) {
  if (v.isString()) return v.asString();
  return gofmt::sprint(v);
}

std::vector<std::string> strslice(const Value& v) {
  std::vector<std::string> out;
  if (v.isList()) {
    // Nil elements are dropped for this element type alone; in a list of another type they stay
    // and get a text form, so the result keeps its length.
    const bool dropNil = v.asList()->elemType == "interface {}";
    for (const Value& item : v.asList()->items) {
      if (dropNil && (item.isNil() || item.isInvalid())) continue;
      out.push_back(strval(item));
    }
    return out;
  }
  if (v.isNil() || v.isInvalid()) return out;
  out.push_back(strval(v));
  return out;
}

namespace {

// Go's float-to-int64 conversion on amd64: out of range and NaN give MinInt64.
std::int64_t truncFloat(double f) {
  // The bounds differ because 2^63 does not fit an int64 while -2^63 does. The test must come
  // before the cast, which is undefined in C++ for values out of range.
  if (std::isnan(f) || f >= 9223372036854775808.0 || f < -9223372036854775808.0)
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

// Cuts a trailing ".000" (but keeps "1." and texts without zeros) so "1.0" reads as an integer.
std::string_view trimZeroDecimal(std::string_view s) {
  bool sawZero = false;
  // Scans from the right: "1.0" passes a zero, meets the point and becomes "1"; "1.50" stops at
  // the 5 and stays whole; "100" has no point and also stays.
  for (std::size_t i = s.size(); i > 0; --i) {
    const char c = s[i - 1];
    if (c == '.') return sawZero ? s.substr(0, i - 1) : s;
    if (c != '0') return s;
    sawZero = true;
  }
  return s;
}

}  // namespace

std::optional<double> parseGoFloat(std::string_view s) {
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  const std::string lower = plinthor::asciiLower(body);
  if (lower == "inf" || lower == "infinity")
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // The size test lets through just the unsigned word; "+nan" goes on to the parser below.
  if (lower == "nan" && s.size() == 3) return std::numeric_limits<double>::quiet_NaN();
  // Underscores are checked in the original text, since their positions are lost once they are
  // stripped.
  if (s.find('_') != std::string_view::npos && !gotmpl::underscoreOK(s)) return std::nullopt;
  std::string clean;
  for (char c : s)
    if (c != '_') clean += c;
  return gotmpl::parseFloat(clean);
}

std::optional<std::int64_t> parseGoInt(std::string_view s, int base, bool clamp) {
  // Base 0 leaves everything to the other parser, so clamp has no effect there.
  if (base == 0) return gotmpl::parseInt(s);
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    neg = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  unsigned __int128 acc = 0;
  bool over = false;
  for (char c : body) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') d = (c | 0x20) - 'a' + 10;
    // A digit must be below the base, and prefixes are not understood: in base 16 the x of "0x1f"
    // counts as 33 and fails. In base 8, "755" accumulates 7, 61, 493.
    if (d < 0 || d >= base) return std::nullopt;
    acc = acc * base + d;
    // Pinning the value at 2^64 keeps the next multiplication within 128 bits however long the
    // text is. The loop still goes on, so a bad character after an overflow is a syntax error and
    // is not clamped.
    if (acc > (static_cast<unsigned __int128>(1) << 64)) over = true, acc = static_cast<unsigned __int128>(1) << 64;
  }
  // The negative side reaches one further: 2^63 is allowed with a minus sign, 2^63-1 without.
  const unsigned __int128 limit = neg ? (static_cast<unsigned __int128>(1) << 63) : ((static_cast<unsigned __int128>(1) << 63) - 1);
  if (over || acc > limit) {
    if (!clamp) return std::nullopt;
    return neg ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  // Negated in 128 bits, because 2^63 does not fit an int64 until it carries its sign.
  return neg ? static_cast<std::int64_t>(-static_cast<__int128>(acc)) : static_cast<std::int64_t>(acc);
}

namespace {

// The library's casts know time.Month and time.Weekday by name; other named
// integer types (time.Duration) convert to 0 like any unknown type.
std::optional<Value> namedInt(const Value& v) {
  if (!v.isObject()) return std::nullopt;
  const std::string t = v.asObject()->typeName();
  if (t != "time.Month" && t != "time.Weekday") return std::nullopt;
  return v.asObject()->underlying();
}

}  // namespace

std::int64_t toInt64(const Value& v) {
  if (auto n = namedInt(v)) return toInt64(*n);
  if (v.isSignedInt()) return v.asInt();
  // Values above the int64 maximum wrap round: 18446744073709551615 becomes -1.
  if (v.isUnsignedInt()) return static_cast<std::int64_t>(v.asUint());
  if (v.isFloat()) return truncFloat(v.asFloat());
  if (v.isBool()) return v.asBool() ? 1 : 0;
  // Trailing zero decimals are cut before the integer parse, so "3.0" gives 3, while "3.5" keeps
  // its point and gives 0.
  if (v.isString()) return gotmpl::parseInt(trimZeroDecimal(v.asString())).value_or(0);
  return 0;
}

double toFloat64(const Value& v) {
  if (auto n = namedInt(v)) return toFloat64(*n);
  if (v.isSignedInt()) return static_cast<double>(v.asInt());
  if (v.isUnsignedInt()) return static_cast<double>(v.asUint());
  if (v.isFloat()) return v.asFloat();
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (v.isString()) {
    auto f = parseGoFloat(v.asString());
    return f ? *f : 0;
  }
  return 0;
}

bool isEmpty(const Value& v) {
  switch (v.kind()) {
    case Kind::Invalid:
    case Kind::Nil: return true;
    case Kind::Bool: return !v.asBool();
    case Kind::String: return v.asString().empty();
    case Kind::List: return v.asList()->items.empty();
    case Kind::Map: return v.asMap()->items.empty();
    case Kind::Object: {
      // Reflection sees a named integer type's number; structs and pointers are never empty.
      auto u = v.asObject()->underlying();
      return u && isEmpty(*u);
    }
    case Kind::Complex64:
    case Kind::Complex128: return v.asComplex() == std::complex<double>{};
    default: break;
  }
  if (v.isSignedInt()) return v.asInt() == 0;
  if (v.isUnsignedInt()) return v.asUint() == 0;
  // Negative zero is empty too, while NaN is not, as it compares unequal to 0.
  if (v.isFloat()) return v.asFloat() == 0;
  return false;
}

namespace {

bool deepEqualAt(const Value& a, const Value& b, int depth) {
  // Values nested deeper than the limit count as different, which bounds the recursion.
  if (depth > kMaxDepth) return false;
  // Nil and invalid are equal to each other and to nothing else. This comes before the kind test,
  // which would tell the two apart.
  if (a.isInvalid() || b.isInvalid() || a.isNil() || b.isNil())
    return (a.isInvalid() || a.isNil()) && (b.isInvalid() || b.isNil());
  if (a.kind() != b.kind() || a.typeName() != b.typeName()) return false;
  switch (a.kind()) {
    case Kind::Bool: return a.asBool() == b.asBool();
    case Kind::String: return a.asString() == b.asString();
    case Kind::List: {
      const auto& x = a.asList()->items;
      const auto& y = b.asList()->items;
      // A list shared by both sides is equal without a walk, even if it holds a NaN, which would
      // fail an element comparison with itself.
      if (a.asList() == b.asList()) return true;
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!deepEqualAt(x[i], y[i], depth + 1)) return false;
      return true;
    }
    case Kind::Map: {
      const auto& x = a.asMap()->items;
      const auto& y = b.asMap()->items;
      if (a.asMap() == b.asMap()) return true;
      if (x.size() != y.size()) return false;
      // The maps are walked in step, so both must yield their keys in the same order.
      for (auto xi = x.begin(), yi = y.begin(); xi != x.end(); ++xi, ++yi)
        if (xi->first != yi->first || !deepEqualAt(xi->second, yi->second, depth + 1)) return false;
      return true;
    }
    case Kind::Object: {
      // Pointers are followed: the same object, or equal contents.
      const auto& x = *a.asObject();
      const auto& y = *b.asObject();
      if (&x == &y || x.equals(y)) return true;
      // The last resort is to compare the Go-syntax texts; an object that has none is unequal.
      auto gx = x.goString(), gy = y.goString();
      return gx && gy && *gx == *gy;
    }
    case Kind::Complex64:
    case Kind::Complex128: return a.asComplex() == b.asComplex();
    default: break;
  }
  if (a.isSignedInt()) return a.asInt() == b.asInt();
  if (a.isUnsignedInt()) return a.asUint() == b.asUint();
  return a.asFloat() == b.asFloat();
}

}  // namespace

bool deepEqual(const Value& a, const Value& b) { return deepEqualAt(a, b, 0); }

Value deepCopy(const Value& v, int depth) {
  // Past the limit the value is returned as it is, without rebuilding the levels below.
  if (depth > kMaxDepth) return v;
  if (v.isList()) {
    // The element type is carried over because deepEqual compares type names and strslice decides
    // by it whether to drop nils.
    Value out = Value::newList(v.asList()->elemType);
    auto& items = out.asList()->items;
    items.reserve(v.asList()->items.size());
    for (const Value& item : v.asList()->items) items.push_back(deepCopy(item, depth + 1));
    return out;
  }
  if (v.isMap()) {
    Value out = Value::newMap(v.asMap()->elemType);
    for (const auto& [k, item] : v.asMap()->items) out.asMap()->items.emplace(k, deepCopy(item, depth + 1));
    return out;
  }
  return v;
}

plinthor::Error nilDereference() {
  return plinthor::Error("runtime error: invalid memory address or nil pointer dereference");
}

// The order of the tests decides which bound is reported: lo -1 and hi 9 on length 5 give "[:9]
// with length 5", and lo is not mentioned. Both lo equal to hi and hi equal to n pass, so empty
// slices and slices up to the end are valid.
plinthor::Status checkSlice(std::int64_t lo, std::int64_t hi, std::int64_t n) {
  const std::string pre = "runtime error: slice bounds out of range ";
  if (hi < 0) return plinthor::fail(pre + "[:" + std::to_string(hi) + "]");
  if (hi > n) return plinthor::fail(pre + "[:" + std::to_string(hi) + "] with length " + std::to_string(n));
  if (lo < 0) return plinthor::fail(pre + "[" + std::to_string(lo) + ":]");
  if (lo > hi) return plinthor::fail(pre + "[" + std::to_string(lo) + ":" + std::to_string(hi) + "]");
  return plinthor::ok();
}

plinthor::Error tooLarge(std::string_view what) {
  return plinthor::Error(std::string(what) + ": result too large");
}

gotmpl::Function fn(std::vector<gotmpl::Param> params, gotmpl::Callable f, bool resultIsInterface) {
  gotmpl::Function out;
  out.params = std::move(params);
  out.fn = std::move(f);
  out.resultIsInterface = resultIsInterface;
  return out;
}

gotmpl::Function variadicFn(std::vector<gotmpl::Param> params, gotmpl::Callable f, bool resultIsInterface) {
  // Built through fn so that both kinds of entry are filled in the same way, differing in the
  // variadic flag.
  gotmpl::Function out = fn(std::move(params), std::move(f), resultIsInterface);
  out.variadic = true;
  return out;
}

Value anyList(std::vector<Value> vs) {
  Value l = Value::newList();
  l.asList()->items = std::move(vs);
  return l;
}

}  // namespace funclib
