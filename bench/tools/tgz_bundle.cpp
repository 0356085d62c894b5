// Whole-process driver for bench/tgz_bundle.sh:
//   bench_tgz_bundle tgz [--chunk BYTES] [--threads N] [--level L] OUT FILE...
//   bench_tgz_bundle sha256 FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/sha256.h"
#include "archive/tgz_writer.h"

namespace {

// The status 2 marks a wrong command line, while failures during the work itself return 1.
int usage() {
  std::fprintf(stderr,
               "usage: bench_tgz_bundle tgz [--chunk BYTES] [--threads N] [--level L] OUT FILE...\n"
               "       bench_tgz_bundle sha256 FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  // With any other number of arguments, sha256 falls through to the tgz test below and ends in the
  // usage text.
  if (args[0] == "sha256" && args.size() == 2) {
    auto d = archive::sha256OfFile(args[1]);
    if (!d) {
      std::fprintf(stderr, "%s\n", d.error().message().c_str());
      return 1;
    }
    std::printf("%s\n", d->c_str());
    return 0;
  }
  if (args[0] != "tgz") return usage();
  archive::TgzOptions opts;
  std::size_t i = 1;
  // Options are taken as name and value pairs until an argument doesn't start with "--". For "tgz
  // --level 6 out.tgz a", i goes from 1 to 3 and args[3] is the output. The i + 1 test guarantees
  // that a value exists.
  for (; i + 1 < args.size() && args[i].rfind("--", 0) == 0; i += 2) {
    unsigned long v = std::stoul(args[i + 1]);
    if (args[i] == "--chunk") opts.gzip.chunkSize = v;
    else if (args[i] == "--threads") opts.gzip.threads = static_cast<unsigned>(v);
    else if (args[i] == "--level") opts.gzip.level = static_cast<int>(v);
    else return usage();
  }
  if (i >= args.size()) return usage();
  int fd = ::open(args[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::perror(args[i].c_str());
    return 1;
  }
  std::vector<std::string> files(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  auto s = archive::createTgz(files, fd, opts);
  // The descriptor is closed whether or not the archive was written. A close error is printed only
  // after a successful write, so an earlier error is the one reported.
  if (::close(fd) != 0 && s) {
    std::perror("close");
    return 1;
  }
  if (!s) {
    std::fprintf(stderr, "%s\n", s.error().message().c_str());
    return 1;
  }
  return 0;
}
