#include "archive/part_writer.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "archive/part_names.h"
#include "fs/path.h"

namespace archive {

PartWriter::PartWriter(PartWriterOptions options) : opt_(std::move(options)) {
  if (opt_.partSize == 0) status_ = plinthor::fail("a part size must be more than 0 bytes");
}

plinthor::Status PartWriter::startPart(std::uint64_t pending) {
  const unsigned number = static_cast<unsigned>(parts_.size()) + 1;
  if (number > kMaxParts) {
    return plinthor::fail("the stream needs more than " + std::to_string(kMaxParts) + " parts of " +
                          std::to_string(opt_.partSize) + " bytes");
  }
  if (opt_.beforePart) {
    if (auto st = opt_.beforePart(number, written_, pending); !st) return st;
  }
  const std::string path = fs::Join({opt_.dir, partName(opt_.wholeName, number)});
  auto file = fs::AtomicFile::Create(path, {opt_.mode, false, path + ".tmp"});
  if (!file) return plinthor::fail(file.error());
  parts_.push_back(std::move(*file));
  inPart_ = 0;
  open_ = true;
  return plinthor::ok();
}

plinthor::Status PartWriter::endPart() {
  open_ = false;
  sums_.push_back(part_.hexDigest());
  return parts_.back().Close();
}

plinthor::Status PartWriter::write(const char* data, std::size_t n) {
  while (status_ && n > 0) {
    if (!open_) status_ = startPart(n);
    if (!status_) break;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, opt_.partSize - inPart_));
    status_ = parts_.back().Write(std::string_view(data, take));
    if (!status_) break;
    part_.update(data, take);
    whole_.update(data, take);
    inPart_ += take;
    written_ += take;
    data += take;
    n -= take;
    // A full part is closed at once, so only one descriptor is ever open;
    // the next one starts with the next byte.
    if (inPart_ == opt_.partSize) status_ = endPart();
  }
  if (!status_) parts_.clear();  // removes the temporary files
  return status_;
}

plinthor::Status PartWriter::commit() {
  if (status_ && parts_.empty()) status_ = startPart(0);
  if (status_ && open_) status_ = endPart();
  std::vector<SumLine> lines;
  for (std::size_t i = 0; i < sums_.size(); ++i) lines.push_back({sums_[i], partName(opt_.wholeName, static_cast<unsigned>(i + 1))});
  lines.push_back({whole_.hexDigest(), opt_.wholeName});
  std::optional<fs::AtomicFile> sums;
  if (status_) {
    auto file = fs::AtomicFile::Create(sumsPath(), {opt_.mode, false, sumsPath() + ".tmp"});
    if (!file) status_ = plinthor::fail(file.error());
    if (file) sums.emplace(std::move(*file));
  }
  if (status_) status_ = sums->Write(formatSums(lines));
  if (status_) status_ = sums->Close();
  std::size_t renamed = 0;
  for (auto& part : parts_) {
    if (status_) status_ = part.Commit();
    if (status_) ++renamed;
  }
  if (status_) status_ = sums->Commit();
  if (!status_) {
    // A part that already took its name goes too: the set is whole or absent.
    for (std::size_t i = 0; i < renamed; ++i) ::unlink(parts_[i].path().c_str());
    parts_.clear();
  }
  return status_;
}

std::vector<std::string> PartWriter::partPaths() const {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    paths.push_back(fs::Join({opt_.dir, partName(opt_.wholeName, static_cast<unsigned>(i + 1))}));
  }
  return paths;
}

std::string PartWriter::sumsPath() const { return fs::Join({opt_.dir, sumsName(opt_.wholeName)}); }

}  // namespace archive
