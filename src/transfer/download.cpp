#include "transfer/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <optional>
#include <vector>

#include "archive/sha256.h"
#include "core/sha256.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "fs/atomic_file.h"
#include "fs/fd.h"
#include "fs/files.h"
#include "fs/path.h"
#include "transfer/bundle_copy.h"
#include "transfer/mapping.h"
#include "transfer/progress.h"
#include "transfer/scripts.h"
#include "transfer/stop.h"

namespace transfer {

namespace {

plinthor::Error runFailure(const std::string& program, const std::vector<std::string>& args,
                           const plinthor::Error& cause) {
  return fatalError("error while running the command " + program + " and args " + plinthor::goList(args), cause);
}

// Runs the docker command attached to the tool's streams.
plinthor::Status runExec(process::Runner& runner, const std::string& program, const std::vector<std::string>& args) {
  if (auto st = runner.ExecOnly(process::GetCmd(program, args)); !st) {
    return plinthor::fail(runFailure(program, args, st.error()));
  }
  return plinthor::ok();
}

// Writes a file through the atomic writer and says so.
plinthor::Status writeReported(const std::string& dest, const std::string& data, unsigned mode, std::ostream& out) {
  if (auto st = fs::WriteFileAtomic(dest, data, {mode, true}); !st) {
    return plinthor::fail(fatalError("error while creating the file " + dest, st.error()));
  }
  out << "created the file " << dest << "\n";
  return plinthor::ok();
}

// Redraws a progress line with the size of a file that a child is writing,
// until destroyed.
class GrowthWatch {
 public:
  GrowthWatch(int fd, ProgressLine& line) : fd_(fd), line_(line) {
    thread_ = std::thread([this] {
      std::unique_lock lock(mu_);
      while (!cv_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) {
        struct stat st;
        if (::fstat(fd_, &st) == 0) line_.update(static_cast<std::uint64_t>(st.st_size), 0);
      }
    });
  }
  ~GrowthWatch() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
    line_.finish();
  }

 private:
  int fd_;
  ProgressLine& line_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// The image saved under tarPath + ".tmp", renamed to tarPath when complete.
plinthor::Status saveImage(process::Runner& runner, const std::string& dockerCmd, const std::string& tarTag,
                           const std::string& tarPath, std::ostream& out, bool showProgress) {
  const std::string temp = tarPath + ".tmp";
  auto file = fs::AtomicFile::Create(tarPath, {underUmask(0666), false, temp});
  const std::vector<std::string> args{"save", tarTag};
  if (!file) return plinthor::fail(runFailure(dockerCmd, args, file.error()));
  plinthor::Status saved;
  {
    ProgressLine line(out, "saving", showProgress);
    std::optional<GrowthWatch> watch;
    if (showProgress) watch.emplace(file->fd(), line);
    saved = runner.ExecToFd(process::GetCmd(dockerCmd, args), file->fd());
  }
  if (!saved) return plinthor::fail(runFailure(dockerCmd, args, saved.error()));
  if (auto st = file->Commit(); !st) {
    return plinthor::fail(abortError(plinthor::Error("error while renaming the file " + temp, st.error())));
  }
  return plinthor::ok();
}

// The file's SHA-256 in one streaming read.
plinthor::Result<std::string> hashFile(const std::string& path, std::ostream& out, bool showProgress) {
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return plinthor::fail(
        abortError(plinthor::Error("cannot open the file " + path, plinthor::Error(plinthor::pathError("open", path, errno)))));
  }
  if (!showProgress) {
    auto sum = archive::sha256OfFd(fd.get(), path);
    if (!sum) return plinthor::fail(abortError(plinthor::Error("Error copying file to hash " + path, sum.error())));
    return sum;
  }
  struct stat st;
  const std::uint64_t total = ::fstat(fd.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  ProgressLine line(out, "hashing", true);
  plinthor::Sha256Hasher hasher;
  std::vector<char> buf(1 << 20);
  std::uint64_t done = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      line.finish();
      return plinthor::fail(abortError(
          plinthor::Error("Error copying file to hash " + path, plinthor::Error(plinthor::pathError("read", path, errno)))));
    }
    if (n == 0) break;
    hasher.update(buf.data(), static_cast<std::size_t>(n));
    done += static_cast<std::uint64_t>(n);
    line.update(done, total);
  }
  line.update(done, total, true);
  line.finish();
  return hasher.hexDigest();
}

// The checksum that the ".info" file of a finished download recorded for the
// tar file `fileName`. None when the file is missing or unreadable, is not
// the record of that tar file, or holds no well-formed checksum: the image is
// then downloaded again, as without a ".info" file, so that the index never
// carries a checksum that nothing vouches for.
std::optional<std::string> recordedChecksum(const std::string& infoPath, const std::string& fileName) {
  if (!fs::IsFile(infoPath)) return std::nullopt;
  auto text = fs::readWholeFile(infoPath);
  if (!text) return std::nullopt;
  auto meta = decodeImageMeta(*text);
  if (!meta || meta->FileName != fileName || meta->Sha256Sum.size() != 64) return std::nullopt;
  for (char c : meta->Sha256Sum) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return meta->Sha256Sum;
}

}  // namespace

