// A strict streaming reader for flat tar archives such as the image bundle:
// only regular files whose names are plain file names are accepted, so
// every check runs on the header as it streams past and an archive that
// would write anywhere but one directory is refused before any of its data
// is used. General-purpose readers accept links, devices and paths and leave
// it to the caller to refuse them afterwards; this one never yields them.
//
// Headers read: POSIX ustar and GNU tar's, a PAX extended header before an
// entry ("path" and "size" are used, other keys ignored), PAX global headers
// (ignored) and GNU long names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/decompress.h"
#include "core/error.h"

namespace archive {

// One regular file of the archive.
struct TarFileEntry {
  std::string name;         // a plain file name: no '/', not "." or ".."
  unsigned mode = 0;        // permission bits as recorded (07777)
  std::uint64_t size = 0;   // bytes of data
};

// Why a name is not a plain file name ("an absolute name", "a name with a
// directory part", ...), or empty when it is one.
std::string flatNameProblem(std::string_view name);

class TarReader {
 public:
  explicit TarReader(ByteSource& in) : in_(in) {}
  // A reader for an archive that is only read, never extracted (an image's
  // docker-archive tar with its legacy layer directories and links): with
  // `passOver`, an entry that is not a regular file with a plain name is
  // skipped, data and all, instead of refused.
  TarReader(ByteSource& in, bool passOver) : in_(in), passOver_(passOver) {}

  // Moves past what is left of the current entry and reads the next
  // header. Returns nullopt at the end-of-archive block. Errors:
  //   "entry [NAME]: a symbolic link is refused" (hard link, directory,
  //   character device, block device, FIFO, "an entry of type 'X'"),
  //   "entry [NAME]: a name with a directory part is refused" (see
  //   flatNameProblem), "damaged tar header at offset N: <what>",
  //   "the archive ends unexpectedly", or the source's error.
  plinthor::Result<std::optional<TarFileEntry>> next();

  // Reads the current entry's data: up to `cap` bytes, 0 at its end.
  plinthor::Result<std::size_t> read(char* buf, std::size_t cap);

  // Offset in the uncompressed archive of the next byte to read.
  std::uint64_t offset() const { return offset_; }

 private:
  plinthor::Status readFull(char* buf, std::size_t n);
  plinthor::Status skip(std::uint64_t n);
  plinthor::Result<std::string> readExtended(std::uint64_t size, std::uint64_t headerOffset);

  ByteSource& in_;
  std::uint64_t offset_ = 0;
  std::uint64_t left_ = 0;     // data bytes of the current entry not yet read
  std::uint64_t padding_ = 0;  // zero bytes after them
  bool ended_ = false;
  bool passOver_ = false;
};

}  // namespace archive
