// A progress line for long steps: bytes done, total and rate, redrawn in
// place on a terminal; nothing at all when the output is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace transfer {

class ProgressLine {
 public:
  // `enabled` is normally whether standard output is a terminal.
  ProgressLine(std::ostream& out, std::string label, bool enabled);
  // Redraws the line, at most about ten times a second unless `force`.
  void update(std::uint64_t done, std::uint64_t total, bool force = false);
  // Ends the line (when anything was drawn).
  void finish();

  // "1.5 MiB" style text of a byte count.
  static std::string bytesText(double bytes);

 private:
  std::ostream& out_;
  std::string label_;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// Whether standard output is a terminal.
bool stdoutIsTerminal();

}  // namespace transfer
