// Runs the per-image work of the image commands several images at a time
// while what they print still reads as a run of one image after another.
//
// Contract of runJobs:
// - Jobs 0..count-1 start in index order, at most `jobs` at once. With
//   jobs == 1 each runs on the calling thread, so that run is exactly the
//   one-after-another run.
// - What job i writes to ctx.out() reaches `out` in index order: straight
//   through while every job before it is done (so the first job in flight
//   prints as it goes; line by line under live lines, which are drawn only
//   between whole lines), otherwise held until they are, then written whole.
// - Once a job fails, no further job starts; jobs in flight are told
//   (ctx.cancelled(), and ctx.sleepFor() returns early) and are waited
//   for. The run then returns the failure of the lowest-numbered failed
//   job, and `out` has received exactly the text of the jobs before it and
//   of that job: what a one-after-another run would have printed before
//   stopping there.
//   Jobs after it that finished keep their effects (files), not their text.
// - A job that is never started is not run at all.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/error.h"

namespace transfer {

// What a running job sees of the pool.
class JobContext {
 public:
  virtual ~JobContext() = default;
  // The job's number, from 0.
  virtual std::size_t index() const = 0;
  // The job's own output (see runJobs).
  virtual std::ostream& out() = 0;
  // The live status of the job ("pulling", "attempt 2 of 3: 1.2 MiB"),
  // drawn on a terminal when the pool draws live lines; ignored otherwise.
  virtual void status(const std::string& text) = 0;
  // True once the run stops starting jobs (a job failed).
  virtual bool cancelled() const = 0;
  // Waits `d`, or less when the run is cancelled meanwhile; false then.
  virtual bool sleepFor(std::chrono::milliseconds d) = 0;
};

struct PoolOptions {
  std::size_t jobs = 4;     // at most this many jobs at once (at least 1)
  bool live = false;        // one redrawn status line per job in flight (a terminal)
  // A job's name for its live line (the image), by index; without it,
  // "job N" counted from 1.
  std::function<std::string(std::size_t)> name = {};
};

using Job = std::function<plinthor::Status(JobContext&)>;

// Runs `count` jobs as the contract above says.
plinthor::Status runJobs(std::size_t count, const PoolOptions& options, std::ostream& out, const Job& job);

// The lowest and highest --jobs values the image commands accept, and their default.
inline constexpr std::size_t kMinJobs = 1;
inline constexpr std::size_t kMaxJobs = 16;
inline constexpr std::size_t kDefaultJobs = 4;

// Checks a --jobs value: "--jobs must be between 1 and 16, got N".
plinthor::Status checkJobs(long long jobs);

}  // namespace transfer
