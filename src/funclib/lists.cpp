// List functions. They accept any list and return new lists of any (slice
// keeps the list's own element type); a non-list argument fails with the
// reference's text, and nil with the nil-dereference its reflection hits.
#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

using Items = std::vector<Value>;

// The items of a list argument, or the failure for anything else.
Result<const Items*> itemsOf(const Value& v, const std::string& what) {
  // Nil is tested first so that it gets its own failure text and not the one naming a kind. On
  // success the pointer refers to the list's own storage, not a copy, so it must not outlive the
  // list.
  if (v.isNil() || v.isInvalid()) return plinthor::fail(nilDereference());
  if (!v.isList()) return plinthor::fail(what + " " + v.kindName());
  return &v.asList()->items;
}

// A list function of the list and the remaining arguments.
gotmpl::Function listFn(const std::string& what, std::function<Result<Value>(const Items&, Args)> f,
                        bool variadic = false, bool resultIsInterface = false) {
  // The text and the callback are captured by value because the function lives on in the map after
  // this call returns.
  auto body = [what, f](Args a) -> Result<Value> {
    auto items = itemsOf(a[0], what);
    if (!items) return plinthor::fail(items.error());
    return f(**items, a.subspan(1));
  };
  // The second parameter type covers the extra arguments, which reach the callback as its Args.
  if (variadic) return variadicFn({"interface {}", "interface {}"}, body, resultIsInterface);
  return fn({"interface {}"}, body, resultIsInterface);
}

// A linear scan by deep equality, so nested lists and maps match by content. Callers that test
// every item against a growing list take quadratic time.
bool containsValue(const Items& items, const Value& v) {
  for (const Value& x : items)
    if (deepEqual(x, v)) return true;
  return false;
}

}  // namespace

