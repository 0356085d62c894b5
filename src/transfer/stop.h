// How an image command ends on error. The engines return errors carrying one
// of two codes, and the command driver reports them:
//  - fatal: a date-prefixed line "<message> <cause>" on standard error,
//    status 1;
//  - abort: the error's text on standard error, status 2.
#pragma once

#include <optional>
#include <string>

#include "core/error.h"

namespace transfer {

inline constexpr int kFatalCode = 1;
inline constexpr int kAbortCode = 2;

// A fatal stop: `message`, then the cause's text when there is one.
inline plinthor::Error fatalError(std::string message, std::optional<plinthor::Error> cause = {}) {
  plinthor::Error e = cause ? plinthor::Error(std::move(message), *cause) : plinthor::Error(std::move(message));
  return e.withCode(kFatalCode);
}

// An abort with the error as it reads.
inline plinthor::Error abortError(const plinthor::Error& error) { return error.withCode(kAbortCode); }
inline plinthor::Error abortError(std::string message) { return plinthor::Error(std::move(message)).withCode(kAbortCode); }

}  // namespace transfer
