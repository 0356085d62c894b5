#include "transfer/download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "archive/sha256.h"
#include "core/byte_size.h"
#include "core/sha256.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "fs/atomic_file.h"
#include "fs/fd.h"
#include "fs/files.h"
#include "fs/path.h"
#include "signing/trust_check.h"
#include "transfer/bundle_copy.h"
#include "transfer/bundle_signing.h"
#include "transfer/job_pool.h"
#include "transfer/mapping.h"
#include "transfer/scripts.h"
#include "transfer/skopeo.h"
#include "transfer/stop.h"

namespace transfer {

namespace {

// Shared by plain docker commands and by the save step, so both fail with the same wording and a
// fatal code.
plinthor::Error runFailure(const std::string& program, const std::vector<std::string>& args,
                           const plinthor::Error& cause) {
  return fatalError("error while running the command " + program + " and args " + plinthor::goList(args), cause);
}

// Writes a file through the atomic writer and says so.
plinthor::Status writeReported(const std::string& dest, const std::string& data, unsigned mode, std::ostream& out) {
  if (auto st = fs::WriteFileAtomic(dest, data, {mode, true}); !st) {
    return plinthor::fail(fatalError("error while creating the file " + dest, st.error()));
  }
  out << "created the file " << dest << "\n";
  return plinthor::ok();
}

// Calls `report` with the size of a file that a child is writing, every
// fifth of a second until destroyed.
class GrowthWatch {
 public:
  GrowthWatch(int fd, std::function<void(std::uint64_t)> report) : fd_(fd), report_(std::move(report)) {
    thread_ = std::thread([this] {
      std::unique_lock lock(mu_);
      while (!cv_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) {
        struct stat st;
        if (::fstat(fd_, &st) == 0) report_(static_cast<std::uint64_t>(st.st_size));
      }
    });
  }
  GrowthWatch(const GrowthWatch&) = delete;
  GrowthWatch& operator=(const GrowthWatch&) = delete;
  ~GrowthWatch() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }

