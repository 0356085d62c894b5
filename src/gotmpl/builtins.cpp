// The engine's builtin functions, with text/template's rules for comparing
// across kinds and its error texts.
#include <cstdio>

#include "core/utf8.h"
#include "gofmt/fmt.h"
#include "gofmt/quote.h"
#include "gotmpl/template.h"

namespace gotmpl {

using value::Kind;
using value::Value;

// Looks up how arguments are to be checked against a Go type name. A name that matches nothing
// keeps class Other and kind Invalid; call() then takes only a value with exactly that type name,
// and no nil.
Param::Param(std::string goType) : name(std::move(goType)), cls(ParamClass::Other), kind(Kind::Invalid) {
  static const struct {
    const char* name;
    ParamClass cls;
    Kind kind;
  } scalars[] = {
      {"bool", ParamClass::Bool, Kind::Bool},          {"int", ParamClass::Int, Kind::Int},
      {"int8", ParamClass::Int, Kind::Int8},           {"int16", ParamClass::Int, Kind::Int16},
      {"int32", ParamClass::Int, Kind::Int32},         {"rune", ParamClass::Int, Kind::Int32},
      {"int64", ParamClass::Int, Kind::Int64},         {"uint", ParamClass::Uint, Kind::Uint},
      {"uint8", ParamClass::Uint, Kind::Uint8},        {"byte", ParamClass::Uint, Kind::Uint8},
      {"uint16", ParamClass::Uint, Kind::Uint16},      {"uint32", ParamClass::Uint, Kind::Uint32},
      {"uint64", ParamClass::Uint, Kind::Uint64},      {"uintptr", ParamClass::Uint, Kind::Uintptr},
      {"float32", ParamClass::Float, Kind::Float32},   {"float64", ParamClass::Float, Kind::Float64},
      {"complex64", ParamClass::Complex, Kind::Complex64}, {"complex128", ParamClass::Complex, Kind::Complex128},
      {"string", ParamClass::String, Kind::String},
      // Named integer types of the values the functions return: a literal
      // converts to them, other values must already have the type.
      {"time.Duration", ParamClass::Int, Kind::Int64}, {"time.Month", ParamClass::Int, Kind::Int},
      {"time.Weekday", ParamClass::Int, Kind::Int},
  };
  // The spellings of the empty interface become one, so error messages show a single form.
  if (name == "interface {}" || name == "interface{}" || name == "any") {
    name = "interface {}";
    cls = ParamClass::Any;
    return;
  }
  if (name == "reflect.Value") {
    cls = ParamClass::Reflect;
    return;
  }
  for (const auto& s : scalars) {
    if (name == s.name) {
      cls = s.cls;
      kind = s.kind;
      return;
    }
  }
  // Types whose zero value is nil in Go. call() accepts a nil for them, while any other value must
  // match the type name exactly.
  if (name.starts_with("[]") || name.starts_with("map[") || name.starts_with("*") || name.starts_with("func") ||
      name.starts_with("chan ") || name == "error" || name.starts_with("interface"))
    cls = ParamClass::Nillable;
}

std::string FuncValue::defaultText() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
  return buf;
}

// Nil, zero numbers and empty strings, lists and maps are false. NaN counts as true because it is
// unequal to 0.
bool isTrue(const Value& v) {
  switch (v.kind()) {
    case Kind::Invalid:
    case Kind::Nil: return false;
    case Kind::Bool: return v.asBool();
    case Kind::String: return !v.asString().empty();
    case Kind::List: return !v.asList()->items.empty();
    case Kind::Map: return !v.asMap()->items.empty();
    case Kind::Float32:
    case Kind::Float64: return v.asFloat() != 0;
    case Kind::Complex64:
    case Kind::Complex128: return v.asComplex() != std::complex<double>{};
    case Kind::Object:
      // An object that wraps a plain value is judged by that value, so a wrapped 0 is false; one
      // that wraps nothing is true whatever it holds.
      if (auto u = v.asObject()->underlying()) return isTrue(*u);
      return true;
    default: break;
  }
  if (v.isSignedInt()) return v.asInt() != 0;
  if (v.isUnsignedInt()) return v.asUint() != 0;
  return true;
}

