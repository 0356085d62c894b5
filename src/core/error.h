// Error values shared by every module: operations return Result<T> (or Status)
// instead of throwing, and a wrapped error reads "message: cause".
#pragma once

#include <expected>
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

  // The full text: own message, then ": " and the cause's full text.
  std::string message() const {
    if (!cause_) return own_;
    if (own_.empty()) return cause_->message();
    return own_ + ": " + cause_->message();
  }
  const std::string& own() const { return own_; }
  const Error* cause() const { return cause_.get(); }

  // A new error whose cause is this one.
  Error wrap(std::string message) const { return Error(std::move(message), *this); }

 private:
  std::string own_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string message, Error cause) {
  return std::unexpected<Error>(Error(std::move(message), std::move(cause)));
}

inline Status ok() { return {}; }

}  // namespace plinthor
