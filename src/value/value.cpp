/*
 * Supplies the default answers of opaque objects, a builder for string lists, and the Go type and
 * kind names of values. The object defaults all report "nothing here", so a subclass overrides
 * just what it supports.
 */
#include "value/value.h"

namespace value {

// These defaults cannot have bodies inside the class, since Value and StructField are still
// incomplete where the header defines Object.
std::optional<Value> Object::field(std::string_view) const { return std::nullopt; }

std::optional<Method> Object::method(std::string_view) const { return std::nullopt; }

std::vector<StructField> Object::structFields() const { return {}; }

std::optional<Value> Object::underlying() const { return std::nullopt; }

std::optional<plinthor::Result<Value>> Object::jsonValue() const { return std::nullopt; }

Value Value::stringList(std::vector<std::string> items) {
  auto l = std::make_shared<List>();
  l->elemType = "string";
  l->items.reserve(items.size());
  for (auto& s : items) l->items.push_back(Value::string(std::move(s)));
  return list(std::move(l));
}

std::string_view kindName(Kind k) {
  switch (k) {
    case Kind::Invalid: return "invalid";
    // Go reflects an untyped nil as the zero reflect.Value, whose kind is Invalid, so both kinds
    // share a name.
    case Kind::Nil: return "invalid";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Int8: return "int8";
    case Kind::Int16: return "int16";
    case Kind::Int32: return "int32";
    case Kind::Int64: return "int64";
    case Kind::Uint: return "uint";
    case Kind::Uint8: return "uint8";
    case Kind::Uint16: return "uint16";
    case Kind::Uint32: return "uint32";
    case Kind::Uint64: return "uint64";
    case Kind::Uintptr: return "uintptr";
    case Kind::Float32: return "float32";
    case Kind::Float64: return "float64";
    case Kind::String: return "string";
    case Kind::List: return "slice";
    case Kind::Map: return "map";
    case Kind::Object: return "ptr";
    case Kind::Complex64: return "complex64";
    case Kind::Complex128: return "complex128";
  }
  // Reached only when k holds a number outside the enum, as the switch covers every kind.
  return "invalid";
}

std::string Value::typeName() const {
  switch (kind_) {
    case Kind::Invalid:
    case Kind::Nil: return "<nil>";
    // The element type is part of the name: stringList gives []string, a default newList gives
    // []interface {}.
    case Kind::List: return "[]" + asList()->elemType;
    case Kind::Map: return "map[string]" + asMap()->elemType;
    case Kind::Object: return asObject()->typeName();
    default: return std::string(value::kindName(kind_));
  }
}

std::string Value::kindName() const {
  // An object names its own kind, possibly "struct", where the table above could only answer
  // "ptr".
  if (kind_ == Kind::Object) return asObject()->kindName();
  return std::string(value::kindName(kind_));
}

}  // namespace value