namespace {

using Args = std::span<const Value>;
using R = plinthor::Result<Value>;

// Folds nil into the invalid value, so that callers can test for a missing argument with
// isInvalid() alone.
Value unwrapNil(const Value& v) { return v.isNil() ? Value::invalid() : v; }

std::string typeText(const Value& v) { return v.isNil() ? "interface {}" : v.typeName(); }

// The kinds the comparison functions tell apart.
enum class BK { Invalid, Bool, Complex, Int, Float, String, Uint };

// What the comparisons see of a value: the number inside a named integer type.
Value comparable(const Value& v) {
  if (v.isNil()) return Value::invalid();
  if (v.isObject())
    if (auto u = v.asObject()->underlying()) return *u;
  return v;
}

// Lists, maps, other objects and nil all end up as BK::Invalid, so callers have to look at the
// value itself to tell them apart. Named integers count as numbers only after comparable() has
// unwrapped them.
BK basicKind(const Value& v) {
  if (v.isBool()) return BK::Bool;
  if (v.isSignedInt()) return BK::Int;
  if (v.isUnsignedInt()) return BK::Uint;
  if (v.isFloat()) return BK::Float;
  if (v.isComplex()) return BK::Complex;
  if (v.isString()) return BK::String;
  return BK::Invalid;
}

const char* kBadType = "invalid type for comparison";
const char* kBadCompare = "incompatible types for comparison";

// Go has no equality between two slices, maps or functions. eq() reports an error for such a pair
// instead of false; comparing one of them with nil is still allowed and gives false.
bool comparableType(const Value& v) { return !v.isList() && !v.isMap() && !(v.isObject() && v.asObject()->kindName() == "func"); }

// Compares the first argument with each later one and returns true at the first match, so eq 3 1 3
// is true. Arguments after the match are not looked at: eq 1 1 "x" is true, whereas eq 1 "x" 1
// fails on the string.
R eq(Args args) {
  const Value a0 = unwrapNil(args[0]);
  if (args.size() < 2) return plinthor::fail("missing argument for comparison");
  const Value a1 = comparable(a0);
  const BK k1 = basicKind(a1);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const Value b0 = unwrapNil(args[i]);
    const Value b1 = comparable(b0);
    const BK k2 = basicKind(b1);
    // Basic values are compared unwrapped. Anything else keeps its original form, so that object
    // equality and the messages work on the argument as it was passed.
    const Value& a = k1 == BK::Invalid ? a0 : a1;
    const Value& b = k2 == BK::Invalid ? b0 : b1;
    bool truth = false;
    if (k1 != k2) {
      if (k1 == BK::Int && k2 == BK::Uint) {
        // The sign is tested before the cast, since -1 cast to unsigned would equal
        // 18446744073709551615.
        truth = a.asInt() >= 0 && static_cast<std::uint64_t>(a.asInt()) == b.asUint();
      } else if (k1 == BK::Uint && k2 == BK::Int) {
        truth = b.asInt() >= 0 && a.asUint() == static_cast<std::uint64_t>(b.asInt());
      } else if (!a.isInvalid() && !b.isInvalid()) {
        // Reached only when neither side is nil: eq 1 "1" fails, while eq 1 nil leaves truth false
        // and goes on to the next argument.
        return plinthor::fail(kBadCompare);
      }
    } else {
      switch (k1) {
        case BK::Bool: truth = a.asBool() == b.asBool(); break;
        case BK::Complex: truth = a.asComplex() == b.asComplex(); break;
        case BK::Float: truth = a.asFloat() == b.asFloat(); break;
        case BK::Int: truth = a.asInt() == b.asInt(); break;
        case BK::String: truth = a.asString() == b.asString(); break;
        case BK::Uint: truth = a.asUint() == b.asUint(); break;
        case BK::Invalid: {
          // Objects share one Kind, so their kindName() has to agree as well.
          const bool sameKind = a.kind() == b.kind() && (!a.isObject() || a.asObject()->kindName() == b.asObject()->kindName());
          if (!sameKind && !a.isInvalid() && !b.isInvalid()) {
            std::vector<Value> fa{a, Value::string(typeText(a)), Value::string(typeText(b)), b};
            return plinthor::fail(gofmt::sprintf("non-comparable types %s: %v, %s: %v", fa));
          }
          if (a.isInvalid() || b.isInvalid()) {
            truth = a.isInvalid() == b.isInvalid();
          } else {
            // Both sides have the same kind by now, so testing b covers a, and what passes can be
            // read with asObject() on both sides.
            if (!comparableType(b)) {
              std::vector<Value> fa{b, Value::string(typeText(b))};
              return plinthor::fail(gofmt::sprintf("non-comparable type %s: %v", fa));
            }
            const auto& x = *a.asObject();
            const auto& y = *b.asObject();
            truth = x.typeName() == y.typeName() && x.equals(y);
          }
          break;
        }
      }
    }
    if (truth) return Value::boolean(true);
  }
  return Value::boolean(false);
}

