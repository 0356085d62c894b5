// Defaults and emptiness, JSON output, deep copies and deliberate failure.
#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"
#include "json/json.h"

#include <unordered_set>

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

// The value tree encoding/json writes for `v`: objects become what their
// marshaller or named integer type gives (a date's RFC 3339 text, a
// version's text, a duration's nanoseconds), inside lists and maps too.
// Nullopt when nothing needs replacing, which also leaves a container that
// holds itself to the encoder's cycle check.
std::optional<Result<Value>> jsonReady(const Value& v, std::unordered_set<const void*>& onPath) {
  if (v.isObject()) {
    auto j = v.asObject()->jsonValue();
    if (!j || !*j) return j;
    if (auto inner = jsonReady(**j, onPath)) return inner;
    return j;
  }
  if (!v.isList() && !v.isMap()) return std::nullopt;
  if (v.isMap() && v.asMap()->isNil) return Result<Value>(Value::nil());
  const void* id = v.isList() ? static_cast<const void*>(v.asList().get()) : v.asMap().get();
  if (!onPath.insert(id).second) return std::nullopt;
  std::optional<Result<Value>> out;
  if (v.isList()) {
    const auto& items = v.asList()->items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto r = jsonReady(items[i], onPath);
      if (!r) continue;
      if (!*r) {
        out = std::move(r);
        break;
      }
      if (!out) {
        out = Result<Value>(Value::newList(v.asList()->elemType));
        (*out)->asList()->items = items;
      }
      (*out)->asList()->items[i] = std::move(**r);
    }
  } else {
    const auto& items = v.asMap()->items;
    for (const auto& [k, item] : items) {
      auto r = jsonReady(item, onPath);
      if (!r) continue;
      if (!*r) {
        out = std::move(r);
        break;
      }
      if (!out) {
        out = Result<Value>(Value::newMap(v.asMap()->elemType));
        (*out)->asMap()->items = items;
      }
      (*out)->asMap()->items[k] = std::move(**r);
    }
  }
  onPath.erase(id);
  return out;
}

// encoding/json's text of a value, or the empty text when it cannot be written.
std::string jsonText(const Value& v, bool pretty) {
  std::unordered_set<const void*> onPath;
  auto ready = jsonReady(v, onPath);
  if (ready && !*ready) return std::string();
  const Value& w = ready ? **ready : v;
  auto r = pretty ? json::marshalJsonIndent(w, "", "  ") : json::marshalJson(w);
  return r.value_or(std::string());
}

}  // namespace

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
  m["toJson"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::string(jsonText(a[0], false)); });
  m["toPrettyJson"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::string(jsonText(a[0], true)); });
  m["deepCopy"] = fn({"interface {}"}, [](Args a) -> Result<Value> {
    if (a[0].isNil() || a[0].isInvalid()) return plinthor::fail("reflect: call of reflect.Value.Type on zero Value");
    return deepCopy(a[0]);
  }, true);
  m["fail"] = fn({"string"}, [](Args a) -> Result<Value> { return plinthor::fail(a[0].asString()); });
}

}  // namespace funclib
