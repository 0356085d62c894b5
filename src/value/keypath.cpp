/*
 * Follows a path of keys through a value tree by recursion: a map uses up one key, while a list
 * passes the same remaining path to each of its elements.
 */
#include "value/keypath.h"

namespace value {

namespace {

bool absent(const Value& v) { return v.isNil() || v.isInvalid(); }

Value getFrom(const Value& current, const std::vector<std::string>& keys, std::size_t from) {
  if (from == keys.size()) return current;
  if (current.isList()) {
    Value out = Value::newList();
    for (const auto& item : current.asList()->items) {
      Value found = getFrom(item, keys, from);
      // Dropped results shift later positions: path a over [{a: 1}, {}, {a: 3}] gives [1, 3].
      if (!absent(found)) out.asList()->items.push_back(std::move(found));
    }
    return out;
  }
  if (current.isMap()) {
    const auto& items = current.asMap()->items;
    auto it = items.find(keys[from]);
    if (it == items.end()) return Value::nil();
    return getFrom(it->second, keys, from + 1);
  }
  return Value::nil();
}

}  // namespace

Value GetByKey(const Value& current, const std::vector<std::string>& keys) { return getFrom(current, keys, 0); }

}  // namespace value
