/*
 * Runs one named mode of a command-line probe and returns that mode's result as the exit status.
 * Modes enter a shared map through ModeRegistrar objects, which must be constructed before main
 * looks the name up; an unknown or missing name prints the list and returns 2. The remaining
 * functions are input and output helpers that report failure by returning false.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/heap.h"
#include "fs/fd.h"
#include "modes.h"

namespace probe {

namespace {
struct Mode {
  const char* usage;
  ModeFn fn;
};
// The map is created on the first call, so a registrar that runs during static initialisation
// finds it ready whatever the order of the source files.
std::map<std::string, Mode>& registry() {
  static std::map<std::string, Mode> modes;
  return modes;
}
}  // namespace

ModeRegistrar::ModeRegistrar(const char* name, const char* usage, ModeFn fn) {
  registry()[name] = Mode{usage, fn};
}

bool readInput(const std::string& path, std::string& out) {
  // Read in one go: inputs of several megabytes are timed against the oracle.
  fs::UniqueFd fd(path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    probe::err("open ", path, ": cannot read\n");
    return false;
  }
  out.clear();
  // The size is just a starting guess: a pipe begins at 0, and reading continues until end of file
  // either way.
  out.resize(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t got = 0;
  for (;;) {
    // Growing a full buffer keeps the read length above zero, since a zero-length read would look
    // like end of file. A pipe's buffer goes from 0 to 4096 to 12288 bytes.
    if (got == out.size()) out.resize(out.size() * 2 + 4096);
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      probe::err("read ", path, ": cannot read\n");
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

void write(std::FILE* f, std::string_view s) { std::fwrite(s.data(), 1, s.size(), f); }

bool readLine(std::string& line) {
  char* buf = nullptr;
  std::size_t cap = 0;
  const ssize_t n = ::getline(&buf, &cap, stdin);
  // "abc\n" gives "abc", and a last line without a newline is kept whole. At end of input the
  // caller's string is left untouched.
  if (n >= 0) line.assign(buf, static_cast<std::size_t>(n) - (n > 0 && buf[n - 1] == '\n' ? 1 : 0));
  // getline may allocate even when it fails, so the buffer is freed on both paths.
  std::free(buf);
  return n >= 0;
}

}  // namespace probe

int main(int argc, char** argv) {
  auto& modes = probe::registry();
  if (argc < 2 || modes.find(argv[1]) == modes.end()) {
    probe::err("usage: plinthor-probe MODE [ARGS...]\nmodes:\n");
    for (const auto& [name, mode] : modes) probe::err("  ", name, " ", mode.usage, "\n");
    return 2;
  }
  // The render mode prepares the heap itself, only for large inputs: the
  // empty template's start-up is timed.
  if (std::string_view(argv[1]) != "render") plinthor::prepareHeap();
  std::vector<std::string> args(argv + 2, argv + argc);
  return modes.at(argv[1]).fn(args);
}
