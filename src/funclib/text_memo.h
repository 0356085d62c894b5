// A small per-thread memo keyed by text, for results that are costly to build
// and often asked for again within one rendering (compiled regular
// expressions, parsed version constraints). It holds at most kCapacity
// entries and starts afresh when full, so odd inputs cannot grow it without
// bound.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace funclib {

template <typename T>
class TextMemo {
 public:
  static constexpr std::size_t kCapacity = 256;

  // The value stored for key, or nullptr.
  const T* find(std::string_view key) const {
    auto it = items_.find(std::string(key));
    return it == items_.end() ? nullptr : &it->second;
  }

  // Stores value under key and returns the stored copy.
  const T& put(std::string_view key, T value) {
    if (items_.size() >= kCapacity) items_.clear();
    return items_.insert_or_assign(std::string(key), std::move(value)).first->second;
  }

  // The value for key, built by make(key) on first use.
  template <typename Make>
  const T& get(std::string_view key, Make&& make) {
    if (const T* hit = find(key)) return *hit;
    return put(key, make(key));
  }

 private:
  std::unordered_map<std::string, T> items_;
};

}  // namespace funclib
