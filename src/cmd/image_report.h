// How the image commands end on an engine error: a fatal date-prefixed line
// with status 1, or the error's text with status 2 (see transfer/stop.h).
#pragma once

#include <iostream>

#include "core/error.h"

namespace cmd {

[[noreturn]] void reportImageStop(const plinthor::Error& error);

// Ends the command on a failed status.
inline void endOnError(const plinthor::Status& st) {
  std::cout.flush();
  if (!st) reportImageStop(st.error());
}

}  // namespace cmd