plinthor::Result<std::map<std::string, ImageMeta>> downloadImages(process::Runner& runner,
                                                                  const DownloadOptions& opts, std::ostream& out) {
  const std::string imagesDir = fs::Join({opts.workDir, "images"});
  for (const auto& dir : {opts.workDir, imagesDir}) {
    if (auto st = fs::MkdirAll(dir, fs::DIR_PERM); !st) {
      return plinthor::fail(fatalError("error while creating the dir " + dir, st.error()));
    }
  }
  auto list = readImageMapping(opts.image.mappingFile);
  if (!list) return plinthor::fail(abortError(list.error()));

  const value::Value srcMap = emptySourceRegistryMap();
  const value::Value multiMap = getDestRegistryMap("$DOCK_REG", "$DOCK_PFX", false);
  const value::Value monoMap = getDestRegistryMap("$DOCK_REG", "$DOCK_PFX", true);
  gotmpl::Template tmpl = createTemplate(runner);
  std::string pushMulti = pushScriptHeader();
  std::string pushMono = pushScriptHeader();
  std::map<std::string, ImageMeta> imgMap;
  std::vector<std::string> bundle;
  const std::size_t total = list->size();

  for (std::size_t i = 1; i <= total; ++i) {
    const ImageInfo& image = (*list)[i - 1];
    if (opts.diffOnly && isUnchanged(image)) {
      out << "skipping [" << image.Src << "] since it hasnt changed\n";
      continue;
    }
    auto meta = GetImageMeta(image, opts.skipRetag, srcMap, tmpl);
    if (!meta) return plinthor::fail(abortError(meta.error()));
    const std::string tarPath = fs::Join({imagesDir, meta->FileName});
    const std::string infoPath = tarPath + ".info";
    if (!opts.scriptOnly) {
      std::optional<std::string> kept;
      if (fs::IsFile(tarPath)) kept = recordedChecksum(infoPath, meta->FileName);
      if (kept) {
        out << "(" << i << " of " << total << ") Skipping the download of image [" << image.Src
            << "] since the file [" << tarPath << "] exists\n";
        meta->Sha256Sum = *kept;
      } else {
        out << "(" << i << " of " << total << ") Downloading the image [" << image.Src << "] as file [" << tarPath
            << "]\n"
            << std::flush;
        if (auto st = runExec(runner, opts.dockerCmd, {"pull", image.Src}); !st) return plinthor::fail(st.error());
        if (!opts.skipRetag) {
          if (auto st = runExec(runner, opts.dockerCmd, {"tag", image.Src, meta->TarTag}); !st) {
            return plinthor::fail(st.error());
          }
        }
        if (auto st = saveImage(runner, opts.dockerCmd, meta->TarTag, tarPath, out, opts.showProgress); !st) return plinthor::fail(st.error());
        auto sum = hashFile(tarPath, out, opts.showProgress);
        if (!sum) return plinthor::fail(sum.error());
        meta->Sha256Sum = *sum;
        auto yml = encodeImageMeta(*meta);
        if (!yml) return plinthor::fail(fatalError("cannot marshall object " + yml.error().message()));
        if (auto st = writeReported(infoPath, *yml, fs::FILE_PERM, out); !st) return plinthor::fail(st.error());
      }
    }
    bundle.push_back(tarPath);
    imgMap[meta->FileName] = *meta;

    auto destMulti = resolveTmpl(image.Dest, multiMap, tmpl);
    auto destMono = destMulti ? resolveTmpl(image.Dest, monoMap, tmpl) : destMulti;
    if (!destMulti || !destMono) {
      const plinthor::Error& cause = !destMulti ? destMulti.error() : destMono.error();
      return plinthor::fail(abortError(plinthor::Error("Error while resolving the template " + meta->TarTag, cause)));
    }
    pushMulti += pushScriptBlock(*meta, *destMulti, opts.dockerCmd, i, total);
    pushMono += pushScriptBlock(*meta, *destMono, opts.dockerCmd, i, total);
  }

  const std::string pushPath = fs::Join({opts.workDir, "docker-push.sh"});
  const std::string monoPath = fs::Join({opts.workDir, "docker-push-mono-repo.sh"});
  const std::string pullPath = fs::Join({opts.workDir, "docker-pull.sh"});
  if (auto st = writeReported(pushPath, pushMulti, fs::FILE_PERM_RWX_N_N, out); !st) return plinthor::fail(st.error());
  if (auto st = writeReported(monoPath, pushMono, fs::FILE_PERM_RWX_N_N, out); !st) return plinthor::fail(st.error());
  if (auto st = writeReported(pullPath, pullScript(imgMap, opts.skipRetag), fs::FILE_PERM_RWX_N_N, out); !st) {
    return plinthor::fail(st.error());
  }
  if (opts.listTar) {
    for (const auto& p : bundle) out << p << "\n";
  }
  const std::string indexPath = fs::Join({opts.workDir, "index.yaml"});
  auto indexYml = encodeImageIndex(imgMap);
  if (!indexYml) return plinthor::fail(fatalError("error while creating yaml " + indexYml.error().message()));
  if (auto st = fs::WriteFileAtomic(indexPath, *indexYml, {0700, true}); !st) {
    return plinthor::fail(fatalError("error while creating the temp file " + indexPath, st.error()));
  }
  if (!opts.copyDir.empty()) {
    if (auto st = copyImages(imagesDir, opts.copyDir, imgMap, *indexYml, true, out); !st) {
      return plinthor::fail(st.error());
    }
  } else if (!opts.moveDir.empty()) {
    if (auto st = copyImages(imagesDir, opts.moveDir, imgMap, *indexYml, false, out); !st) {
      return plinthor::fail(st.error());
    }
  }
  if (opts.scriptOnly || opts.skipGzip) return imgMap;
  bundle.push_back(pushPath);
  bundle.push_back(monoPath);
  bundle.push_back(indexPath);
  out << std::flush;
  if (auto st = writeBundle(opts.workDir, bundle, out, opts.showProgress, opts.compression, opts.bundleWrite); !st) {
    return plinthor::fail(st.error());
  }
  return imgMap;
}

}  // namespace transfer
