#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "core/heap.h"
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
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "open " << path << ": cannot read\n";
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace probe

int main(int argc, char** argv) {
  plinthor::prepareHeap();
  auto& modes = probe::registry();
  if (argc < 2 || modes.find(argv[1]) == modes.end()) {
    std::cerr << "usage: plinthor-probe MODE [ARGS...]\nmodes:\n";
    for (const auto& [name, mode] : modes) std::cerr << "  " << name << " " << mode.usage << "\n";
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  return modes.at(argv[1]).fn(args);
}
