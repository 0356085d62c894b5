#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "core/heap.h"
#include "fs/fd.h"
#include "modes.h"

namespace probe {

namespace {
struct Mode {
  const char* usage;
  ModeFn fn;
};
std::map<std::string, Mode>& registry() {
  static std::map<std::string, Mode> modes;
  return modes;
}
}  // namespace

ModeRegistrar::ModeRegistrar(const char* name, const char* usage, ModeFn fn) {
  registry()[name] = Mode{usage, fn};
}

bool readInput(const std::string& path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
  }
  // Read in one go: inputs of several megabytes are timed against the oracle.
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    std::cerr << "open " << path << ": cannot read\n";
    return false;
  }
  out.clear();
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) out.resize(out.size() * 2 + 4096);
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::cerr << "read " << path << ": cannot read\n";
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace probe

int main(int argc, char** argv) {
  auto& modes = probe::registry();
  if (argc < 2 || modes.find(argv[1]) == modes.end()) {
    std::cerr << "usage: plinthor-probe MODE [ARGS...]\nmodes:\n";
    for (const auto& [name, mode] : modes) std::cerr << "  " << name << " " << mode.usage << "\n";
    return 2;
  }
  // The render mode prepares the heap itself, only for large inputs: the
  // empty template's start-up is timed.
  if (std::string_view(argv[1]) != "render") plinthor::prepareHeap();
  std::vector<std::string> args(argv + 2, argv + argc);
  return modes.at(argv[1]).fn(args);
}
