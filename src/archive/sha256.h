// SHA-256 digests of files, read in one streaming pass (the hasher itself
// is core/sha256.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/sha256.h"

namespace archive {

// The digest of what can be read from `fd` up to its end. Fails with
// "read <path>: <reason>" (`path` only names the file in the message).
// `onRead`, when given, is told the size of every piece read.
plinthor::Result<std::string> sha256OfFd(int fd, const std::string& path,
                                         const std::function<void(std::uint64_t)>& onRead = {});

// The digest of the file's contents. Fails with "open <path>: <reason>" when
// the file cannot be opened, else as sha256OfFd; callers that report the two
// cases differently open the file themselves and call sha256OfFd.
plinthor::Result<std::string> sha256OfFile(const std::string& path);

}  // namespace archive
