// Files that are either as they were or complete. Every file the tool writes
// goes through AtomicFile: the bytes go to a temporary file in the target's
// directory, which takes the target's name only when Commit() succeeds.
// While it exists the temporary file is also removed when a fatal signal
// ends the process (fs/signal_cleanup.h).
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "fs/fd.h"

namespace fs {

class AtomicFile {
 public:
  struct Options {
    // Permission bits of the new file, set exactly (the umask neither widens
    // nor narrows them) before any byte is written.
    unsigned mode = 0640;
    // When the target already exists as a regular file, the new file takes
    // its permission bits instead of `mode`, so rewriting a file keeps the
    // mode an operator gave it.
    bool keepExistingMode = false;
    // A fixed temporary path in the target's directory instead of a fresh
    // hidden name, for callers whose partial file must be found under a
    // known name. An existing file or link there is removed first.
    std::string tempPath = {};
  };

  // Creates the temporary file "<dir>/.<name>.tmp-XXXXXX" next to path
  // (never following a link, never reusing an existing name). Fails with
  // "open <temporary>: <reason>" when the directory is missing or not
  // writable, and with "open <temporary>: interrupted" once a fatal signal
  // is being handled.
  static plinthor::Result<AtomicFile> Create(const std::string& path, Options options);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  // Removes the temporary file unless Commit() succeeded.
  ~AtomicFile();

  // Appends data; fails with "write <temporary>: <reason>" (for example "no
  // space left on device").
  plinthor::Status Write(std::string_view data);
  // The open temporary file, for writers that stream into it themselves
  // (a child's output, a compressor).
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  const std::string& tempPath() const { return temp_; }

  // Starts writing the data back to disk and closes the temporary file,
  // which keeps its name until Commit() (which reopens it to wait for the
  // flush, then renames it). For writers of many files that must all be
  // whole before any takes its name, without a descriptor open for each.
  // Write() fails after it; on failure the temporary file is removed.
  plinthor::Status Close();

  // Flushes the data to disk, renames the temporary file over path, then
  // flushes the directory so the new name survives a crash. On failure the
  // temporary file is removed and path is untouched; the error reads
  // "<step> <file>: <reason>" (fsync, close; "rename <temporary> <path>: <reason>"). Committing twice fails.
  plinthor::Status Commit();

 private:
  AtomicFile() = default;
  void discard();

  std::string path_;
  std::string temp_;
  UniqueFd fd_;
  bool closed_ = false;  // by Close(): flushed, waiting for the rename
  bool done_ = false;
  int slot_ = -1;  // its place among the files a fatal signal removes
};

// Writes data as the whole content of path through an AtomicFile.
plinthor::Status WriteFileAtomic(const std::string& path, std::string_view data, AtomicFile::Options options);

}  // namespace fs
