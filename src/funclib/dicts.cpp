// Dictionary functions. Dictionaries are shared by reference: set, unset
// and the merges change the map they are given, and every holder sees it.
#include <algorithm>

#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

const char* const kDict = "map[string]interface {}";

// A map argument's entries; nil stands for an empty map.
const std::map<std::string, Value>& entries(const Value& v) {
  static const std::map<std::string, Value> none;
  return v.isMap() ? v.asMap()->items : none;
}

// Deep merge of src into dst. Nested maps merge in place; otherwise a key
// takes src's value when dst lacks it or holds an empty value, or always
// under overwrite (also with an empty src value). A non-empty dst value
// stays when src offers a map or list for it without overwrite, and when src
// offers a map even with overwrite.
void mergeInto(value::Map& dst, const value::Map& src, bool overwrite, int depth) {
  for (const auto& [key, s] : src.items) {
    auto it = dst.items.find(key);
    const bool has = it != dst.items.end();
    if (s.isNil() || s.isInvalid()) {
      if (overwrite) dst.items[key] = s;
      continue;
    }
    if (s.isMap()) {
      if (has && it->second.isMap() && it->second.asMap() != s.asMap() && depth < kMaxDepth)
        mergeInto(*it->second.asMap(), *s.asMap(), overwrite, depth + 1);
      if (has && !isEmpty(it->second)) continue;
      dst.items[key] = s;
      continue;
    }
    if (s.isList() && has && !isEmpty(it->second) && !overwrite) continue;
    if (overwrite || !has || isEmpty(it->second)) dst.items[key] = s;
  }
}

gotmpl::Function mergeFn(bool overwrite) {
  return variadicFn({kDict, kDict}, [overwrite](Args a) -> Result<Value> {
    Value dst = a[0].isMap() ? a[0] : Value::newMap();
    for (const Value& src : a.subspan(1))
      if (src.isMap()) mergeInto(*dst.asMap(), *src.asMap(), overwrite, 0);
    return dst;
  }, true);
}

// A new map of the entries whose key is (keep) or is not (!keep) among the keys.
Value filterKeys(const Value& d, Args keys, bool keep) {
  Value out = Value::newMap();
  for (const auto& entry : entries(d)) {
    const std::string& k = entry.first;  // a plain name: clang 14 cannot capture a structured binding
    const bool listed = std::any_of(keys.begin(), keys.end(), [&](const Value& x) { return x.asString() == k; });
    if (listed == keep) out.asMap()->items.emplace(k, entry.second);
  }
  return out;
}

}  // namespace

void addDictFuncs(gotmpl::FuncMap& m) {
  m["dict"] = variadicFn({"interface {}"}, [](Args a) -> Result<Value> {
    Value out = Value::newMap();
    for (std::size_t i = 0; i < a.size(); i += 2)
      out.asMap()->items[strval(a[i])] = i + 1 < a.size() ? a[i + 1] : Value::string("");
    return out;
  });
  m["set"] = fn({kDict, "string", "interface {}"}, [](Args a) -> Result<Value> {
    if (!a[0].isMap() || a[0].asMap()->isNil) return plinthor::fail("assignment to entry in nil map");
    a[0].asMap()->items[a[1].asString()] = a[2];
    return a[0];
  });
  m["unset"] = fn({kDict, "string"}, [](Args a) -> Result<Value> {
    if (a[0].isMap()) a[0].asMap()->items.erase(a[1].asString());
    return a[0];
  });
  m["hasKey"] = fn({kDict, "string"}, [](Args a) -> Result<Value> {
    return Value::boolean(entries(a[0]).count(a[1].asString()) > 0);
  });
  m["pluck"] = variadicFn({"string", kDict}, [](Args a) -> Result<Value> {
    std::vector<Value> out;
    for (const Value& d : a.subspan(1)) {
      auto it = entries(d).find(a[0].asString());
      if (it != entries(d).end()) out.push_back(it->second);
    }
    return anyList(std::move(out));
  });
  // Go ranges maps in random order; key order is one of those orders.
  m["keys"] = variadicFn({kDict}, [](Args a) -> Result<Value> {
    std::vector<std::string> out;
    for (const Value& d : a)
      for (const auto& [k, v] : entries(d)) out.push_back(k);
    return Value::stringList(std::move(out));
  });
  m["values"] = fn({kDict}, [](Args a) -> Result<Value> {
    std::vector<Value> out;
    for (const auto& [k, v] : entries(a[0])) out.push_back(v);
    return anyList(std::move(out));
  });
  m["pick"] = variadicFn({kDict, "string"}, [](Args a) -> Result<Value> { return filterKeys(a[0], a.subspan(1), true); });
  m["omit"] = variadicFn({kDict, "string"}, [](Args a) -> Result<Value> { return filterKeys(a[0], a.subspan(1), false); });
  m["merge"] = mergeFn(false);
  m["mergeOverwrite"] = mergeFn(true);
}

}  // namespace funclib
