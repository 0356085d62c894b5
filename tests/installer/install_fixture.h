// A bundle directory for the install engine tests: the values directory with
// small values files, a chart package, and helpers to build options and
// capture the log.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "installer/options.h"
#include "log/logger.h"
#include "support/test_support.h"

namespace installtest {

inline constexpr const char* kDefaults =
    "cluster:\n"
    "  name: nembrix\n"
    "  profile: small\n"
    "  version: \"${cluster.version}\"\n"
    "  registry: {{ .info.imageRegistries.nembrix.host | quote }}\n"
    "  tfi:\n"
    "    mono: {{ .tfi.dockerRegistryMonoRepo | quote }}\n"
    "x:\n"
    "  p: 1\n"
    "  q: 2\n"
    "list: [1, 2, 3]\n"
    "nembrix-nginx:\n"
    "  enabled: false\n";
inline constexpr const char* kSingleNode =
    "x:\n"
    "  p: 5\n"
    "list: [9]\n"
    "nembrix-nginx:\n"
    "  enabled: true\n";

struct Bundle {
  testsupport::TempDir dir;
  std::string base = dir.path();
  std::string values = base + "/nembrix";

  explicit Bundle(const std::string& defaults = kDefaults, const std::string& singleNode = kSingleNode) {
    ::mkdir(values.c_str(), 0755);
    testsupport::writeFile(values + "/ni-values.yaml", defaults);
    testsupport::writeFile(values + "/ni-values-sn.yaml", singleNode);
    testsupport::writeFile(values + "/nembrix-installer-1.4.0.tgz", "chart");
  }
  std::string resolved() const { return values + "/ni-values.resolved.yaml"; }
  std::string chart() const { return values + "/nembrix-installer-1.4.0.tgz"; }
};

inline installer::InstallerOpts baseOpts() {
  installer::InstallerOpts o;
  o.Namespace = "nembrix";
  o.ReleaseName = "nembrix-installer";
  return o;
}

// Captures every log line (all levels) while alive.
class LogCapture {
 public:
  explicit LogCapture(logging::Level level = logging::Level::Trace) : saved_(logging::level()) {
    logging::setLevel(level);
    logging::setSink([this](std::string_view l) { lines_.emplace_back(l); });
  }
  ~LogCapture() {
    logging::resetSink();
    logging::setLevel(saved_);
  }
  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const {
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }
  // Before the console writer is installed, lines are JSON: the needle is
  // looked for as JSON writes it.
  bool has(std::string_view part) const {
    std::string escaped;
    for (char c : part) {
      if (c == '\\' || c == '"') {
        escaped += '\\';
        escaped += c;
      } else if (c == '\n') {
        escaped += "\\n";
      } else {
        escaped += c;
      }
    }
    return text().find(escaped) != std::string::npos;
  }

 private:
  logging::Level saved_;
  std::vector<std::string> lines_;
};

inline unsigned modeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace installtest
