// File-system tests and copies.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace fs {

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

// Copies the bytes of src to dst, which gets the mode perm, or src's mode
// when perm is FILE_PERM_UNSET. dst is replaced atomically: it is either
// the old file or the whole copy, and never has a wider mode on the way.
// With overwrite false an existing dst file is left alone (success).
// Missing parent directories of dst are created with DIR_PERM. Fails with
// "<op> <path>: <reason>" for the step that failed (open, stat, mkdir,
// read, write, fsync, rename).
plinthor::Status CopyFilePerm(const std::string& src, const std::string& dst, bool overwrite,
                              unsigned perm);
inline plinthor::Status CopyFile(const std::string& src, const std::string& dst, bool overwrite) {
  return CopyFilePerm(src, dst, overwrite, FILE_PERM_UNSET);
}

// Creates a directory and its missing parents (mkdir -p) with mode perm.
plinthor::Status MkdirAll(const std::string& path, unsigned perm);

// The whole content of a regular file. Fails with "open PATH: ..." when it
// cannot be opened, "read PATH: is a directory" for a directory, and refuses
// files over 256 MiB (inputs are configuration files, never that large).
plinthor::Result<std::string> readWholeFile(const std::string& path);

// The names in a directory, without "." and "..", sorted. Fails with
// "open PATH: <reason>".
plinthor::Result<std::vector<std::string>> ReadDirNames(const std::string& path);

}  // namespace fs