// Orders integers, floats and strings. Nil, lists and maps give kBadType, as do two booleans or
// two complex numbers, which have equality but no order. Two different basic kinds give
// kBadCompare, unless they are a signed and an unsigned integer.
plinthor::Result<bool> lessThan(const Value& a0, const Value& b0) {
  Value a = comparable(a0), b = comparable(b0);
  const BK k1 = basicKind(a);
  if (k1 == BK::Invalid) return plinthor::fail(kBadType);
  const BK k2 = basicKind(b);
  if (k2 == BK::Invalid) return plinthor::fail(kBadType);
  if (k1 != k2) {
    // A negative number is below every unsigned one, which a plain cast would miss: -1 < 5 would
    // turn into 18446744073709551615 < 5. The reverse case requires b to be non-negative for the
    // same reason.
    if (k1 == BK::Int && k2 == BK::Uint) return a.asInt() < 0 || static_cast<std::uint64_t>(a.asInt()) < b.asUint();
    if (k1 == BK::Uint && k2 == BK::Int) return b.asInt() >= 0 && a.asUint() < static_cast<std::uint64_t>(b.asInt());
    return plinthor::fail(kBadCompare);
  }
  switch (k1) {
    case BK::Bool:
    case BK::Complex: return plinthor::fail(kBadType);
    case BK::Float: return a.asFloat() < b.asFloat();
    case BK::Int: return a.asInt() < b.asInt();
    case BK::String: return a.asString() < b.asString();
    case BK::Uint: return a.asUint() < b.asUint();
    case BK::Invalid: break;
  }
  return plinthor::fail(kBadType);
}

plinthor::Result<bool> lessOrEqual(Args args) {
  auto lt = lessThan(args[0], args[1]);
  // An error or a true result is final; only a false one needs the equality test.
  if (!lt || *lt) return lt;
  auto e = eq(args);
  if (!e) return plinthor::fail(e.error());
  return e->asBool();
}

// The != works as an exclusive or: invert flips the result, and an error passes through unchanged.
R boolResult(const plinthor::Result<bool>& r, bool invert) {
  if (!r) return plinthor::fail(r.error());
  return Value::boolean(*r != invert);
}

// Turns an index argument into a number from 0 to cap, both included. slice() needs cap itself as
// an end bound, so index() has to reject that value separately.
plinthor::Result<std::int64_t> indexArg(const Value& index0, std::size_t cap) {
  const Value index = index0.isObject() ? comparable(index0) : index0;
  std::int64_t x;
  if (index.isSignedInt()) {
    x = index.asInt();
  } else if (index.isUnsignedInt()) {
    // An unsigned value above the int64 maximum turns negative here and is caught by the x < 0
    // test below.
    x = static_cast<std::int64_t>(index.asUint());
  } else if (index.isInvalid()) {
    return plinthor::fail("cannot index slice/array with nil");
  } else {
    return plinthor::fail("cannot index slice/array with type " + index.typeName());
  }
  if (x < 0 || static_cast<std::uint64_t>(x) > cap) return plinthor::fail("index out of range: " + std::to_string(x));
  return x;
}

// The value a map lookup yields for a missing key, chosen by the name of the element type: 0 for
// "int", an empty string for "string". Types without a case here, complex numbers among them, give
// nil.
Value zeroElem(const std::string& type) {
  const Param p(type);
  switch (p.cls) {
    case ParamClass::Bool: return Value::boolean(false);
    case ParamClass::Int: return Value::signedOf(p.kind, 0);
    case ParamClass::Uint: return Value::unsignedOf(p.kind, 0);
    case ParamClass::Float: return p.kind == Kind::Float32 ? Value::float32(0) : Value::float64(0);
    case ParamClass::String: return Value::string("");
    default: return Value::nil();
  }
}

