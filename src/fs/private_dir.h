// A private scratch directory for files that carry secrets to a child
// process (a child reads a value from a file, so it never travels on a
// command line where any local user can read it).
//
// Contract:
// - Create() makes "<root>/<prefix>XXXXXX" with mkdtemp: a new directory,
//   mode 0700, root being $TMPDIR when set and not empty, else
//   /dev/shm when it is a writable directory (memory only), else /tmp; or
//   under the root the caller names (a disk for large scratch data, such
//   as an unpacked bundle).
// - WriteFile() creates each file new (O_CREAT|O_EXCL|O_NOFOLLOW), mode 0600
//   exactly whatever the umask, and writes it straight: scratch files are not
//   kept across a crash, so they skip the atomic writer's fsync and rename.
// - The directory and every file in it go when the object goes (any return
//   path), or earlier with Remove(). While it exists, SIGHUP, SIGINT, SIGQUIT
//   and SIGTERM remove it too, then end the process as the signal would have
//   (a handler found in place is restored and the signal raised again; a
//   signal the process ignores when a directory is made stays ignored).
// - Entries are removed one level deep; a subdirectory someone else made in
//   it keeps the directory from going.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace fs {

class PrivateDir {
 public:
  // Fails with "mkdtemp <root>/<prefix>XXXXXX: <reason>". An empty root
  // picks the default one above.
  static plinthor::Result<PrivateDir> Create(std::string_view prefix, std::string_view root = {});

  // The root for scratch data too large for memory: $TMPDIR when set and
  // not empty, else /var/tmp.
  static std::string DiskRoot();

  PrivateDir(PrivateDir&& other) noexcept;
  PrivateDir& operator=(PrivateDir&& other) noexcept;
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir() { Remove(); }

  // The directory's path ("" once removed).
  const std::string& path() const { return path_; }

  // Writes data as a new file `name` (one path component) and returns its
  // path. Fails with "open PATH: <reason>" (file exists, a link there, no
  // directory) or "write PATH: <reason>"; a failed write removes the file.
  plinthor::Result<std::string> WriteFile(std::string_view name, std::string_view data) const;

  // Removes the files and the directory now; later calls do nothing.
  void Remove();

 private:
  PrivateDir(std::string path, int slot) : path_(std::move(path)), slot_(slot) {}

  std::string path_;
  int slot_ = -1;  // its place among the directories the signal handler removes
};

}  // namespace fs