 private:
  int fd_;
  std::function<void(std::uint64_t)> report_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

// The file's SHA-256 in one streaming read; `progress` (optional) hears the
// bytes read and the file's size.
plinthor::Result<std::string> hashFile(const std::string& path,
                                       const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return plinthor::fail(
        abortError(plinthor::Error("cannot open the file " + path, plinthor::Error(plinthor::pathError("open", path, errno)))));
  }
  std::function<void(std::uint64_t)> onRead;
  if (progress) {
    struct stat st;
    const std::uint64_t total = ::fstat(fd.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    onRead = [&progress, total, done = std::uint64_t{0}](std::uint64_t n) mutable { progress(done += n, total); };
  }
  auto sum = archive::sha256OfFd(fd.get(), path, onRead);
  if (!sum) return plinthor::fail(abortError(plinthor::Error("Error copying file to hash " + path, sum.error())));
  return sum;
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
  // A SHA-256 is 32 bytes, so its hex text has 64 digits. The name comparison rejects a record
  // that belongs to another tar.
  if (!meta || meta->FileName != fileName || meta->Sha256Sum.size() != 64) return std::nullopt;
  for (char c : meta->Sha256Sum) {
    // Only lowercase hex digits pass; a checksum in capitals counts as malformed.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return meta->Sha256Sum;
}

// One mapping entry, prepared in mapping order on the calling thread (the
// template renders one text at a time), fetched later by its job.
struct Entry {
  const ImageInfo* image = nullptr;
  bool unchanged = false;                  // left out by --diff-only
  std::optional<plinthor::Error> failure;  // its name did not render
  ImageMeta meta;
  std::string tarPath;
  std::string infoPath;
  std::string destMulti;
  std::string destMono;
  std::optional<plinthor::Error> destFailure;  // a push-script name did not render
  std::optional<std::size_t> sameTarAs;        // an earlier entry that writes the same tar
};

// The fetch of one image: its steps, their retries, and where the
// children's output goes.
class Fetch {
 public:
  Fetch(process::Runner& runner, const DownloadOptions& opts, JobContext& ctx, const Entry& entry)
      : runner_(runner),
        opts_(opts),
        ctx_(ctx),
        entry_(entry),
        temp_(entry.tarPath + ".tmp"),
        tries_(1 + std::max(0, opts.run.retry.retries)) {}

  // The tar under its final name, complete, or a failure (nothing under
  // that name then).
  plinthor::Status run() {
    const ImageMeta& meta = entry_.meta;
    if (opts_.via == Via::Skopeo) {
      // skopeo reads "docker-archive:PATH:TAG" up to the first ":" as the path.
      if (temp_.find(':') != std::string::npos) {
        return plinthor::fail(abortError("--via skopeo cannot write to a path with \":\": " + temp_));
      }
      const std::vector<std::string> args =
          skopeoCopyArgs("docker://" + entry_.image->Src, "docker-archive:" + temp_ + ":" + meta.TarTag);
      return retried("copying", [&] { return intoTar("skopeo", args, false); });
    }
    const std::string& docker = opts_.dockerCmd;
    if (auto st = retried("pulling", [&] { return step(docker, {"pull", entry_.image->Src}, -1); }); !st) return st;
    if (!opts_.skipRetag) {
      if (auto st = retried("tagging", [&] { return step(docker, {"tag", entry_.image->Src, meta.TarTag}, -1); }); !st) {
        return st;
      }
    }
    return retried("saving", [&] { return intoTar(docker, {"save", meta.TarTag}, true); });
  }

  // Sets the live line of the image.
  void status(const std::string& text) {
    if (!opts_.run.live) return;
    ctx_.status(tries_ > 1 ? "attempt " + std::to_string(attempt_) + " of " + std::to_string(tries_) + ": " + text
                           : text);
  }

 private:
  // Runs `attempt` under the retry policy, naming the step on the live line.
  plinthor::Status retried(const char* what, const std::function<plinthor::Status()>& attempt) {
    return withRetries(
        opts_.run.retry, ctx_, entry_.image->Src,
        [&](int n) {
          attempt_ = n;
          status(what);
          return attempt();
        },
        [this] { return cause_; });
  }

  // Runs program with args; its standard output goes to outFd when that is
  // not negative, everything else it writes to the image's output.
  plinthor::Status step(const std::string& program, const std::vector<std::string>& args, int outFd) {
    tail_.clear();
    cause_.clear();
    // One image at a time and no live lines: the child's standard error is
    // the tool's own, as when it ran attached.
    const bool split = opts_.childErr != nullptr && opts_.run.jobs <= 1 && !opts_.run.live;
    auto sink = [&](int stream, std::string_view data) {
      tail_.append(data);
      if (tail_.size() > 8192) tail_.erase(0, tail_.size() - 4096);
      if (stream == 2 && split) {
        ctx_.out().flush();
        opts_.childErr->write(data.data(), static_cast<std::streamsize>(data.size()));
        opts_.childErr->flush();
      } else {
        ctx_.out().write(data.data(), static_cast<std::streamsize>(data.size()));
        ctx_.out().flush();
      }
    };
    auto st = runner_.ExecStreamed(process::GetCmd(program, args), outFd, sink);
    if (st) return st;
    cause_ = program + " " + args.front() + ": " + st.error().message();
    if (const std::string last = lastLine(tail_); !last.empty()) cause_ += ": " + last;
    return plinthor::fail(runFailure(program, args, st.error()));
  }

  // Runs program with args into a fresh temporary tar (its standard output
  // when `toStdout`, else the path the arguments name), which takes the
  // final name only when the child succeeded.
  plinthor::Status intoTar(const std::string& program, const std::vector<std::string>& args, bool toStdout) {
    auto file = fs::AtomicFile::Create(entry_.tarPath, {underUmask(0666), false, temp_});
    if (!file) {
      cause_.clear();
      return plinthor::fail(runFailure(program, args, file.error()));
    }
    plinthor::Status done;
    {
      std::optional<GrowthWatch> watch;
      if (opts_.run.live) {
        const std::string what = toStdout ? "saving " : "copying ";
        watch.emplace(file->fd(), [this, what](std::uint64_t size) {
          status(what + plinthor::bytesText(static_cast<double>(size)));
        });
      }
      done = step(program, args, toStdout ? file->fd() : -1);
    }
    if (!done) return done;  // the temporary file goes with `file`
    if (auto st = file->Commit(); !st) {
      cause_.clear();
      return plinthor::fail(abortError(plinthor::Error("error while renaming the file " + temp_, st.error())));
    }
    return plinthor::ok();
  }

  // The last line of a child's output that holds anything.
  static std::string lastLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    const auto nl = text.find_last_of("\r\n");
    return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
  }

  process::Runner& runner_;
  const DownloadOptions& opts_;
  JobContext& ctx_;
  const Entry& entry_;
  const std::string temp_;  // where a try writes the tar (the path skopeo is given, too)
  const int tries_;
  int attempt_ = 1;
  std::string tail_;   // the end of the current child's output
  std::string cause_;  // why the last step failed, for the retry rule
};

}  // namespace

plinthor::Result<Via> parseVia(const std::string& name) {
  if (name == "docker") return Via::Docker;
  if (name == "skopeo") return Via::Skopeo;
  return plinthor::fail("unknown --via \"" + name + "\": use docker or skopeo");
}

plinthor::Result<std::map<std::string, ImageMeta>> downloadImages(process::Runner& runner,
                                                                  const DownloadOptions& opts, std::ostream& out) {
  std::optional<signing::PKey> signKey;
  if (!opts.signKey.empty()) {
    if (opts.scriptOnly) {
      return plinthor::fail(abortError("--sign-key cannot be used with --script-only: no image tar is hashed"));
    }
    auto key = loadSigningKey(opts.signKey, opts.signKeyPassFile);
    if (!key) return plinthor::fail(key.error());
    signKey = std::move(*key);
  }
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
  const std::size_t total = list->size();

  // Every name rendered first, in mapping order; a rendering failure is
  // reported when its entry's turn comes, after the output of those before.
  std::vector<Entry> entries(total);
  std::map<std::string, std::size_t> lastWithTar;
  for (std::size_t i = 0; i < total; ++i) {
    Entry& e = entries[i];
    e.image = &(*list)[i];
    if (opts.diffOnly && isUnchanged(*e.image)) {
      e.unchanged = true;
      continue;
    }
    auto meta = GetImageMeta(*e.image, opts.skipRetag, srcMap, tmpl);
    if (!meta) {
      e.failure = meta.error();
      continue;
    }
    e.meta = *meta;
    e.tarPath = fs::Join({imagesDir, meta->FileName});
    e.infoPath = e.tarPath + ".info";
    if (auto it = lastWithTar.find(meta->FileName); it != lastWithTar.end()) e.sameTarAs = it->second;
    lastWithTar[meta->FileName] = i;
    auto destMulti = resolveTmpl(e.image->Dest, multiMap, tmpl);
    auto destMono = destMulti ? resolveTmpl(e.image->Dest, monoMap, tmpl) : destMulti;
    if (!destMulti || !destMono) {
      e.destFailure = !destMulti ? destMulti.error() : destMono.error();
      continue;
    }
    e.destMulti = *destMulti;
    e.destMono = *destMono;
  }

  // An entry whose tar an earlier one writes waits for it, and then finds
  // that tar as a second run would.
  auto finished = std::make_unique<std::atomic<bool>[]>(total);
  auto job = [&](JobContext& ctx) -> plinthor::Status {
    const std::size_t i = ctx.index();
    Entry& e = entries[i];
    std::ostream& o = ctx.out();
    struct MarkDone {
      std::atomic<bool>& flag;
      ~MarkDone() { flag.store(true); }
    } markDone{finished[i]};
    if (e.unchanged) {
      o << "skipping [" << e.image->Src << "] since it hasnt changed\n";
      return plinthor::ok();
    }
    if (e.failure) return plinthor::fail(abortError(*e.failure));
    if (e.sameTarAs) {
      while (!finished[*e.sameTarAs].load()) {
        if (!ctx.sleepFor(std::chrono::milliseconds(20))) return plinthor::fail("cancelled");
      }
    }
    if (!opts.scriptOnly) {
      std::optional<std::string> kept;
      if (fs::IsFile(e.tarPath)) kept = recordedChecksum(e.infoPath, e.meta.FileName);
      if (kept) {
        o << "(" << i + 1 << " of " << total << ") Skipping the download of image [" << e.image->Src
          << "] since the file [" << e.tarPath << "] exists\n";
        e.meta.Sha256Sum = *kept;
      } else {
        o << "(" << i + 1 << " of " << total << ") Downloading the image [" << e.image->Src << "] as file ["
          << e.tarPath << "]\n"
          << std::flush;
        Fetch fetch(runner, opts, ctx, e);
        if (auto st = fetch.run(); !st) return st;
        std::function<void(std::uint64_t, std::uint64_t)> progress;
        if (opts.run.live) {
          progress = [&fetch](std::uint64_t done, std::uint64_t size) {
            fetch.status("hashing " + plinthor::bytesText(static_cast<double>(done)) + " / " +
                         plinthor::bytesText(static_cast<double>(size)));
          };
        }
        auto sum = hashFile(e.tarPath, progress);
        if (!sum) return plinthor::fail(sum.error());
        e.meta.Sha256Sum = *sum;
        auto yml = encodeImageMeta(e.meta);
        if (!yml) return plinthor::fail(fatalError("cannot marshall object " + yml.error().message()));
        if (auto st = writeReported(e.infoPath, *yml, fs::FILE_PERM, o); !st) return st;
      }
    }
    if (e.destFailure) {
      return plinthor::fail(
          abortError(plinthor::Error("Error while resolving the template " + e.meta.TarTag, *e.destFailure)));
    }
    return plinthor::ok();
  };
  PoolOptions pool;
  pool.jobs = opts.run.jobs;
  pool.live = opts.run.live;
  pool.name = [&entries](std::size_t i) { return entries[i].image->Src; };
  out << std::flush;
  if (auto st = runJobs(total, pool, out, job); !st) return plinthor::fail(st.error());

  std::string pushMulti = pushScriptHeader();
  std::string pushMono = pushScriptHeader();
  std::map<std::string, ImageMeta> imgMap;
  std::vector<std::string> bundle;
  for (std::size_t i = 0; i < total; ++i) {
    const Entry& e = entries[i];
    if (e.unchanged) continue;
    bundle.push_back(e.tarPath);
    imgMap[e.meta.FileName] = e.meta;
    pushMulti += pushScriptBlock(e.meta, e.destMulti, opts.dockerCmd, i + 1, total);
    pushMono += pushScriptBlock(e.meta, e.destMono, opts.dockerCmd, i + 1, total);
  }

  const std::string pushPath = fs::Join({opts.workDir, kPushScript});
  const std::string monoPath = fs::Join({opts.workDir, kPushMonoScript});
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
  // The members' checksums: the tars' from this run or their .info, the
  // small files' from the bytes just written.
  std::vector<std::string> sumsFiles;
  if (signKey) {
    std::vector<signing::SumsEntry> members;
    for (const auto& p : bundle) members.push_back({fs::Base(p), imgMap[fs::Base(p)].Sha256Sum});
    members.push_back({fs::Base(pushPath), plinthor::sha256Hex(pushMulti)});
    members.push_back({fs::Base(monoPath), plinthor::sha256Hex(pushMono)});
    members.push_back({fs::Base(indexPath), plinthor::sha256Hex(*indexYml)});
    auto signedSums = signing::signMembers(members, signKey->get());
    if (!signedSums) return plinthor::fail(fatalError("error while signing the bundle", signedSums.error()));
    for (const auto& [name, data] : {std::pair{signing::kSumsName, &*signedSums->sums},
                                     std::pair{signing::kSignatureName, &*signedSums->signature}}) {
      sumsFiles.push_back(fs::Join({opts.workDir, std::string(name)}));
      if (auto st = writeReported(sumsFiles.back(), *data, fs::FILE_PERM, out); !st) return plinthor::fail(st.error());
    }
  } else if (auto st = removeSignedSums(opts.workDir); !st) {
    return plinthor::fail(st.error());
  }
  if (opts.scriptOnly || opts.skipGzip) return imgMap;
  bundle.push_back(pushPath);
  bundle.push_back(monoPath);
  bundle.push_back(indexPath);
  bundle.insert(bundle.end(), sumsFiles.begin(), sumsFiles.end());
  out << std::flush;
  if (auto st = writeBundle(opts.workDir, bundle, out, opts.showProgress, opts.compression, opts.bundleWrite); !st) {
    return plinthor::fail(st.error());
  }
  return imgMap;
}

}  // namespace transfer
