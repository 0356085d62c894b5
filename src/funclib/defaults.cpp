// Defaults and emptiness, JSON output, deep copies and deliberate failure.
#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"
#include "json/json.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

void addDefaultFuncs(gotmpl::FuncMap& m) {
  m["default"] = variadicFn({"interface {}", "interface {}"}, [](Args a) -> Result<Value> {
    if (a.size() < 2 || isEmpty(a[1])) return a[0];
    return a[1];
  }, true);
  m["empty"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::boolean(isEmpty(a[0])); });
  m["coalesce"] = variadicFn({"interface {}"}, [](Args a) -> Result<Value> {
    for (const Value& v : a)
      if (!isEmpty(v)) return v;
    return Value::nil();
  }, true);
  m["ternary"] = fn({"interface {}", "interface {}", "bool"}, [](Args a) -> Result<Value> {
    return a[2].asBool() ? a[0] : a[1];
  }, true);
  // An encoding failure gives the empty text: the error is dropped, not reported.
  m["toJson"] = fn({"interface {}"}, [](Args a) -> Result<Value> {
    return Value::string(json::marshalJson(a[0]).value_or(std::string()));
  });
  m["toPrettyJson"] = fn({"interface {}"}, [](Args a) -> Result<Value> {
    return Value::string(json::marshalJsonIndent(a[0], "", "  ").value_or(std::string()));
  });
  m["deepCopy"] = fn({"interface {}"}, [](Args a) -> Result<Value> {
    if (a[0].isNil() || a[0].isInvalid()) return plinthor::fail("reflect: call of reflect.Value.Type on zero Value");
    return deepCopy(a[0]);
  }, true);
  m["fail"] = fn({"string"}, [](Args a) -> Result<Value> { return plinthor::fail(a[0].asString()); });
}

}  // namespace funclib