// Each further argument steps one level down into the result of the previous one, so index m "a" 2
// is m["a"][2]. Without further arguments the item itself comes back.
R index(Args args) {
  Value item = unwrapNil(args[0]);
  if (item.isInvalid()) return plinthor::fail("index of untyped nil");
  for (std::size_t i = 1; i < args.size(); ++i) {
    Value idx = unwrapNil(args[i]);
    // item started out unwrapped, so a nil can only be an element fetched in an earlier round.
    if (item.isNil()) return plinthor::fail("index of nil pointer");
    if (item.isList() || item.isString()) {
      const std::size_t len = item.isList() ? item.asList()->items.size() : item.asString().size();
      auto x = indexArg(idx, len);
      if (!x) return plinthor::fail(x.error());
      // One past the end passes the bounds check and fails in reflect.
      if (static_cast<std::size_t>(*x) == len)
        return plinthor::fail(item.isList() ? "reflect: slice index out of range" : "reflect: string index out of range");
      if (item.isList()) {
        // Copied out first, because overwriting item may release the list that holds the element.
        Value next = item.asList()->items[static_cast<std::size_t>(*x)];
        item = std::move(next);
      } else {
        // Strings are indexed by byte, not by character. The unsigned cast keeps bytes above 127
        // from turning negative: index 0 of "é" in UTF-8 gives 195.
        item = Value::unsignedOf(Kind::Uint8, static_cast<unsigned char>(item.asString()[static_cast<std::size_t>(*x)]));
      }
    } else if (item.isMap()) {
      if (idx.isInvalid()) return plinthor::fail("value is nil; should be of type string");
      if (!idx.isString()) return plinthor::fail("value has type " + idx.typeName() + "; should be string");
      const auto& m = *item.asMap();
      auto it = m.items.find(idx.asString());
      Value next = it != m.items.end() ? it->second : zeroElem(m.elemType);
      item = std::move(next);
    } else {
      return plinthor::fail("can't index item of type " + item.typeName());
    }
  }
  return item;
}

// Takes up to three indexes like Go's slice expression, so slice x 1 3 is x[1:3]. Unlike in Go, a
// sliced list gets its own items vector and doesn't share storage with the source.
R slice(Args args) {
  Value item = unwrapNil(args[0]);
  if (item.isInvalid()) return plinthor::fail("slice of untyped nil");
  const std::size_t nidx = args.size() - 1;
  if (nidx > 3) return plinthor::fail("too many slice indexes: " + std::to_string(nidx));
  std::size_t len;
  if (item.isString()) {
    if (nidx == 3) return plinthor::fail("cannot 3-index slice a string");
    len = item.asString().size();
  } else if (item.isList()) {
    len = item.asList()->items.size();
  } else {
    return plinthor::fail("can't slice item of type " + item.typeName());
  }
  // Defaults for the bounds left out: slice "abcdef" 2 ends up with idx {2, 6, 0} and gives
  // "cdef".
  std::int64_t idx[3] = {0, static_cast<std::int64_t>(len), 0};
  for (std::size_t i = 0; i < nidx; ++i) {
    auto x = indexArg(unwrapNil(args[i + 1]), len);
    if (!x) return plinthor::fail(x.error());
    idx[i] = *x;
  }
  if (idx[0] > idx[1])
    return plinthor::fail("invalid slice index: " + std::to_string(idx[0]) + " > " + std::to_string(idx[1]));
  // The third index is checked against the length and the end, but has no effect on the result.
  if (nidx == 3 && idx[1] > idx[2])
    return plinthor::fail("invalid slice index: " + std::to_string(idx[1]) + " > " + std::to_string(idx[2]));
  const auto from = static_cast<std::size_t>(idx[0]), to = static_cast<std::size_t>(idx[1]);
  if (item.isString()) return Value::string(item.asString().substr(from, to - from));
  auto out = std::make_shared<value::List>();
  out->elemType = item.asList()->elemType;
  const auto& src = item.asList()->items;
  out->items.assign(src.begin() + static_cast<std::ptrdiff_t>(from), src.begin() + static_cast<std::ptrdiff_t>(to));
  return Value::list(std::move(out));
}

