// The one dynamic value of the program: decoded YAML/JSON documents, template
// data and template results. It mirrors the Go values those documents and
// templates work with, because output must match what Go prints: numbers keep
// their Go kind (int, int64, float64, ...), lists and maps are shared by
// reference (a change through one holder is seen by all), and opaque objects
// (certificates, versions, times, errors) expose named fields and methods.
#pragma once

#include <complex>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.h"

namespace value {

enum class Kind : std::uint8_t {
  Invalid,  // no value at all: a missing map key ("<no value>")
  Nil,      // untyped nil, a JSON null ("<nil>")
  Bool,
  Int,
  Int8,
  Int16,
  Int32,  // also Go's rune
  Int64,
  Uint,
  Uint8,  // also Go's byte
  Uint16,
  Uint32,
  Uint64,
  Uintptr,
  Float32,
  Float64,
  String,
  List,    // a Go slice
  Map,     // a Go map with string keys
  Object,  // anything else: opaque, with fields and methods
  // Complex constants of templates ("{{ 1+2i }}"); after Object so the
  // range checks of the integer kinds above stay valid.
  Complex64,
  Complex128,
};

class Value;

// Element type names are Go's spelling ("interface {}", "string", "int"):
// they decide what %T, typeOf and kindOf print and what a list may hold.
struct List {
  std::string elemType = "interface {}";
  std::vector<Value> items;
};

struct Map {
  std::string elemType = "interface {}";
  std::map<std::string, Value> items;  // Go prints and ranges maps in key order
  // A nil map (the zero value a map parameter gets for nil or a missing
  // value): reads as empty, but cannot take an entry and writes as null.
  bool isNil = false;
};

// An exported method of an object's Go type, as a template calls it: the
// engine converts the arguments to the parameter types the way it does for
// functions, then calls `fn`.
struct Method {
  // Go type spellings: "string", "int", "time.Duration", "*semver.Version", ...
  std::vector<std::string> params;
  bool variadic = false;
  // Go's result count when the method cannot be called from a template
  // (several results, the last not an error); 0 for a callable method.
  int unusableResults = 0;
  // The result is Go's error interface: a nil one stays a printable "<nil>".
  bool returnsError = false;
  // Returns the method's result, or the error it returns (or panics with).
  std::function<plinthor::Result<Value>(std::span<const Value> args)> fn;
};

// Opaque values. Subclasses model Go types such as *x509.Certificate,
// *semver.Version, time.Time or an error.
struct StructField;

class Object {
 public:
  virtual ~Object() = default;
  // Go's %T text, e.g. "*semver.Version", "time.Time", "*errors.errorString".
  virtual std::string typeName() const = 0;
  // reflect.Kind name: "ptr", "struct", ...
  virtual std::string kindName() const { return "ptr"; }
  // The "%v" text.
  virtual std::string defaultText() const = 0;
  // Exported field reached by ".Name"; nullopt when absent.
  virtual std::optional<Value> field(std::string_view name) const;
  // Whether the Go struct behind the object has an unexported field of this
  // name (a template may not read it).
  virtual bool hasUnexportedField(std::string_view) const { return false; }
  // Exported method in the method set a template sees; nullopt when absent.
  // Methods are looked up before fields, as Go's text/template does.
  virtual std::optional<Method> method(std::string_view name) const;
  // For values of a named integer type (time.Month, time.Duration): the plain
  // integer that reflection, comparisons and non-text verbs see.
  virtual std::optional<Value> underlying() const;
  // Go's == between two values of this object's type; identity by default
  // (pointers), subclasses that model comparable structs compare contents.
  virtual bool equals(const Object& other) const { return this == &other; }
  // What encoding/json writes for the value, as a plain value tree (a
  // marshaller's text, a struct's exported fields), or the marshaller's error;
  // nullopt when encoding/json cannot write the type.
  virtual std::optional<plinthor::Result<Value>> jsonValue() const;
  // The "%#v" text when the type has a GoString method (or Go prints it as
  // a composite literal); nullopt prints the "%v" text.
  virtual std::optional<std::string> goString() const { return std::nullopt; }
  // True for Go error values (fmt prints their Error() text).
  virtual bool isError() const { return false; }

