/*
 * Ends the process for a failed image command, choosing the output form and exit status by the
 * error's code.
 */
#include "cmd/image_report.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "log/plain.h"
#include "transfer/stop.h"

namespace cmd {

void reportImageStop(const plinthor::Error& error) {
  // Must come first: std::_Exit below flushes no buffers, so output still held in the stream would
  // be lost.
  plinthor::stdoutStream().flush();
  if (error.code() == transfer::kFatalCode) {
    std::optional<plinthor::Error> cause;
    if (error.cause()) cause = *error.cause();
    logging::plainFatal(error.own(), cause);
  }
  const std::string text = error.message() + "\n";
  // Written straight to the descriptor, as a buffered stream would not be flushed by std::_Exit.
  [[maybe_unused]] auto n = ::write(STDERR_FILENO, text.data(), text.size());
  std::_Exit(2);
}

}  // namespace cmd
