// When a failed step of an image transfer is tried again: transient
// failures (a refused, reset or cut connection, a time-out, a server error)
// are retried after a growing wait; failures that cannot heal (an unknown
// repository or tag, a denied or unauthorised request, a malformed
// reference, a full disk, a missing program) are not.
#pragma once

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "core/error.h"
#include "transfer/job_pool.h"

namespace transfer {

struct RetryPolicy {
  int retries = 2;  // tries after the first; 0 fails at once
  std::chrono::milliseconds firstWait{1000};
  std::chrono::milliseconds maxWait{30000};
  double jitter = 0.2;  // each wait is drawn from ±jitter around its nominal value
};

inline constexpr int kDefaultRetries = 2;

// How a command that moves images runs them: how many at once, how often a
// failed step is tried, and whether live lines are drawn.
struct RunSettings {
  std::size_t jobs = kDefaultJobs;
  RetryPolicy retry;
  bool live = false;
};

// Whether a failure's text names a cause that another try cannot mend.
bool isPermanentFailure(std::string_view text);

// The wait before try `attempt` (2 for the first retry): firstWait doubled
// per earlier retry, at most maxWait, then moved by up to ±jitter of itself
// with `random` (in [0, 1)).
std::chrono::milliseconds retryWait(const RetryPolicy& policy, int attempt, double random);

// Runs attempt(n) for n = 1, 2, ... until it succeeds, fails for good (see
// isPermanentFailure), has used 1 + retries tries, or the run is cancelled.
// Before each retry it writes one line to ctx.out():
//   "retrying [WHAT] (attempt N of M) in Ws: CAUSE"
// (CAUSE being the failure's text with its line breaks made blanks)
// and waits through ctx.sleepFor. Returns the last failure. The attempt
// itself must leave nothing half-written under a final name, so that the
// next one starts clean.
plinthor::Status withRetries(const RetryPolicy& policy, JobContext& ctx, const std::string& what,
                             const std::function<plinthor::Status(int attempt)>& attempt);

// The same, for steps whose error does not say why they failed (a child's
// "exit status 1"): after a failed attempt `cause()` gives the text that is
// classified and announced in place of the error's message (the child's own
// last words, say); an empty text falls back to the message.
plinthor::Status withRetries(const RetryPolicy& policy, JobContext& ctx, const std::string& what,
                             const std::function<plinthor::Status(int attempt)>& attempt,
                             const std::function<std::string()>& cause);

// Checks a --retries value: "--retries must be between 0 and 10, got N".
plinthor::Status checkRetries(long long retries);

}  // namespace transfer
