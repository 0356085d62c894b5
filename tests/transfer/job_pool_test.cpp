/*
 * Runs small jobs through the pool and the retry helper and checks the text and status that come
 * out. A job writes to its context instead of the shared stream, and the pool puts the texts
 * together in job order, so a run with many jobs reads like a run with one. Failures are the
 * second theme: which one is reported, what is still started and printed, and how a sleeping job
 * is woken. The retry tests check the sorting of error texts and the waits directly, then run
 * withRetries inside a job, since it needs a context to print to.
 */
#include "transfer/job_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "transfer/retry.h"

namespace transfer {
namespace {

using namespace std::chrono_literals;

// Job i sleeps a little, later jobs less, so they finish out of order.
Job staggered(std::size_t count, std::size_t failAt = SIZE_MAX) {
  // Captures by value, because the job outlives this call. With a count of 8, job 0 sleeps 40 ms
  // and job 7 sleeps 5 ms. The index must stay below the count, or the unsigned subtraction would
  // wrap. A failing job writes both of its lines first, and the default of SIZE_MAX matches no
  // index.
  return [count, failAt](JobContext& ctx) -> plinthor::Status {
    const std::size_t i = ctx.index();
    ctx.out() << "start " << i << "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (count - i)));
    ctx.out() << "end " << i << "\n";
    if (i == failAt) return plinthor::fail(plinthor::Error("job " + std::to_string(i) + " failed"));
    return plinthor::ok();
  };
}

// The text of jobs 0 to upTo, with upTo included, as one job after another would write it.
std::string sequentialText(std::size_t upTo) {
  std::string s;
  for (std::size_t i = 0; i <= upTo; ++i) s += "start " + std::to_string(i) + "\nend " + std::to_string(i) + "\n";
  return s;
}

TEST(JobPool, TextComesInJobOrderWhateverTheFinishingOrder) {
  // One job at a time, fewer places than jobs, and a place for each of the 8.
  for (std::size_t jobs : {1, 3, 8}) {
    std::ostringstream out;
    ASSERT_TRUE(runJobs(8, {jobs}, out, staggered(8))) << jobs;
    EXPECT_EQ(out.str(), sequentialText(7)) << jobs;
  }
}

TEST(JobPool, FailureStopsStartsAndPrintsWhatASequentialRunWould) {
  for (std::size_t jobs : {1, 4}) {
    std::ostringstream out;
    std::atomic<int> started{0};
    Job job = [&](JobContext& ctx) {
      ++started;
      return staggered(12, 2)(ctx);
    };
    auto st = runJobs(12, {jobs}, out, job);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "job 2 failed");
    // The failed job's own text is kept, but that of later jobs is dropped even if they ran.
    EXPECT_EQ(out.str(), sequentialText(2)) << jobs;
    // Jobs started before the failure finish; none after it starts.
    EXPECT_LE(started.load(), static_cast<int>(2 + jobs)) << jobs;
  }
}

TEST(JobPool, LowestFailedJobWinsWhenSeveralFail) {
  std::ostringstream out;
  Job job = [](JobContext& ctx) -> plinthor::Status {
    // Job 3 fails at once, job 1 fails later.
    if (ctx.index() == 3) return plinthor::fail(plinthor::Error("three"));
    if (ctx.index() == 1) {
      std::this_thread::sleep_for(20ms);
      return plinthor::fail(plinthor::Error("one"));
    }
    ctx.out() << ctx.index() << "\n";
    return plinthor::ok();
  };
  // With four places job 1 is under way when job 3 fails, and its later error still wins, because
  // a sequential run would have stopped there. Job 2 may print its number, but it comes after the
  // failed job, so just "0" is left.
  auto st = runJobs(6, {4}, out, job);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "one");
  EXPECT_EQ(out.str(), "0\n");
}

