#include "transfer/progress.h"

#include <unistd.h>

#include <cstdio>

namespace transfer {

ProgressLine::ProgressLine(std::ostream& out, std::string label, bool enabled)
    : out_(out), label_(std::move(label)), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

std::string ProgressLine::bytesText(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return buf;
}

void ProgressLine::update(std::uint64_t done, std::uint64_t total, bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  const double secs = std::chrono::duration<double>(now - start_).count();
  std::string line = "\r" + label_ + " " + bytesText(static_cast<double>(done));
  if (total > 0) {
    line += " / " + bytesText(static_cast<double>(total));
    char pct[16];
    std::snprintf(pct, sizeof pct, " (%3.0f%%)", 100.0 * static_cast<double>(done) / static_cast<double>(total));
    line += pct;
  }
  if (secs > 0) line += ", " + bytesText(static_cast<double>(done) / secs) + "/s";
  line += "\x1b[K";  // clear what a longer earlier line left
  out_ << line << std::flush;
  drawn_ = true;
}

void ProgressLine::finish() {
  if (drawn_) out_ << "\n" << std::flush;
  drawn_ = false;
}

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace transfer