// Nil and the invalid value have different messages here, so the argument must not go through
// unwrapNil() first. The length of a string is its number of bytes.
R length(Args args) {
  const Value& item = args[0];
  if (item.isNil()) return plinthor::fail("len of nil pointer");
  switch (item.kind()) {
    case Kind::Invalid: return plinthor::fail("reflect: call of reflect.Value.Type on zero Value");
    case Kind::List: return Value::integer(static_cast<std::int64_t>(item.asList()->items.size()));
    case Kind::Map: return Value::integer(static_cast<std::int64_t>(item.asMap()->items.size()));
    case Kind::String: return Value::integer(static_cast<std::int64_t>(item.asString().size()));
    default: return plinthor::fail("len of type " + item.typeName());
  }
}

R call(Args args) {
  Value fnv = unwrapNil(args[0]);
  if (fnv.isInvalid()) return plinthor::fail("call of nil");
  // fv and fn point into the object that fnv holds, so fnv has to stay alive until the call is
  // done.
  const auto* fv = fnv.isObject() ? dynamic_cast<const FuncValue*>(fnv.asObject().get()) : nullptr;
  if (fv == nullptr) return plinthor::fail("non-function of type " + fnv.typeName());
  const Function& fn = fv->function();
  const std::size_t numIn = fn.params.size(), nargs = args.size() - 1;
  if (fn.variadic) {
    // A variadic function may be called with nothing for its last parameter. It must have at least
    // one entry in params, as numIn - 1 is unsigned and would wrap at 0.
    if (nargs < numIn - 1)
      return plinthor::fail("wrong number of args: got " + std::to_string(nargs) + " want at least " +
                            std::to_string(numIn - 1));
  } else if (nargs != numIn) {
    return plinthor::fail("wrong number of args: got " + std::to_string(nargs) + " want " + std::to_string(numIn));
  }
  std::vector<Value> argv;
  for (std::size_t i = 0; i < nargs; ++i) {
    Value a = unwrapNil(args[i + 1]);
    // Arguments past the fixed ones are all checked against the last parameter: with {"string",
    // any}, argument 0 is held to string and arguments 1, 2 and 3 to any.
    const Param& t = (!fn.variadic || i < numIn - 1) ? fn.params[i] : fn.params[numIn - 1];
    auto bad = [&](const std::string& m) { return plinthor::fail("arg " + std::to_string(i) + ": " + m); };
    if (a.isInvalid()) {
      if (t.cls != ParamClass::Any && t.cls != ParamClass::Reflect && t.cls != ParamClass::Nillable)
        return bad("value is nil; should be of type " + t.name);
      // A nil reaches a reflect.Value parameter as the invalid value and the other accepted kinds
      // of parameter as nil.
      argv.push_back(t.cls == ParamClass::Reflect ? Value::invalid() : Value::nil());
      continue;
    }
    if (t.cls == ParamClass::Any || t.cls == ParamClass::Reflect || a.typeName() == t.name) {
      argv.push_back(a);
    } else if (a.isInteger() && (t.cls == ParamClass::Int || t.cls == ParamClass::Uint)) {
      // Integers convert between widths and signs through 64 bits, with isSignedInt() choosing the
      // accessor that fits the stored value. Floats and strings get no such conversion.
      argv.push_back(t.cls == ParamClass::Int ? Value::signedOf(t.kind, a.isSignedInt() ? a.asInt() : static_cast<std::int64_t>(a.asUint()))
                                              : Value::unsignedOf(t.kind, a.isSignedInt() ? static_cast<std::uint64_t>(a.asInt()) : a.asUint()));
    } else {
      return bad("value has type " + a.typeName() + "; should be " + t.name);
    }
  }
  // The callable may throw; the message of a std::exception becomes an ordinary error result here.
  try {
    return fn.fn(argv);
  } catch (const std::exception& e) {
    return plinthor::fail(e.what());
  }
}

// The text of html/js/urlquery arguments: one string as it is, else what
// print makes of them (a nil shows as "<no value>").
std::string evalArgs(Args args) {
  if (args.size() == 1 && args[0].isString()) return args[0].asString();
  std::vector<Value> a(args.begin(), args.end());
  for (auto& v : a)
    if (v.isNil() || v.isInvalid()) v = Value::string("<no value>");
  return gofmt::sprint(a);
}

