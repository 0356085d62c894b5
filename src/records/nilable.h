// Go slices and maps that keep nil apart from empty, for record members
// filled from input (see record.h).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace records {

// A Go slice that remembers whether it is nil. An empty one is nil unless it
// was decoded from a list ("[]") or marked with setNonNil; a plain vector
// assigned to it is nil when empty.
template <class T>
class Slice : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  Slice() = default;
  Slice(std::vector<T> v) : std::vector<T>(std::move(v)), nil_(this->empty()) {}  // NOLINT: converts
  bool isNil() const { return nil_ && this->empty(); }
  // Makes an empty slice non-nil, as decoding "[]" or Go's make does.
  void setNonNil() { nil_ = false; }

 private:
  bool nil_ = true;
};

// A Go map with text keys that remembers whether it is nil, like Slice.
template <class T>
class Dict : public std::map<std::string, T> {
 public:
  using std::map<std::string, T>::map;
  Dict() = default;
  Dict(std::map<std::string, T> m) : std::map<std::string, T>(std::move(m)), nil_(this->empty()) {}  // NOLINT
  bool isNil() const { return nil_ && this->empty(); }
  void setNonNil() { nil_ = false; }

 private:
  bool nil_ = true;
};

}  // namespace records