  // The struct behind the object as Go's reflection sees it (through the
  // pointer when kindName() is "ptr"): its fields in declaration order, with
  // their Go types. fmt prints them for the verbs no String method serves
  // ("%d" of a version is "&{1 2 3 ...}"). Empty when not modelled.
  virtual std::vector<StructField> structFields() const;
  // Whether the type has a String (or Error) method that fmt calls for %v,
  // %s, %x, %X and %q; a plain struct prints its fields instead.
  virtual bool hasStringMethod() const { return true; }
  // A typed nil pointer (a time.Time's location field in UTC).
  virtual bool isNilPointer() const { return false; }
};

class Value {
 public:
  using ListPtr = std::shared_ptr<List>;
  using MapPtr = std::shared_ptr<Map>;
  using ObjectPtr = std::shared_ptr<const Object>;

  Value() : kind_(Kind::Nil) {}

  static Value invalid() { return Value(Kind::Invalid, std::monostate{}); }
  static Value nil() { return Value(); }
  static Value boolean(bool b) { return Value(Kind::Bool, b); }
  // Go int (64-bit on the platforms we run on).
  static Value integer(std::int64_t i) { return Value(Kind::Int, i); }
  static Value int64(std::int64_t i) { return Value(Kind::Int64, i); }
  static Value signedOf(Kind k, std::int64_t i) { return Value(k, i); }
  static Value unsignedOf(Kind k, std::uint64_t u) { return Value(k, u); }
  static Value float64(double d) { return Value(Kind::Float64, d); }
  static Value float32(float f) { return Value(Kind::Float32, static_cast<double>(f)); }
  static Value complex128(std::complex<double> c) { return Value(Kind::Complex128, c); }
  static Value string(std::string s) { return Value(Kind::String, std::move(s)); }
  static Value list(ListPtr l) { return Value(Kind::List, std::move(l)); }
  static Value map(MapPtr m) { return Value(Kind::Map, std::move(m)); }
  static Value object(ObjectPtr o) { return Value(Kind::Object, std::move(o)); }

  // New, empty, shared containers.
  static Value newList(std::string elemType = "interface {}") {
    auto l = std::make_shared<List>();
    l->elemType = std::move(elemType);
    return list(std::move(l));
  }
  static Value newMap(std::string elemType = "interface {}") {
    auto m = std::make_shared<Map>();
    m->elemType = std::move(elemType);
    return map(std::move(m));
  }
  static Value stringList(std::vector<std::string> items);

  Kind kind() const { return kind_; }
  bool isInvalid() const { return kind_ == Kind::Invalid; }
  bool isNil() const { return kind_ == Kind::Nil; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isString() const { return kind_ == Kind::String; }
  bool isList() const { return kind_ == Kind::List; }
  bool isMap() const { return kind_ == Kind::Map; }
  bool isObject() const { return kind_ == Kind::Object; }
  bool isSignedInt() const { return kind_ >= Kind::Int && kind_ <= Kind::Int64; }
  bool isUnsignedInt() const { return kind_ >= Kind::Uint && kind_ <= Kind::Uintptr; }
  bool isInteger() const { return isSignedInt() || isUnsignedInt(); }
  bool isFloat() const { return kind_ == Kind::Float32 || kind_ == Kind::Float64; }
  bool isNumber() const { return isInteger() || isFloat(); }
  bool isComplex() const { return kind_ == Kind::Complex64 || kind_ == Kind::Complex128; }

  // Accessors: callers check the kind first.
  bool asBool() const { return std::get<bool>(v_); }
  std::int64_t asInt() const { return std::get<std::int64_t>(v_); }
  std::uint64_t asUint() const { return std::get<std::uint64_t>(v_); }
  double asFloat() const { return std::get<double>(v_); }
  std::complex<double> asComplex() const { return std::get<std::complex<double>>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  const ListPtr& asList() const { return std::get<ListPtr>(v_); }
  const MapPtr& asMap() const { return std::get<MapPtr>(v_); }
  const ObjectPtr& asObject() const { return std::get<ObjectPtr>(v_); }

  // Go's %T text: "int", "float64", "[]interface {}", "map[string]interface {}", "<nil>".
  std::string typeName() const;
  // reflect.Kind name: "int", "float64", "slice", "map", "string", "invalid", ...
  std::string kindName() const;

 private:
  using Storage = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double,
                               std::string, ListPtr, MapPtr, ObjectPtr, std::complex<double>>;
  template <class T>
  Value(Kind k, T&& v) : kind_(k), v_(std::forward<T>(v)) {}

  Kind kind_;
  Storage v_;
};

// One field of the struct behind an object (Object::structFields).
struct StructField {
  std::string name;
  Value value;  // a nested pointer field is an object of kind "ptr"
};

// Go's name of a scalar kind ("int", "uint8", "float64", ...).
std::string_view kindName(Kind k);

}  // namespace value