Function make(std::vector<Param> params, bool variadic, Callable fn) {
  Function f;
  f.params = std::move(params);
  f.variadic = variadic;
  f.fn = std::move(fn);
  return f;
}

}  // namespace

// Works byte by byte, which leaves UTF-8 intact because every byte it replaces is ASCII. Each
// input byte is seen once, so the ampersand of an inserted entity isn't escaped again.
std::string htmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\0': out += "\xEF\xBF\xBD"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string jsEscape(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '<': out += "\\u003C"; break;
        case '>': out += "\\u003E"; break;
        case '&': out += "\\u0026"; break;
        case '=': out += "\\u003D"; break;
        default:
          if (c < ' ') {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      continue;
    }
    std::size_t w;
    char32_t r = plinthor::decodeRune(s, i, w);
    if (gofmt::isPrint(r)) {
      out.append(s.substr(i, w));
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(r));
      out += buf;
    }
    // The loop adds the last step itself, so a three-byte character moves i by 2 here and by 1
    // there.
    i += w - 1;
  }
  return out;
}

// Letters, digits and - _ . ~ stay, a space becomes +, and each other byte becomes % with two hex
// digits. A character of several bytes gives several escapes: "a b&é" in UTF-8 turns into
// a+b%26%C3%A9.
std::string queryEscape(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    // As a signed char, a byte above 127 would give a negative index into hex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

// The table is built on the first call, which C++ guards against concurrent callers, and the same
// one is returned from then on, so the reference stays valid while the program runs.
const FuncMap& builtins() {
  static const FuncMap m = [] {
    const Param rv("reflect.Value"), any("interface {}");
    FuncMap f;
    // A callable gets its arguments already evaluated and so couldn't stop at the first deciding
    // one. These two entries supply the names and parameters; calling them gives an error.
    auto unreachable = [](Args) -> R { return plinthor::fail("and/or are evaluated by the engine"); };
    f["and"] = make({rv, rv}, true, unreachable);
    f["or"] = make({rv, rv}, true, unreachable);
    f["not"] = make({rv}, false, [](Args a) -> R { return Value::boolean(!isTrue(unwrapNil(a[0]))); });
    f["call"] = make({rv, rv}, true, call);
    f["html"] = make({any}, true, [](Args a) -> R { return Value::string(htmlEscape(evalArgs(a))); });
    f["js"] = make({any}, true, [](Args a) -> R { return Value::string(jsEscape(evalArgs(a))); });
    f["urlquery"] = make({any}, true, [](Args a) -> R { return Value::string(queryEscape(evalArgs(a))); });
    f["index"] = make({rv, rv}, true, index);
    f["slice"] = make({rv, rv}, true, slice);
    f["len"] = make({rv}, false, length);
    f["print"] = make({any}, true, [](Args a) -> R { return Value::string(gofmt::sprint(a)); });
    f["println"] = make({any}, true, [](Args a) -> R { return Value::string(gofmt::sprintln(a)); });
    // The body reads a[0] with asString() and no test of its own, so it relies on the first
    // parameter being declared as string.
    f["printf"] = make({"string", any}, true,
                       [](Args a) -> R { return Value::string(gofmt::sprintf(a[0].asString(), a.subspan(1))); });
    f["eq"] = make({rv, rv}, true, eq);
    // Takes exactly two arguments, unlike eq, and hands an error on before inverting the result.
    f["ne"] = make({rv, rv}, false, [](Args a) -> R {
      auto e = eq(a);
      if (!e) return e;
      return Value::boolean(!e->asBool());
    });
    f["lt"] = make({rv, rv}, false, [](Args a) -> R { return boolResult(lessThan(a[0], a[1]), false); });
    f["le"] = make({rv, rv}, false, [](Args a) -> R { return boolResult(lessOrEqual(a), false); });
    // gt is le inverted, and ge is lt inverted: for gt 3 2, both 3 < 2 and 3 == 2 are false, so le
    // is false and gt true.
    f["gt"] = make({rv, rv}, false, [](Args a) -> R { return boolResult(lessOrEqual(a), true); });
    f["ge"] = make({rv, rv}, false, [](Args a) -> R { return boolResult(lessThan(a[0], a[1]), true); });
    return f;
  }();
  return m;
}

}  // namespace gotmpl
