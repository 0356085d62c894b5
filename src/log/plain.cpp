/*
 * Builds timestamped plain-text log lines and, for fatal errors, sends one to standard error
 * before exiting.
 */
#include "log/plain.h"

#include <unistd.h>

#include <cstdlib>

namespace logging {

std::string formatPlain(std::time_t when, std::string_view message) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::string line = stamp;
  line += ' ';
  line += message;
  // A message that already ends in a newline gets no second one.
  if (line.empty() || line.back() != '\n') line += '\n';
  return line;
}

void plainFatal(std::string_view message, const std::optional<plinthor::Error>& error) {
  std::string text(message);
  if (error) {
    // "open: " keeps its own space; "open" gains one.
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += error->message();
  }
  const std::string line = formatPlain(std::time(nullptr), text);
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
  std::exit(1);
}

}  // namespace logging
