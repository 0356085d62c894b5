/*
 * Writes log lines as JSON objects or as coloured console text. A call to write drops messages
 * below the current level, formats the rest with one of the two formatters and hands the finished
 * line to emit, which sends it to the installed sink or else to stderr. Level and output style are
 * atomics that may change at any time; one mutex guards the sink and keeps lines from mixing.
 */
#include "log/logger.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/json_text.h"
#include "gofmt/quote.h"

namespace logging {

namespace {

std::atomic<int> gLevel{static_cast<int>(Level::Info)};
std::atomic<bool> gConsole{false};
std::mutex gMutex;
std::function<void(std::string_view)> gSink;

// One write may take only part of the line, so the loop goes on from where it stopped.
void writeStderr(std::string_view line) {
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;  // nothing sensible to do if stderr is gone
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// An empty NO_COLOR counts as unset.
bool colorWanted() {
  const char* v = std::getenv("NO_COLOR");
  return v == nullptr || *v == '\0';
}

std::string paint(std::string_view text, int code, bool color) {
  if (!color) return std::string(text);
  std::string out = "\x1b[" + std::to_string(code) + "m";
  out += text;
  out += "\x1b[0m";
  return out;
}

// Text with a space, quote, backslash or anything outside printable ASCII must be quoted, so that
// the value after error= has a clear end.
bool needsQuote(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c > 0x7e || c == ' ' || c == '"' || c == '\\') return true;
  }
  return false;
}

std::string_view levelTag(Level l) {
  switch (l) {
    case Level::Trace: return "TRC";
    case Level::Debug: return "DBG";
    case Level::Info: return "INF";
    case Level::Warn: return "WRN";
    case Level::Error: return "ERR";
    case Level::Fatal: return "FTL";
    case Level::Panic: return "PNC";
  }
  return "???";
}

std::string_view levelName(Level l) {
  switch (l) {
    case Level::Trace: return "trace";
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    case Level::Fatal: return "fatal";
    case Level::Panic: return "panic";
  }
  return "";
}

// Returns the terminal colour code for the level tag; 0 means that the tag is printed plain.
int levelColor(Level l) {
  switch (l) {
    case Level::Trace: return 34;
    case Level::Debug: return 0;
    case Level::Info: return 32;
    case Level::Warn: return 33;
    default: return 31;
  }
}

// The lock is held while the sink runs, so a sink must not log or replace itself: the mutex is not
// recursive.
void emit(const std::string& line) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gSink) {
    gSink(line);
  } else {
    writeStderr(line);
  }
}

}  // namespace

void setLevel(Level level) { gLevel.store(static_cast<int>(level)); }
Level level() { return static_cast<Level>(gLevel.load()); }
// Compares numbers, so the Level enumerators have to rise with severity.
bool enabled(Level l) { return static_cast<int>(l) >= gLevel.load(); }
void installConsoleWriter() { gConsole.store(true); }

void setSink(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> lock(gMutex);
  gSink = std::move(sink);
}
// An empty function makes emit fall back to stderr.
void resetSink() { setSink(nullptr); }

std::string formatConsole(Level level, std::time_t when, std::string_view message,
                          const std::optional<std::string>& error, bool color) {
  std::tm tm{};
  // Fills a local struct, so threads can format at the same time, outside the mutex.
  localtime_r(&when, &tm);
  int hour = tm.tm_hour % 12;
  // On a 12-hour clock 0 is shown as 12: 00:05 gives 12:05AM and 13:07 gives 1:07PM.
  if (hour == 0) hour = 12;
  char kitchen[16];
  std::snprintf(kitchen, sizeof kitchen, "%d:%02d%s", hour, tm.tm_min, tm.tm_hour < 12 ? "AM" : "PM");

  std::string line = paint(kitchen, 90, color);
  line += ' ';
  const int lc = levelColor(level);
  line += lc ? paint(levelTag(level), lc, color) : std::string(levelTag(level));
  if (!message.empty()) {
    line += ' ';
    line += (level >= Level::Info) ? paint(message, 1, color) : std::string(message);
  }
  if (error) {
    line += ' ';
    line += paint("error=", 36, color);
    // Quoting is decided before painting, as the colour codes themselves contain a byte that would
    // force quotes.
    const std::string v = needsQuote(*error) ? gofmt::quote(*error) : *error;
    line += color ? paint(paint(v, 1, true), 31, true) : v;
  }
  line += '\n';
  return line;
}

// Members come in the order level, error, time, message; error is left out when there is none, and
// message when it is empty.
std::string formatJson(Level level, std::time_t when, std::string_view message,
                       const std::optional<std::string>& error) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char stamp[40];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string zone = "Z";
  if (tm.tm_gmtoff != 0) {
    const long off = tm.tm_gmtoff;
    // The sign is taken off before dividing, so that hours and minutes are both positive: -12600
    // seconds gives 3 and 30, written -03:30.
    const long a = off < 0 ? -off : off;
    char z[32];
    std::snprintf(z, sizeof z, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
    zone = z;
  }
  std::string line = "{\"level\":\"";
  line += levelName(level);
  line += "\"";
  if (error) {
    line += ",\"error\":";
    plinthor::appendJsonString(line, *error, plinthor::JsonEscape::Log);
  }
  line += ",\"time\":\"";
  line += stamp;
  line += zone;
  line += "\"";
  if (!message.empty()) {
    line += ",\"message\":";
    plinthor::appendJsonString(line, message, plinthor::JsonEscape::Log);
  }
  line += "}\n";
  return line;
}

void write(Level level, std::string_view message, const std::optional<std::string>& error) {
  // Tested first, so a dropped message costs no formatting.
  if (!enabled(level)) return;
  const std::time_t now = std::time(nullptr);
  emit(gConsole.load() ? formatConsole(level, now, message, error, colorWanted())
                       : formatJson(level, now, message, error));
}

// Ends the process with status 1 even when the level filter drops the message.
void fatal(std::string_view message, const std::optional<std::string>& error) {
  write(Level::Fatal, message, error);
  std::exit(1);
}

// Matches the lowercase names exactly; other text, including empty, gives nullopt and leaves the
// choice to the caller.
std::optional<Level> parseLevel(std::string_view name) {
  if (name == "info") return Level::Info;
  if (name == "debug") return Level::Debug;
  if (name == "trace") return Level::Trace;
  if (name == "warn") return Level::Warn;
  if (name == "error") return Level::Error;
  if (name == "fatal") return Level::Fatal;
  if (name == "panic") return Level::Panic;
  return std::nullopt;
}

}  // namespace logging
