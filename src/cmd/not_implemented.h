// Commands whose behaviour arrives in later work fail clearly in the meantime.
#pragma once

#include <string>

#include "core/error.h"

namespace cmd {

inline plinthor::Status notImplemented(const std::string& command) {
  return plinthor::fail("the command [" + command + "] is not implemented yet");
}

}  // namespace cmd
