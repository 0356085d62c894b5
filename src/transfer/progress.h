// A progress line for long steps: bytes done, total, rate and, when the
// total is known, the time left; redrawn in place on a terminal, nothing at
// all when the output is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace transfer {

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `enabled` is normally whether standard output is a terminal.
  ProgressLine(std::ostream& out, std::string label, bool enabled);
  // The same with the time taken from `clock` (tests).
  ProgressLine(std::ostream& out, std::string label, bool enabled, Clock clock);
  // Redraws the line, at most about ten times a second unless `force`.
  void update(std::uint64_t done, std::uint64_t total, bool force = false);
  // Ends the line (when anything was drawn).
  void finish();

  // "45s", "3m05s" or "2h07m" for a duration in seconds.
  static std::string durationText(double seconds);

 private:
  std::ostream& out_;
  std::string label_;
  bool enabled_;
  Clock clock_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

// Whether standard output is a terminal.
bool stdoutIsTerminal();
// Whether lines may be redrawn in place on standard output: a terminal
// whose TERM is not "dumb". Redrawn lines carry no colour, so NO_COLOR
// changes nothing here.
bool canRedraw();

}  // namespace transfer
