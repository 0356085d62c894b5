// How the image commands end on an engine error: a fatal date-prefixed line
// with status 1, or the error's text with status 2 (see transfer/stop.h).
#pragma once

#include "core/error.h"
#include "core/stdout_stream.h"

namespace cmd {

[[noreturn]] void reportImageStop(const plinthor::Error& error);

// Ends the command on a failed status.
inline void endOnError(const plinthor::Status& st) {
  plinthor::stdoutStream().flush();
  if (!st) reportImageStop(st.error());
}

}  // namespace cmd
