/*
 * Tells directories from everything else that exists, using one stat-based helper behind both
 * public tests.
 */
#include "utils2/files.h"

#include <sys/stat.h>

#include <cerrno>

#include "log/logger.h"

namespace utils2 {

namespace {
// 1 yes, 0 no, -1 status failure other than "does not exist".
int statIs(const std::string& path, bool wantDir) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
  // stat follows symbolic links, so a link to a directory counts as a directory, and devices or
  // sockets count as files.
  return (S_ISDIR(st.st_mode) == wantDir) ? 1 : 0;
}
}  // namespace

bool IsFile(const std::string& path) {
  const int r = statIs(path, false);
  if (r < 0) logging::warn("Unknown error while checking is the file exists " + path);
  return r == 1;
}

bool IsDir(const std::string& path) {
  const int r = statIs(path, true);
  if (r < 0) logging::warn("Unknown error while checking is the dir exists " + path);
  return r == 1;
}

}  // namespace utils2
