/*
 * Copies or moves image files to another directory with their index, and packs chosen files into
 * one compressed bundle or a series of parts. Both jobs report steps on the given stream and stop
 * at the first error. writeBundle clears old output, checks for room, streams the archive to disk
 * and commits it only after the whole archive was written.
 */
#include "transfer/bundle_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "archive/part_names.h"
#include "archive/part_writer.h"
#include "archive/tgz_writer.h"
#include "core/strings.h"
#include "core/syserr.h"
#include "fs/atomic_file.h"
#include "fs/files.h"
#include "fs/path.h"
#include "transfer/bundle_output.h"
#include "transfer/progress.h"
#include "transfer/stop.h"

namespace transfer {

unsigned underUmask(unsigned requested) {
  // umask can only be read by setting it, so the second call puts the old mask back at once. With
  // mask 022, a request for 0666 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return requested & ~static_cast<unsigned>(mask);
}

// A failed query counts as no match, so copyImages then transfers the file instead of skipping it.
bool sizeMatches(const std::string& src, const std::string& dest) {
  if (!fs::IsFile(dest)) return false;
  struct stat s, d;
  if (::stat(dest.c_str(), &d) != 0 || ::stat(src.c_str(), &s) != 0) return false;
  return s.st_size == d.st_size;
}

plinthor::Status copyImages(const std::string& srcDir, const std::string& destDir,
                            const std::map<std::string, ImageMeta>& imgMap, const std::string& indexYml, bool copy,
                            std::ostream& out) {
  for (const auto& [name, meta] : imgMap) {
    const std::string src = fs::Join({srcDir, meta.FileName});
    const std::string dst = fs::Join({destDir, meta.FileName});
    // The source must exist even when the destination already has the file, as this test comes
    // before the size comparison.
    if (!fs::IsFile(src)) return plinthor::fail(abortError("File " + src + " not found"));
    // Only the tar's size decides; the .info file is not looked at. When moving, a skipped source
    // stays where it is.
    if (sizeMatches(src, dst)) {
      out << "skipping the copy " << src << " -> " << dst << "\n";
      continue;
    }
    if (copy) {
      out << "copying the file " << src << " -> " << dst << "\n" << std::flush;
      if (auto st = fs::CopyFile(src, dst, true); !st) return plinthor::fail(abortError(st.error()));
      if (auto st = fs::CopyFile(src + ".info", dst + ".info", true); !st) {
        return plinthor::fail(abortError(st.error()));
      }
    } else {
      out << "moving the file " << src << " -> " << dst << "\n" << std::flush;
      // The empty suffix is the tar itself, then comes its .info file. rename does not cross file
      // systems, so moving needs both directories on the same one; otherwise the error aborts the
      // run.
      for (const std::string suffix : {"", ".info"}) {
        if (::rename((src + suffix).c_str(), (dst + suffix).c_str()) != 0) {
          return plinthor::fail(
              abortError(plinthor::pathError("rename", src + suffix + " " + dst + suffix, errno)));
        }
      }
    }
  }
  // Reached only when every image is in place or skipped, so an aborted run leaves any earlier
  // index as it was.
  const std::string index = fs::Join({destDir, "index.yaml"});
  if (auto st = fs::WriteFileAtomic(index, indexYml, {0700, true}); !st) {
    return plinthor::fail(fatalError("error while creating the temp file " + index, st.error()));
  }
  return plinthor::ok();
}

std::string bundleFileName(archive::Compression compression) {
  return compression == archive::Compression::Zstd ? "images.tar.zst" : "images.tgz";
}

// The match is exact: "Gzip" or an empty name is refused.
plinthor::Result<archive::Compression> parseCompression(const std::string& name) {
  if (name == "gzip") return archive::Compression::Gzip;
  if (name == "zstd") return archive::Compression::Zstd;
  return plinthor::fail("unknown compression \"" + name + "\": use gzip or zstd");
}

plinthor::Status writeBundle(const std::string& workDir, const std::vector<std::string>& files, std::ostream& out,
                             bool showProgress, archive::Compression compression, const BundleWriteOptions& write) {
  const std::string name = bundleFileName(compression);
  const std::string final = fs::Join({workDir, name});
  const std::string temp = final + ".tmp";
  // Old output goes before the room checks below, so the space it frees can count for the new
  // bundle.
  if (auto st = removeOldBundle(workDir, name); !st) return st;
  const fs::SpaceQuery& space = write.space != nullptr ? *write.space : fs::systemSpace();
  BundleEstimate estimate(files, compression);

  ProgressLine line(out, "archiving", showProgress);
  archive::TgzOptions options;
  options.compression = compression;
  options.progress = [&line](std::uint64_t done, std::uint64_t total) { line.update(done, total); };
  if (write.splitSize > 0) {
    // Refused before any work when even the smallest possible stream needs
    // too many parts; else when the stream reaches the part after the last.
    if (estimate.least() / write.splitSize >= archive::kMaxParts) {
      return plinthor::fail(fatalError("", plinthor::Error(archive::tooManyPartsText(write.splitSize))));
    }
    out << "creating the file " << final << " in parts of " << write.splitSize << " bytes (" << name
        << ".001, ...). this will take a while\n"
        << std::flush;
    // Each part needs room for what is on its way, a full part at most.
    auto room = [&](unsigned, std::uint64_t written, std::uint64_t pending) {
      return fs::CheckRoom(space, workDir, std::min(write.splitSize, estimate.remaining(written, pending)));
    };
    archive::PartWriter parts({workDir, name, write.splitSize, underUmask(0666), room});
    auto st = archive::createTgz(files, parts, options);
    // Parts are committed only if the archive succeeded; st then holds the first error of the two
    // steps, tested once after the progress line is ended.
    if (st) st = parts.commit();
    line.finish();
    if (!st) return plinthor::fail(fatalError("", st.error()));
    const auto paths = parts.partPaths();
    out << "Complete. The file is written as " << paths.size() << (paths.size() == 1 ? " part: " : " parts: ")
        << plinthor::join(paths, " ")
        << ", their checksums in " << parts.sumsPath() << "\n";
    return plinthor::ok();
  }

  if (auto st = fs::CheckRoom(space, workDir, estimate.remaining(0)); !st) {
    return plinthor::fail(fatalError("", st.error()));
  }
  // The bytes go to the .tmp name, and the final name appears only at Commit. The return on a
  // failed archive comes before that, so an incomplete bundle never gets the final name.
  auto file = fs::AtomicFile::Create(final, {underUmask(0666), false, temp});
  if (!file) return plinthor::fail(fatalError("", file.error()));
  out << "creating the file " << final << ". this will take a while\n" << std::flush;
  auto st = archive::createTgz(files, file->fd(), options);
  line.finish();
  if (!st) return plinthor::fail(fatalError("", st.error()));
  if (auto committed = file->Commit(); !committed) {
    return plinthor::fail(fatalError("error while renaming the file " + temp + " -> " + final, committed.error()));
  }
  out << "Complete. The file is written as " << final << "\n";
  return plinthor::ok();
}

}  // namespace transfer
