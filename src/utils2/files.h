// File-system tests and copies.
#pragma once

#include <string>

namespace utils2 {

// Named file modes.
inline constexpr unsigned DIR_PERM = 0755;
inline constexpr unsigned FILE_PERM = 0640;
inline constexpr unsigned FILE_PERM_RW_N_N = 0600;
inline constexpr unsigned FILE_PERM_RWX_N_N = 0700;
inline constexpr unsigned FILE_PERM_UNSET = 0;

// True when the path exists and is not a directory. A missing path is false
// silently; any other status failure is false with a warning.
bool IsFile(const std::string& path);
// True when the path exists and is a directory; failures as for IsFile.
bool IsDir(const std::string& path);

}  // namespace utils2
