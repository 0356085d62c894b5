// The bundle archive: a compressed tar of chosen files, flat, each entry a
// regular file named by its base name, in list order. Entries carry the
// permission bits, size, modification time (rounded to whole seconds, as Go's
// archive/tar does), owner and group ids and names; the headers are those of
// Go's archive/tar (ustar, PAX where a value does not fit). The tar stream is
// compressed on all CPUs, as gzip (ParallelGzipWriter, the default) or as
// zstd with a window over the whole archive (ZstdWriter); both formats hold
// the same tar bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/owner_names.h"
#include "archive/parallel_gzip.h"
#include "archive/zstd_writer.h"
#include "core/error.h"

namespace archive {

// Called with the file bytes archived so far and the total of the listed
// files' sizes (0 when unknown), at most about once per MiB and at the end.
using TgzProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

enum class Compression { Gzip, Zstd };

struct TgzOptions {
  Compression compression = Compression::Gzip;
  GzipOptions gzip;  // used for Gzip
  ZstdOptions zstd;  // used for Zstd; createTgz sets its size hint
  TgzProgress progress;
  std::string passwdPath = "/etc/passwd";  // where owner names are looked up
  std::string groupPath = "/etc/group";
};

// A tar writer over a compressed stream on an open file descriptor.
class TgzWriter {
 public:
  // `fd` stays open and owned by the caller, who also picks its name.
  TgzWriter(int fd, TgzOptions options = {});
  // The same over `out`, which must outlive the writer.
  TgzWriter(ByteSink& out, TgzOptions options = {});

  // The total that progress reports are made against.
  void setTotal(std::uint64_t total) { total_ = total; }

  // Appends the file at `path` (status taken through the open file, so a
  // symbolic link counts as its target), named `relPath` joined with the base
  // name of `path`, or the base name alone when `relPath` is empty.
  // Fails with "open <path>: <reason>", "stat <path>: ...", "read <path>:
  // ...", "<path> is not a regular file", "<path> changed size while being
  // archived", or the output's write error. After a failure the archive is
  // unusable; finish() still must be called to release the threads.
  plinthor::Status addFile(const std::string& path, const std::string& relPath = "");

  // Writes the end-of-archive blocks and the rest of the compressed stream; returns
  // the first error of any write, including those of these last writes.
  plinthor::Status finish();

 private:
  plinthor::Status copyData(int fd, const std::string& path, std::uint64_t size);
  void report(bool force);

  std::unique_ptr<FdSink> ownOut_;  // when made for a descriptor
  std::unique_ptr<CompressSink> sink_;
  OwnerNames names_;
  TgzProgress progress_;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t lastReport_ = 0;
  plinthor::Status status_;
};

// Writes the bundle of `files` to `fd`: every file in order, then the end of
// the archive. Stops at the first file that fails and returns its error; the
// streams are still finished, and a failure while finishing them is returned
// too. The caller opens `fd` (under a temporary name) and closes it.
plinthor::Status createTgz(const std::vector<std::string>& files, int fd, const TgzOptions& options = {});
// The same into `out` (a file or a run of parts).
plinthor::Status createTgz(const std::vector<std::string>& files, ByteSink& out, const TgzOptions& options = {});

// Appends one file to an open archive (see TgzWriter::addFile).
plinthor::Status addToTgz(TgzWriter& tw, const std::string& absPath, const std::string& relPath);

}  // namespace archive
