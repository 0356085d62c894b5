/*
 * Turns a path into a set of tars ready to push. A directory is verified where it lies, while a
 * bundle is unpacked into a private scratch directory that the returned object then owns. Both
 * routes set the root and the tar directory, from which the shared last part reads the index and
 * lists the tars.
 */
#include "transfer/push_source.h"

#include <sys/stat.h>

#include <cerrno>

#include "archive/bundle_index.h"
#include "archive/part_source.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "fs/files.h"
#include "fs/path.h"
#include "transfer/stop.h"
#include "transfer/unpack.h"
#include "transfer/verify.h"

namespace transfer {

std::string PushSource::tarPath(const std::string& fileName) const { return fs::Join({tarDir_, fileName}); }

plinthor::Result<PushSource> PushSource::Open(const std::string& path, std::ostream& out, bool showProgress,
                                              const std::string& scratchRoot, const std::vector<std::string>& keys) {
  PushSource source;
  if (fs::IsDir(path)) {
    if (auto st = verifyImages(path, out, showProgress, keys); !st) return plinthor::fail(st.error());
    source.root_ = path;
    const std::string images = fs::Join({path, "images"});
    // Without an images directory the tars are looked for beside the index.
    source.tarDir_ = fs::IsDir(images) ? images : path;
  } else if (fs::IsFile(path) || archive::namesSplitBundle(path)) {
    auto dir = fs::PrivateDir::Create("plinthor-push-", scratchRoot.empty() ? fs::PrivateDir::DiskRoot() : scratchRoot);
    if (!dir) return plinthor::fail(fatalError("error while creating the dir for the bundle " + path, dir.error()));
    UnpackOptions o;
    o.bundle = path;
    o.dir = dir->path();
    o.showProgress = showProgress;
    o.keys = keys;
    if (auto st = unpackBundle(o, out); !st) return plinthor::fail(st.error());
    source.root_ = source.tarDir_ = dir->path();
    // The paths are taken before this move; until it, the local object owns the directory, so a
    // failed unpacking does not leave it behind.
    source.scratch_ = std::move(*dir);
  } else {
    struct stat st {};
    // When stat succeeds the path exists but is neither a directory nor a file taken above, so
    // ENOTDIR is reported in place of an errno that was never set.
    const int err = ::stat(path.c_str(), &st) == 0 ? ENOTDIR : errno;
    return plinthor::fail(
        fatalError("error while reading " + path, plinthor::Error(plinthor::pathError("stat", path, err))));
  }
  auto index = archive::readBundleIndex(fs::Join({source.root_, std::string(archive::kIndexName)}));
  if (!index) return plinthor::fail(fatalError("error while reading " + path, index.error()));
  for (const auto& [name, sum] : index->sums) {
    source.tars_.insert(name);
    source.indexed_.insert(name);
  }
  auto names = fs::ReadDirNames(source.tarDir_);
  if (!names) return plinthor::fail(fatalError("error while reading " + path, names.error()));
  for (const auto& name : *names) {
    // A tar that the index also names is held once, since tars_ is a set; indexed_ stays without
    // the extra ones.
    if (plinthor::endsWith(name, ".tar") && fs::IsFile(fs::Join({source.tarDir_, name}))) source.tars_.insert(name);
  }
  return source;
}

}  // namespace transfer
