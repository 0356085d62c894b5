// The process-wide leveled logger. Until the entry point installs the console
// writer, entries are single-line JSON objects (what start-up failures print);
// afterwards they are the coloured console lines operators read.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace logging {

enum class Level : int { Trace = -1, Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4, Panic = 5 };

void setLevel(Level level);
Level level();
bool enabled(Level level);

// Switches the output format to console lines (entry point only).
void installConsoleWriter();
// Where finished lines go; standard error by default. Tests capture with it.
void setSink(std::function<void(std::string_view line)> sink);
void resetSink();

// One entry. `error` is the text of the entry's error field, if any.
void write(Level level, std::string_view message, const std::optional<std::string>& error = {});

inline void trace(std::string_view m) { write(Level::Trace, m); }
inline void debug(std::string_view m) { write(Level::Debug, m); }
inline void info(std::string_view m) { write(Level::Info, m); }
inline void warn(std::string_view m) { write(Level::Warn, m); }
inline void warn(std::string_view m, const plinthor::Error& e) { write(Level::Warn, m, e.message()); }
inline void error(std::string_view m) { write(Level::Error, m); }
inline void error(std::string_view m, const plinthor::Error& e) { write(Level::Error, m, e.message()); }

// Writes the entry when the level allows it, then ends the process with status 1
// whether or not it was written.
[[noreturn]] void fatal(std::string_view message, const std::optional<std::string>& error = {});
[[noreturn]] inline void fatal(std::string_view m, const plinthor::Error& e) { fatal(m, e.message()); }

// Pure formatters, exposed for tests.
std::string formatConsole(Level level, std::time_t when, std::string_view message,
                          const std::optional<std::string>& error, bool color);
std::string formatJson(Level level, std::time_t when, std::string_view message,
                       const std::optional<std::string>& error);

// Level names as --verbosity spells them ("info", ...); nullopt for anything else.
std::optional<Level> parseLevel(std::string_view name);

}  // namespace logging
