// The plain logger of the image commands: "YYYY/MM/DD HH:MM:SS message".
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace logging {

std::string formatPlain(std::time_t when, std::string_view message);
// Writes the line to standard error and ends the process with status 1.
// The error's text follows the message after a single space.
[[noreturn]] void plainFatal(std::string_view message, const std::optional<plinthor::Error>& error = {});

}  // namespace logging