TEST(JobPool, SleepEndsEarlyOnceAnotherJobFails) {
  std::ostringstream out;
  std::atomic<bool> woke{false};
  Job job = [&](JobContext& ctx) -> plinthor::Status {
    if (ctx.index() == 0) {
      // sleepFor returns false when it was cut short, so woke becomes true if the failure of job 1
      // ended the wait.
      woke = !ctx.sleepFor(10s);
      return plinthor::ok();
    }
    return plinthor::fail(plinthor::Error("bad"));
  };
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(runJobs(2, {2}, out, job));
  EXPECT_TRUE(woke.load());
  // Half of the full sleep, which leaves a slow machine plenty of room and still tells an early
  // end from a full one.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
}

// Both ends of the range for jobs are allowed, 1 and 16. Zero retries is valid too and means a
// single try.
TEST(JobPool, JobsAndRetriesBounds) {
  EXPECT_TRUE(checkJobs(1));
  EXPECT_TRUE(checkJobs(16));
  EXPECT_EQ(checkJobs(0).error().message(), "--jobs must be between 1 and 16, got 0");
  EXPECT_FALSE(checkJobs(17));
  EXPECT_TRUE(checkRetries(0));
  EXPECT_FALSE(checkRetries(-1));
}

// The decision rests on the error text alone. The phrase that matters may stand in the middle of a
// longer message, after addresses and image names.
TEST(Retry, PermanentAndTransientFailures) {
  struct Case {
    const char* text;
    bool permanent;
  } cases[] = {
      {"reading manifest 9.9 in 127.0.0.1:5000/testbed/img1: manifest unknown: manifest unknown", true},
      {"initializing source docker://x: requested access to the resource is denied", true},
      {"unauthorized: authentication required", true},
      {"invalid reference format", true},
      {"write /w/images/a.tar.tmp: no space left on device", true},
      {"exec: \"skopeo\": executable file not found in $PATH", true},
      {"pinging container registry 127.0.0.1:4000: Get \"http://127.0.0.1:4000/v2/\": dial tcp: connection refused", false},
      {"reading blob sha256:ab: read tcp 127.0.0.1:1->127.0.0.1:2: read: connection reset by peer", false},
      {"net/http: HTTP/1.x transport connection broken: malformed MIME header line", false},
      {"unexpected EOF", false},
      {"received unexpected HTTP status: 503 Service Unavailable", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPermanentFailure(c.text), c.permanent) << c.text;
}

// The second argument is the number of the coming attempt, so 2 gives the first wait. Doubling
// would bring attempt 12 to 1000 ms times 1024, which the cap cuts to 30 s. The last argument runs
// from 0 to 1 and scales the wait from 0.8 to 1.2, with 0.5 leaving it as it is.
TEST(Retry, WaitsDoubleUpToTheCapWithinTheJitter) {
  RetryPolicy p;
  EXPECT_EQ(retryWait(p, 2, 0.5), 1000ms);
  EXPECT_EQ(retryWait(p, 3, 0.5), 2000ms);
  EXPECT_EQ(retryWait(p, 4, 0.5), 4000ms);
  EXPECT_EQ(retryWait(p, 12, 0.5), 30000ms);
  EXPECT_EQ(retryWait(p, 2, 0.0), 800ms);
  // The product is 1199.9996 ms, so this value also needs rounding to the nearest millisecond;
  // cutting off would give 1199.
  EXPECT_EQ(retryWait(p, 2, 0.999999), 1200ms);
}

TEST(Retry, TriesAgainOnlyWhatCanHeal) {
  RetryPolicy p;
  // Three retries come on top of the first try, which makes the 4 tries expected below.
  p.retries = 3;
  p.firstWait = 1ms;
  struct Case {
    const char* failure;
    int expectTries;
  } cases[] = {{"connection reset by peer", 4}, {"manifest unknown", 1}};
  for (const auto& c : cases) {
    std::ostringstream out;
    int tries = 0;
    Job job = [&](JobContext& ctx) {
      return withRetries(p, ctx, "img", [&](int) -> plinthor::Status {
        ++tries;
        return plinthor::fail(plinthor::Error(c.failure));
      });
    };
    EXPECT_FALSE(runJobs(1, {1}, out, job));
    EXPECT_EQ(tries, c.expectTries) << c.failure;
    if (c.expectTries == 4) {
      EXPECT_NE(out.str().find("retrying [img] (attempt 2 of 4) in "), std::string::npos) << out.str();
      EXPECT_NE(out.str().find("(attempt 4 of 4)"), std::string::npos);
    } else {
      // A permanent failure prints no retry line; the error reaches the caller through the status.
      EXPECT_EQ(out.str(), "");
    }
  }
}

// On a terminal each job in flight has a live line with its status, with
// one job as with several; every line drawn is erased again, and what is
// left is the text of a run without them.
TEST(JobPool, LiveLinesAreDrawnAndAllErased) {
  for (std::size_t jobs : {1, 3}) {
    std::ostringstream out;
    // The second field turns the live lines on, even though the output here is a string and no
    // terminal.
    PoolOptions opts{jobs, true};
    Job job = [](JobContext& ctx) -> plinthor::Status {
      ctx.status("working " + std::to_string(ctx.index()));
      // Long enough for the live lines to be drawn while the job is still running.
      std::this_thread::sleep_for(250ms);
      ctx.out() << "done " << ctx.index() << "\n";
      return plinthor::ok();
    };
    ASSERT_TRUE(runJobs(3, opts, out, job));
    std::string text = out.str(), plain;
    std::size_t drawn = 0, erased = 0, withStatus = 0;
    for (std::size_t pos = 0; pos < text.size();) {
      // Eight bytes that move the cursor up one line and clear it, so one such sequence undoes one
      // drawn line. Counting both kinds shows whether something is left on the screen.
      if (text.compare(pos, 8, "\033[1A\033[2K") == 0) {
        ++erased;
        pos += 8;
        continue;
      }
      const std::size_t nl = text.find('\n', pos);
      const std::string line = text.substr(pos, nl - pos + 1);
      if (line.rfind("  job ", 0) == 0) {
        ++drawn;
        // A job may be drawn in the moment before it sets its status.
        if (line.find(": working ") != std::string::npos) ++withStatus;
      } else {
        // Neither an erase nor a live line, so it belongs to the lasting text, which must be in
        // job order.
        plain += line;
      }
      pos = nl + 1;
    }
    EXPECT_EQ(plain, "done 0\ndone 1\ndone 2\n") << jobs;
    EXPECT_GT(withStatus, 0u) << jobs;
    EXPECT_EQ(drawn, erased) << jobs;
  }
}

// A step whose error does not say why it failed is judged by the cause it
// gives, which the retry line also names.
TEST(Retry, TheGivenCauseDecides) {
  RetryPolicy p;
  p.retries = 2;
  p.firstWait = 1ms;
  for (const char* cause : {"read: connection reset by peer", "manifest unknown"}) {
    std::ostringstream out;
    int tries = 0;
    Job job = [&](JobContext& ctx) {
      // The error itself is the same in both rounds, and just the last argument, which returns the
      // cause, differs. Two retries give 3 tries for the reset connection and 1 for the unknown
      // manifest.
      return withRetries(
          p, ctx, "img", [&](int) -> plinthor::Status { ++tries; return plinthor::fail(plinthor::Error("exit status 1")); },
          [&] { return std::string(cause); });
    };
    EXPECT_FALSE(runJobs(1, {1}, out, job));
    const bool heals = std::string(cause).find("reset") != std::string::npos;
    EXPECT_EQ(tries, heals ? 3 : 1) << cause;
    if (heals) {
      // The leading "s: " is the end of the wait in seconds, so the cause must follow it directly
      // and close the line.
      EXPECT_NE(out.str().find("s: read: connection reset by peer\n"), std::string::npos) << out.str();
    }
  }
}

}  // namespace
}  // namespace transfer
