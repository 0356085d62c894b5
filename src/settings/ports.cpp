/*
 * Reads the port list at start-up and keeps it for the rest of the process. initPackage parses the
 * environment through getOpenPorts and stores the result; until it has run, openPorts returns an
 * empty list.
 */
#include "settings/ports.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "core/strings.h"

namespace settings {

namespace {
std::vector<std::int64_t> gOpenPorts;
}

plinthor::Result<std::vector<std::int64_t>> getOpenPorts(const std::optional<std::string>& value) {
  // A given value, even an empty one, keeps the environment from being read. An unset variable
  // becomes empty text and so leads to the default ports.
  const std::string raw = value ? *value : [] {
    const char* v = std::getenv("NI_PF_PORTS");
    return std::string(v ? v : "");
  }();
  const std::string trimmed = plinthor::trimSpace(raw);
  if (trimmed.empty()) return std::vector<std::int64_t>{43151, 43152, 43153, 43154, 43155};
  std::vector<std::int64_t> ports;
  for (const auto& piece : plinthor::split(trimmed, ",")) {
    const std::string p = plinthor::trimSpace(piece);
    std::string_view digits = p;
    // from_chars does not accept a leading '+', so it is dropped first: +80 gives 80.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t n = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars accepts a leading '-' itself; "+-1" and "" must still fail.
    if (digits.empty() || (p.size() > 1 && p[0] == '+' && p[1] == '-') || ec != std::errc() ||
        ptr != digits.data() + digits.size()) {
      return plinthor::fail("the value of env `NI_PF_PORTS` is invalid " + trimmed);
    }
    ports.push_back(n);
  }
  return ports;
}

void initPackage() {
  auto ports = getOpenPorts(std::nullopt);
  if (!ports) {
    const std::string line = ports.error().message() + "\n";
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
    // Ends the process without running static destructors or atexit handlers; the message went
    // straight to the descriptor, so no buffer needs flushing.
    std::_Exit(2);
  }
  gOpenPorts = std::move(*ports);
}

const std::vector<std::int64_t>& openPorts() { return gOpenPorts; }

}  // namespace settings
