// Type and kind tests with the names Go prints ("[]interface {}",
// "map[string]interface {}", "float64"; kind "slice", "map", "invalid").
#include "gofmt/fmt.h"
#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

// An invalid value has no type name to ask for, so it is answered here with "<nil>".
std::string typeText(const Value& v) { return v.isInvalid() ? "<nil>" : v.typeName(); }
// A nil value counts as "invalid" too, although typeText still gives its type name when the value
// itself is valid.
std::string kindText(const Value& v) { return v.isNil() || v.isInvalid() ? "invalid" : v.kindName(); }

}  // namespace

void addReflectFuncs(gotmpl::FuncMap& m) {
  m["typeOf"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::string(typeText(a[0])); });
  // The name comes first and the value last, so a template can pipe the value in.
  m["typeIs"] = fn({"string", "interface {}"}, [](Args a) -> Result<Value> {
    return Value::boolean(a[0].asString() == typeText(a[1]));
  });
  // Also accepts a pointer to the named type: "T" matches both "T" and "*T". The reverse does not
  // hold, so asking for "*T" on a plain "T" is false.
  m["typeIsLike"] = fn({"string", "interface {}"}, [](Args a) -> Result<Value> {
    const std::string t = typeText(a[1]);
    return Value::boolean(a[0].asString() == t || "*" + a[0].asString() == t);
  });
  m["kindOf"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::string(kindText(a[0])); });
  m["kindIs"] = fn({"string", "interface {}"}, [](Args a) -> Result<Value> {
    return Value::boolean(a[0].asString() == kindText(a[1]));
  });
  m["deepEqual"] = fn({"interface {}", "interface {}"}, [](Args a) -> Result<Value> {
    return Value::boolean(deepEqual(a[0], a[1]));
  });
}

}  // namespace funclib
