// A compressed stream written as parts of a fixed size while it is being
// made, so the disk never holds the bundle twice. Every part is written
// through the atomic writer under "<part>.tmp"; a full part is closed at
// once (its write-back started), but no part takes its name until the whole
// stream is complete, when every part is flushed to disk and the parts and
// the sums file (see part_names.h) are renamed together. The digests are
// made on threads of their own. Destroying the writer before commit()
// removes every temporary file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/compress_sink.h"
#include "core/error.h"
#include "fs/atomic_file.h"

namespace archive {

struct PartWriterOptions {
  std::string dir;        // where the parts go
  std::string wholeName;  // the unsplit name: "images.tgz"
  std::uint64_t partSize = 0;  // every part but the last holds exactly this many bytes (> 0)
  unsigned mode = 0644;        // of the parts and the sums file
  // Called before part `number` (from 1) is created, with the bytes written
  // so far and those of the write under way that are still to be placed;
  // its failure ends the stream with that error.
  std::function<plinthor::Status(unsigned number, std::uint64_t written, std::uint64_t pending)> beforePart;
};

class PartWriter final : public ByteSink {
 public:
  explicit PartWriter(PartWriterOptions options);
  ~PartWriter() override;
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;

  // Appends bytes, starting a new part whenever one is full. Fails with the
  // part's write error, beforePart's error, or "the stream needs more than
  // 999 parts of N bytes" (nothing is then kept).
  plinthor::Status write(const char* data, std::size_t n) override;

  // Ends the stream: closes the last part, writes the sums file, flushes
  // and renames every part, then renames the sums file. On failure nothing
  // stays, not even a part already renamed. An empty stream still has one
  // (empty) part.
  plinthor::Status commit();

  // The final paths of the parts so far, in order.
  std::vector<std::string> partPaths() const;
  std::string sumsPath() const;

 private:
  plinthor::Status startPart(std::uint64_t pending);
  plinthor::Status endPart();

  class Hashing;

  PartWriterOptions opt_;
  std::vector<fs::AtomicFile> parts_;
  std::unique_ptr<Hashing> hashing_;
  std::uint64_t inPart_ = 0;
  std::uint64_t written_ = 0;
  bool open_ = false;  // the last part takes bytes
  plinthor::Status status_;
};

}  // namespace archive
