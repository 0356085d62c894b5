// Error values shared by every module: operations return Result<T> (or Status)
// instead of throwing, and a wrapped error reads "message: cause".
#pragma once

#include <optional>
#include <type_traits>
#include <variant>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace plinthor {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : own_(std::move(message)) {}
  Error(std::string message, Error cause)
      : own_(std::move(message)), cause_(std::make_shared<Error>(std::move(cause))) {}

  // The full text: the own message, then ": " and the cause's full text
  // (just the cause's text when the own message is empty).
  std::string message() const {
    if (!cause_) return own_;
    if (own_.empty()) return cause_->message();
    return own_ + ": " + cause_->message();
  }
  // The message without the cause, and the wrapped error (null when none).
  const std::string& own() const { return own_; }
  const Error* cause() const { return cause_.get(); }

  // A new error whose cause is this one.
  Error wrap(std::string message) const { return Error(std::move(message), *this); }

  // A numeric code for errors reported to other programs; 0 when none was
  // set. A wrap does not carry the code of its cause.
  int code() const { return code_; }
  Error withCode(int code) const {
    Error e = *this;
    e.code_ = code;
    return e;
  }

 private:
  std::string own_;
  int code_ = 0;
  std::shared_ptr<const Error> cause_;
};

// The failure side of a Result, as `return fail(...)` produces it.
struct Unexpected {
  Error error;
};

// A value or an error (the std::expected shape; written here because the
// clang used for fuzzing cannot compile libstdc++'s <expected>).
template <class T>
class [[nodiscard]] Result {
 public:
  template <class U = T>
    requires(std::is_constructible_v<T, U &&> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result> &&
             !std::is_same_v<std::remove_cvref_t<U>, Unexpected>)
  Result(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}  // NOLINT: implicit like expected
  Result(Unexpected u) : v_(std::in_place_index<1>, std::move(u.error)) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // The value; only on success (std::bad_variant_access otherwise).
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
  }

  // The error; only on failure (std::bad_variant_access otherwise).
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Unexpected u) : err_(std::move(u.error)) {}  // NOLINT

  bool has_value() const { return !err_.has_value(); }
  explicit operator bool() const { return has_value(); }
  // The error; only on failure.
  const Error& error() const { return *err_; }

 private:
  std::optional<Error> err_;
};

using Status = Result<void>;

inline Unexpected fail(std::string message) { return Unexpected{Error(std::move(message))}; }
inline Unexpected fail(Error e) { return Unexpected{std::move(e)}; }
inline Unexpected fail(std::string message, Error cause) {
  return Unexpected{Error(std::move(message), std::move(cause))};
}

inline Status ok() { return {}; }

}  // namespace plinthor
