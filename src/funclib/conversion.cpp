// Conversions: text form, numbers from anything (failures give 0, as the
// reference swallows them), octal texts and text lists.
#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

void addConversionFuncs(gotmpl::FuncMap& m) {
  m["toString"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::string(strval(a[0])); });
  m["atoi"] = fn({"string"}, [](Args a) -> Result<Value> {
    // strconv.Atoi: a syntax error gives 0, an overflow the nearest limit.
    return Value::integer(parseGoInt(a[0].asString(), 10, true).value_or(0));
  });
  m["int64"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::int64(toInt64(a[0])); });
  m["int"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::integer(toInt64(a[0])); });
  m["float64"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::float64(toFloat64(a[0])); });
  m["toDecimal"] = fn({"interface {}"}, [](Args a) -> Result<Value> {
    return Value::int64(parseGoInt(strval(a[0]), 8).value_or(0));
  });
  m["toStrings"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::stringList(strslice(a[0])); });
}

}  // namespace funclib
