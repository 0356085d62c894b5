/*
 * Streams files as tar entries into a gzip or zstd sink, reading file data straight into the
 * sink's own buffer. createTgz adds up the sizes, then drives one TgzWriter: addFile for each path
 * in turn, then finish once. An entry goes out as header, data and zero padding, so an error in
 * one of those steps is kept in status_ and blocks later entries. finish closes the sink whatever
 * happened before.
 */
#include "archive/tgz_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "archive/tar_header.h"
#include "fs/fd.h"
#include "fs/path.h"
#include "core/syserr.h"

namespace archive {

using plinthor::fail;
using plinthor::Status;

namespace {

constexpr std::uint64_t kReportEvery = 1 << 20;
// Two blocks long because finish() writes all of it as the end marker of the tar; addFile takes
// only a prefix to pad an entry.
constexpr char kZeros[2 * kTarBlockSize] = {};

// Seconds of a timestamp rounded to the nearest second, halves up.
std::int64_t roundedSeconds(const timespec& ts) {
  // tv_nsec counts forward from tv_sec even before 1970, so -1.5 s is held as -2 and 500000000 and
  // gives -1.
  return static_cast<std::int64_t>(ts.tv_sec) + (ts.tv_nsec >= 500000000 ? 1 : 0);
}

std::unique_ptr<CompressSink> makeSink(ByteSink& out, const TgzOptions& options) {
  if (options.compression == Compression::Zstd) return std::make_unique<ZstdWriter>(out, options.zstd);
  return std::make_unique<ParallelGzipWriter>(out, options.gzip);
}

// The sink over a caller's descriptor, named as the chosen compressor's options say.
std::unique_ptr<FdSink> fdSink(int fd, const TgzOptions& options) {
  return std::make_unique<FdSink>(
      fd, options.compression == Compression::Zstd ? options.zstd.outputName : options.gzip.outputName);
}

}  // namespace

// ownOut_ is declared before sink_, so it is built first and destroyed last, as sink_ writes to
// it. options.progress can be moved because no later initialiser reads it.
TgzWriter::TgzWriter(int fd, TgzOptions options)
    : ownOut_(fdSink(fd, options)),
      sink_(makeSink(*ownOut_, options)),
      names_(options.passwdPath, options.groupPath),
      progress_(std::move(options.progress)) {}

TgzWriter::TgzWriter(ByteSink& out, TgzOptions options)
    : sink_(makeSink(out, options)),
      names_(options.passwdPath, options.groupPath),
      progress_(std::move(options.progress)) {}

void TgzWriter::report(bool force) {
  if (!progress_) return;
  // done_ never falls below lastReport_, so the unsigned difference cannot wrap.
  if (!force && done_ - lastReport_ < kReportEvery) return;
  lastReport_ = done_;
  progress_(done_, total_);
}

Status TgzWriter::copyData(int fd, const std::string& path, std::uint64_t size) {
  std::uint64_t left = size;
  while (left > 0) {
    auto room = sink_->room();
    if (!room) return fail(room.error());
    // Capped by the size given in the header, so a growing file cannot put surplus bytes into the
    // entry.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, room->size()));
    ssize_t n = ::read(fd, room->data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(plinthor::pathError("read", path, errno));
    }
    if (n == 0) return fail(path + " changed size while being archived");
    if (auto s = sink_->commit(static_cast<std::size_t>(n)); !s) return s;
    left -= static_cast<std::uint64_t>(n);
    done_ += static_cast<std::uint64_t>(n);
    report(false);
  }
  // A file that grew since its status was taken would not match its header.
  char extra;
  ssize_t n;
  do {
    n = ::read(fd, &extra, 1);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail(plinthor::pathError("read", path, errno));
  if (n > 0) return fail(path + " changed size while being archived");
  return plinthor::ok();
}

Status TgzWriter::addFile(const std::string& path, const std::string& relPath) {
  // Only failures from the header on set status_; a path that cannot be opened, for example,
  // leaves the writer usable for the next file.
  if (!status_) return status_;
  // Failures before the header is written leave the archive consistent.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(plinthor::pathError("open", path, errno));
  fs::UniqueFd closer(fd);
  // Taken from the descriptor that is read below, so size and type belong to the same file even if
  // the path is replaced meanwhile.
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(plinthor::pathError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return fail(path + " is not a regular file");
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  TarEntry e;
  std::string base = fs::Base(path);
  e.name = relPath.empty() ? base : fs::Clean(relPath + "/" + base);
  // Drops the file type bits: 0100644 becomes 0644.
  e.mode = static_cast<std::int64_t>(st.st_mode & 07777);
  e.uid = st.st_uid;
  e.gid = st.st_gid;
  e.uname = names_.user(st.st_uid);
  e.gname = names_.group(st.st_gid);
  e.size = static_cast<std::int64_t>(st.st_size);
  e.mtime = roundedSeconds(st.st_mtim);

  // From here on a failure leaves a partial entry: the archive is unusable.
  std::string header = encodeTarHeader(e);
  Status s = sink_->write(header.data(), header.size());
  if (s) s = copyData(fd, path, static_cast<std::uint64_t>(st.st_size));
  // Fills up the last block: with tar's 512-byte blocks, 1000 bytes of data take 24 zeros.
  if (s) s = sink_->write(kZeros, tarPadding(static_cast<std::uint64_t>(st.st_size)));
  if (!s) status_ = s;
  return s;
}

Status TgzWriter::finish() {
  Status end = status_;
  if (end) end = sink_->write(kZeros, sizeof kZeros);
  // Runs even after an error, which skips only the end marker; the earlier error is returned in
  // preference to one from closing.
  Status closed = sink_->finish();
  report(true);
  if (!end) return end;
  return closed;
}

Status addToTgz(TgzWriter& tw, const std::string& absPath, const std::string& relPath) {
  return tw.addFile(absPath, relPath);
}

Status createTgz(const std::vector<std::string>& files, int fd, const TgzOptions& options) {
  // The temporary sink lives until the full expression ends, so it outlasts the call that writes
  // to it.
  return createTgz(files, *fdSink(fd, options), options);
}

Status createTgz(const std::vector<std::string>& files, ByteSink& out, const TgzOptions& options) {
  std::uint64_t total = 0;
  for (const auto& f : files) {
    struct stat st;
    // Files that cannot be examined count as nothing here; addFile reports them when their turn
    // comes.
    if (::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
  }
  TgzOptions opts = options;
  // The archive is the files plus about a header block or two each.
  if (opts.zstd.sizeHint == 0) opts.zstd.sizeHint = total + 2 * kTarBlockSize * (files.size() + 1);
  TgzWriter tw(out, std::move(opts));
  tw.setTotal(total);
  Status added;
  for (const auto& f : files) {
    added = addToTgz(tw, f, "");
    if (!added) break;
  }
  Status finished = tw.finish();
  if (!added) return added;
  return finished;
}

}  // namespace archive
