/*
 * Hands out one shared stream over C's stdout, built on first call.
 */
#include "core/stdout_stream.h"

#include <ext/stdio_sync_filebuf.h>

#include <cstdio>

namespace plinthor {

std::ostream& stdoutStream() {
  static __gnu_cxx::stdio_sync_filebuf<char> buf(stdout);
  static std::ostream out(&buf);
  return out;
}

}  // namespace plinthor
