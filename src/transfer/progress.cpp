/*
 * Draws a single status line that overwrites itself, measuring rate and time left from the moment
 * the object is built. Callers send running totals to update and end with finish, which moves to a
 * new line; a disabled line writes nothing.
 */
#include "transfer/progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/byte_size.h"

namespace transfer {

ProgressLine::ProgressLine(std::ostream& out, std::string label, bool enabled)
    : ProgressLine(out, std::move(label), enabled, [] { return std::chrono::steady_clock::now(); }) {}

// start_ reads clock_, which works because clock_ is declared before it in the class and so is
// initialized first.
ProgressLine::ProgressLine(std::ostream& out, std::string label, bool enabled, Clock clock)
    : out_(out), label_(std::move(label)), enabled_(enabled), clock_(std::move(clock)), start_(clock_()) {}

std::string ProgressLine::durationText(double seconds) {
  // Rounds before choosing the unit, so 59.6 gives "1m00s", not "60s".
  const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s < 60) {
    std::snprintf(buf, sizeof buf, "%lds", s);
  } else if (s < 3600) {
    std::snprintf(buf, sizeof buf, "%ldm%02lds", s / 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ldh%02ldm", s / 3600, s % 3600 / 60);
  }
  return buf;
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total, bool force) {
  if (!enabled_) return;
  const auto now = clock_();
  // last_ holds a time only after a draw, so drawn_ is tested first.
  if (!force && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const double secs = std::chrono::duration<double>(now - start_).count();
  std::string line = "\r" + label_ + " " + plinthor::bytesText(static_cast<double>(done));
  if (total > 0) {
    line += " / " + plinthor::bytesText(static_cast<double>(total));
    char pct[16];
    std::snprintf(pct, sizeof pct, " (%3.0f%%)", 100.0 * static_cast<double>(done) / static_cast<double>(total));
    line += pct;
  }
  if (secs > 0) {
    const double rate = static_cast<double>(done) / secs;
    line += ", " + plinthor::bytesText(rate) + "/s";
    // The test total > done also keeps the unsigned subtraction from wrapping.
    if (total > done && rate > 0) line += ", " + durationText(static_cast<double>(total - done) / rate) + " left";
  }
  line += "\x1b[K";  // clear what a longer earlier line left
  out_ << line << std::flush;
  drawn_ = true;
}

void ProgressLine::finish() {
  if (drawn_) out_ << "\n" << std::flush;
  // Makes a second finish print nothing.
  drawn_ = false;
}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool canRedraw() {
  const char* term = std::getenv("TERM");
  return stdoutIsTerminal() && !(term != nullptr && std::string_view(term) == "dumb");
}

}  // namespace transfer
