// Texts of operating-system failures in the same words the rest of the
// ecosystem (Go tools, shell) prints them: lower-case, no trailing period.
#pragma once

#include <string>
#include <string_view>

namespace plinthor {

// "no such file or directory" for ENOENT, and so on.
std::string errnoText(int err);
// "killed" for SIGKILL, "terminated" for SIGTERM, ...
std::string signalText(int sig);
// "<op> <path>: <errno text>", e.g. "mkdir /x: permission denied".
std::string pathError(std::string_view op, std::string_view path, int err);

}  // namespace plinthor
