// plinthor-probe: a developer tool that answers the reference oracle's modes
// (same arguments, same output) from plinthor's own code, so any corpus can be
// run through both and compared byte for byte. Each mode file registers itself.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace probe {

// Returns the process exit status: 0 success, 1 error (text on stderr), 2 usage.
using ModeFn = int (*)(const std::vector<std::string>& args);

struct ModeRegistrar {
  ModeRegistrar(const char* name, const char* usage, ModeFn fn);
};

// Reads a FILE argument; "-" is standard input. Returns false on failure
// (after printing the reason on stderr).
bool readInput(const std::string& path, std::string& out);
// The next line of standard input without its newline; false at the end.
bool readLine(std::string& line);

// Standard output and error go through stdio: iostreams would be set up by
// every run, and the empty template's start-up is timed.
void write(std::FILE* f, std::string_view s);
template <typename... Parts>
void out(const Parts&... parts) {
  (write(stdout, parts), ...);
}
template <typename... Parts>
void err(const Parts&... parts) {
  (write(stderr, parts), ...);
}

}  // namespace probe
