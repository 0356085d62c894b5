#include "transfer/retry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "core/strings.h"

namespace transfer {

namespace {

constexpr int kMaxRetries = 10;

// Lower-case fragments of what skopeo, podman, docker and the registry say
// when a request can never succeed as it stands.
constexpr std::array<std::string_view, 15> kPermanent = {
    "manifest unknown",
    "name unknown",
    "not found",  // "manifest ... not found", "repository ... not found", a missing file or program
    "unauthorized",
    "authentication required",
    "denied",  // "access denied", "requested access to the resource is denied", "permission denied"
    "forbidden",
    "invalid reference",  // "invalid reference format"
    "repository name must",
    "no space left on device",
    "disk quota exceeded",
    "read-only file system",
    "unknown flag",
    "no image found",
    "x509:",  // a certificate that is not trusted stays untrusted
};

double uniform01() {
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  std::lock_guard lock(mu);
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen);
}

std::string secondsText(std::chrono::milliseconds d) {
  const double s = static_cast<double>(d.count()) / 1000.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, s < 10 ? "%.1fs" : "%.0fs", s);
  return buf;
}

// The cause as one line: every run of blanks that holds a line break (a
// child's captured output) becomes one blank, and the ends are trimmed.
std::string oneLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i;
    bool newline = false;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) {
      newline = newline || text[j] == '\n' || text[j] == '\r';
      ++j;
    }
    if (j > i && newline) {
      if (!line.empty() && j < text.size()) line += ' ';
      i = j;
    } else if (j > i) {
      line.append(text.substr(i, j - i));
      i = j;
    } else {
      line += text[i++];
    }
  }
  return plinthor::trimSpace(line);
}

}  // namespace

bool isPermanentFailure(std::string_view text) {
  const std::string lower = plinthor::asciiLower(text);
  return std::any_of(kPermanent.begin(), kPermanent.end(),
                     [&](std::string_view p) { return lower.find(p) != std::string::npos; });
}

std::chrono::milliseconds retryWait(const RetryPolicy& policy, int attempt, double random) {
  double nominal = static_cast<double>(policy.firstWait.count());
  for (int i = 2; i < attempt && nominal < static_cast<double>(policy.maxWait.count()); ++i) nominal *= 2;
  nominal = std::min(nominal, static_cast<double>(policy.maxWait.count()));
  const double moved = nominal * (1.0 + policy.jitter * (2.0 * random - 1.0));
  return std::chrono::milliseconds(static_cast<long long>(std::llround(std::max(0.0, moved))));
}

plinthor::Status withRetries(const RetryPolicy& policy, JobContext& ctx, const std::string& what,
                             const std::function<plinthor::Status(int attempt)>& attempt) {
  return withRetries(policy, ctx, what, attempt, {});
}

plinthor::Status withRetries(const RetryPolicy& policy, JobContext& ctx, const std::string& what,
                             const std::function<plinthor::Status(int attempt)>& attempt,
                             const std::function<std::string()>& cause) {
  const int tries = 1 + std::max(0, policy.retries);
  for (int n = 1;; ++n) {
    plinthor::Status st = attempt(n);
    if (st || n >= tries || ctx.cancelled()) return st;
    std::string why = cause ? cause() : std::string();
    if (why.empty()) why = st.error().message();
    if (isPermanentFailure(why)) return st;
    const auto wait = retryWait(policy, n + 1, uniform01());
    ctx.out() << "retrying [" << what << "] (attempt " << (n + 1) << " of " << tries << ") in " << secondsText(wait)
              << ": " << oneLine(why) << "\n"
              << std::flush;
    if (!ctx.sleepFor(wait)) return st;
  }
}

plinthor::Status checkRetries(long long retries) {
  if (retries < 0 || retries > kMaxRetries) {
    return plinthor::fail(plinthor::Error("--retries must be between 0 and " + std::to_string(kMaxRetries) +
                                          ", got " + std::to_string(retries)));
  }
  return plinthor::ok();
}

}  // namespace transfer