void addListFuncs(gotmpl::FuncMap& m) {
  // The arguments become the items as they are, so a list argument stays one nested item, and no
  // arguments give an empty list.
  for (const char* name : {"list", "tuple"})
    m[name] = variadicFn({"interface {}"}, [](Args a) -> Result<Value> { return anyList({a.begin(), a.end()}); });
  auto push = fn({"interface {}", "interface {}"}, [](Args a) -> Result<Value> {
    auto items = itemsOf(a[0], "Cannot push on type");
    if (!items) return plinthor::fail(items.error());
    // The items are copied first because the list may have other holders, who must not see the new
    // item.
    Items out = **items;
    out.push_back(a[1]);
    return anyList(std::move(out));
  });
  m["push"] = push;
  m["append"] = push;
  m["prepend"] = fn({"interface {}", "interface {}"}, [](Args a) -> Result<Value> {
    auto items = itemsOf(a[0], "Cannot prepend on type");
    if (!items) return plinthor::fail(items.error());
    Items out{a[1]};
    out.insert(out.end(), (*items)->begin(), (*items)->end());
    return anyList(std::move(out));
  });
  // An empty list gives nil and not a failure; front() may not be called on it.
  m["first"] = listFn("Cannot find first on type", [](const Items& l, Args) -> Result<Value> {
    return l.empty() ? Value::nil() : l.front();
  }, false, true);
  m["last"] = listFn("Cannot find last on type", [](const Items& l, Args) -> Result<Value> {
    return l.empty() ? Value::nil() : l.back();
  }, false, true);
  // The empty case is split off because begin() + 1 would pass the end. [1 2 3] gives [2 3], and a
  // single item gives an empty list.
  m["rest"] = listFn("Cannot find rest on type", [](const Items& l, Args) -> Result<Value> {
    return anyList(l.empty() ? Items{} : Items(l.begin() + 1, l.end()));
  }, false, true);
  // The mirror of rest: [1 2 3] gives [1 2], with the same guard for an empty list.
  m["initial"] = listFn("Cannot find initial on type", [](const Items& l, Args) -> Result<Value> {
    return anyList(l.empty() ? Items{} : Items(l.begin(), l.end() - 1));
  }, false, true);
  m["reverse"] = listFn("Cannot find reverse on type", [](const Items& l, Args) -> Result<Value> {
    return anyList(Items(l.rbegin(), l.rend()));
  }, false, true);
  // Drops items by the same emptiness test that default and coalesce use, keeping the order of the
  // others.
  m["compact"] = listFn("Cannot compact on type", [](const Items& l, Args) -> Result<Value> {
    Items out;
    for (const Value& v : l)
      if (!isEmpty(v)) out.push_back(v);
    return anyList(std::move(out));
  }, false, true);
  // Each item is compared with those already kept, so the first of several equal items stays in
  // place: [b a b] gives [b a].
  m["uniq"] = listFn("Cannot find uniq on type", [](const Items& l, Args) -> Result<Value> {
    Items out;
    for (const Value& v : l)
      if (!containsValue(out, v)) out.push_back(v);
    return anyList(std::move(out));
  }, false, true);
  m["without"] = listFn("Cannot find without on type", [](const Items& l, Args omit) -> Result<Value> {
    // Copied into a vector because containsValue takes one. With nothing to omit, the whole list
    // is kept.
    const Items drop(omit.begin(), omit.end());
    Items out;
    for (const Value& v : l)
      if (!containsValue(drop, v)) out.push_back(v);
    return anyList(std::move(out));
  }, true, true);
  // The list is the second argument here, and a nil list answers false before itemsOf could turn
  // it into a failure.
  m["has"] = fn({"interface {}", "interface {}"}, [](Args a) -> Result<Value> {
    if (a[1].isNil() || a[1].isInvalid()) return Value::boolean(false);
    auto items = itemsOf(a[1], "Cannot find has on type");
    if (!items) return plinthor::fail(items.error());
    return Value::boolean(containsValue(**items, a[0]));
  });
  m["slice"] = variadicFn({"interface {}", "interface {}"}, [](Args a) -> Result<Value> {
    if (a[0].isNil() || a[0].isInvalid()) return plinthor::fail(nilDereference());
    if (!a[0].isList()) return plinthor::fail("list should be type of slice or array but " + a[0].kindName());
    const Items& l = a[0].asList()->items;
    // Returns before the indexes are read, so an empty list gives nil even for indexes that would
    // be out of bounds.
    if (l.empty()) return Value::nil();
    // The start is included and the end is not: 1 and 3 on [a b c d] give [b c]. Left out, they
    // default to the whole list.
    const std::int64_t start = a.size() > 1 ? toInt64(a[1]) : 0;
    const auto end = a.size() > 2 ? toInt64(a[2]) : static_cast<std::int64_t>(l.size());
    // Start needs no check against the size, since it may not exceed end. On four items, 4 and 4
    // pass and give an empty list, while 3 and 5 fail. The iterator arithmetic below relies on
    // this.
    if (start < 0 || start > end || end > static_cast<std::int64_t>(l.size()))
      return plinthor::fail("reflect.Value.Slice: slice index out of bounds");
    Value out = Value::newList(a[0].asList()->elemType);
    out.asList()->items.assign(l.begin() + start, l.begin() + end);
    return out;
  }, true);
  m["concat"] = variadicFn({"interface {}"}, [](Args a) -> Result<Value> {
    Items out;
    // Arguments are checked in order, so the first bad one decides the failure. Only one level is
    // joined: [1 2] and [[3]] give [1 2 [3]].
    for (const Value& v : a) {
      if (v.isNil() || v.isInvalid()) return plinthor::fail(nilDereference());
      if (!v.isList()) return plinthor::fail("Cannot concat type " + v.kindName() + " as list");
      const Items& l = v.asList()->items;
      if (out.size() + l.size() > kMaxBuild) return plinthor::fail(tooLarge("concat"));
      out.insert(out.end(), l.begin(), l.end());
    }
    return anyList(std::move(out));
  }, true);
}

}  // namespace funclib
