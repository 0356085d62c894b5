// Functions callable from templates. A caller installs a FuncMap before
// parsing; each function declares the Go types of its parameters, so the
// engine converts and checks arguments the way Go's text/template does
// (literals take the parameter's type, "wrong type for value; expected int;
// got float64", "wrong number of args for f: want 2 got 1").
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "value/value.h"

namespace gotmpl {

// How a parameter type takes its argument.
enum class ParamClass : std::uint8_t {
  Any,      // interface {}: anything; an absent value arrives as nil
  Reflect,  // reflect.Value: the raw value, an absent one arrives as Invalid
  Bool,
  Int,      // any signed integer kind (see kind)
  Uint,     // any unsigned integer kind
  Float,
  Complex,
  String,
  Nillable,  // slices, maps, pointers, other interfaces: nil allowed
  Other,     // any other named type
};

// A parameter's Go type, by its spelling: "string", "int", "float64",
// "interface {}", "[]interface {}", "map[string]interface {}", "reflect.Value",
// "*semver.Version", "error", ...
struct Param {
  Param(const char* goType) : Param(std::string(goType)) {}  // NOLINT: a type by its spelling
  Param(std::string goType);                                 // NOLINT
  std::string name;
  ParamClass cls;
  value::Kind kind;  // the scalar kind for Bool/Int/Uint/Float/Complex/String
};

using Callable = std::function<plinthor::Result<value::Value>(std::span<const value::Value> args)>;

struct Function {
  // Parameter types; when variadic, the last one is the element type of the
  // trailing "...T" parameter.
  std::vector<Param> params;
  bool variadic = false;
  // True when Go declares the result as interface {} (affects only what a
  // field access on the result reports as its type in error texts).
  bool resultIsInterface = false;
  // Go's result count of a method a template cannot call (several results,
  // the last not an error); 0 for a callable one.
  int unusableResults = 0;
  // The result type is the error interface (a nil result is not "no value").
  bool returnsError = false;
  // Returns the value, or the error that stops the rendering ("error calling
  // NAME: ..."). An exception it throws is reported the same way.
  Callable fn;
};

using FuncMap = std::unordered_map<std::string, Function>;

// Functions found by name when a template first asks for them, so that a
// template pays only for the functions it calls.
class FuncSource {
 public:
  virtual ~FuncSource() = default;
  // The function of that name, or null. The result stays valid while the
  // source lives; safe to call from several threads.
  virtual const Function* find(std::string_view name) const = 0;
};

// A function as a value (what `call` invokes), e.g. a field of an object.
class FuncValue : public value::Object {
 public:
  FuncValue(Function f, std::string goType) : fn_(std::move(f)), type_(std::move(goType)) {}
  std::string typeName() const override { return type_; }
  std::string kindName() const override { return "func"; }
  std::string defaultText() const override;
  const Function& function() const { return fn_; }

 private:
  Function fn_;
  std::string type_;
};

// Go's truth of a value: false for the zero of its kind, empty containers,
// nil and absent values.
bool isTrue(const value::Value& v);

}  // namespace gotmpl
