/*
 * Stands in for the process runner in tests: it records each call, then either forwards it to
 * another runner or acts out a scripted reply. The Exec methods and Run share this path and differ
 * in how they hand back output and failure. Recording comes first, so forwarded and failing calls
 * are in the log too.
 */
#include "support/fake_runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

namespace testsupport {

namespace {

// The way a scripted program ended, in the real runner's words.
std::optional<std::string> failureText(const FakeRunner::Reply& r) {
  // A start failure wins over any exit code, since the program never ran. After that, -1 gives
  // "signal: killed", 2 gives "exit status 2" and 0 gives no failure.
  if (r.startError) return *r.startError;
  if (r.code < 0) return std::string("signal: killed");
  if (r.code > 0) return "exit status " + std::to_string(r.code);
  return std::nullopt;
}

}  // namespace

FakeRunner::Call FakeRunner::record(Call call) {
  // The lock covers only the append. The caller gets its own copy, which later additions to the
  // log cannot disturb.
  std::lock_guard lock(*mu_);
  calls_.push_back(call);
  return call;
}

// Only the address is kept, so the other runner must outlive this one.
FakeRunner FakeRunner::passingTo(process::Runner& next) {
  FakeRunner f;
  f.next_ = &next;
  return f;
}

plinthor::Status FakeRunner::ExecOnly(const process::ExecCmd& cmd) {
  const Call call = record({Kind::ExecOnly, cmd, {}});
  if (next_) return next_->ExecOnly(cmd);
  const Reply r = reply(call);
  if (auto failure = failureText(r)) return plinthor::fail(*failure);
  return plinthor::ok();
}

plinthor::Result<std::string> FakeRunner::ExecAndGet(const process::ExecCmd& cmd) {
  const Call call = record({Kind::ExecAndGet, cmd, {}});
  if (next_) return next_->ExecAndGet(cmd);
  const Reply r = reply(call);
  // The same pattern as below with both outputs empty. With out "a", err "b" and code 1, the other
  // line gives "a. b: exit status 1".
  if (r.startError) return plinthor::fail(". : " + *r.startError);
  if (auto failure = failureText(r)) return plinthor::fail(r.out + ". " + r.err + ": " + *failure);
  return r.out;
}

namespace {

plinthor::Status writeAll(int fd, std::string_view rest) {
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    // An interrupted write has written nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return plinthor::fail("write: " + std::string(std::strerror(errno)));
    // write may take only part of the data, so the loop goes on with the rest.
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return plinthor::ok();
}

}  // namespace

plinthor::Status FakeRunner::ExecStreamed(const process::ExecCmd& cmd, int outFd, const OutputSink& onOutput) {
  const Call call = record({Kind::ExecStreamed, cmd, {}});
  if (next_) return next_->ExecStreamed(cmd, outFd, onOutput);
  const Reply r = reply(call);
  if (r.startError) return plinthor::fail(*r.startError);
  // A negative descriptor sends standard output to the callback as stream 1. Error output goes to
  // the callback as stream 2 in either case, and the exit status is reported last.
  if (outFd >= 0) {
    if (auto st = writeAll(outFd, r.out); !st) return st;
  } else if (!r.out.empty()) {
    onOutput(1, r.out);
  }
  if (!r.err.empty()) onOutput(2, r.err);
  if (auto failure = failureText(r)) return plinthor::fail(*failure);
  return plinthor::ok();
}

plinthor::Status FakeRunner::ExecWithInput(const process::ExecCmd& cmd, std::string_view input) {
  // The input is copied because the view may not outlive the call.
  const Call call = record({Kind::ExecWithInput, cmd, std::string(input)});
  if (next_) return next_->ExecWithInput(cmd, input);
  const Reply r = reply(call);
  if (auto failure = failureText(r)) return plinthor::fail(*failure);
  return plinthor::ok();
}

process::ExecOutput FakeRunner::Run(const process::ExecCmd& cmd) {
  const Call call = record({Kind::Run, cmd, {}});
  if (next_) return next_->Run(cmd);
  const Reply r = reply(call);
  process::ExecOutput out;
  out.Cmd = cmd.args;
  // A start failure leaves output and code unset, whereas a failing exit still fills them in
  // beside Err.
  if (r.startError) {
    out.Err = plinthor::Error("failed to start command", plinthor::Error(*r.startError));
    return out;
  }
  out.OutStr = r.out;
  out.ErrStr = r.err;
  out.Code = r.code;
  if (auto failure = failureText(r)) out.Err = plinthor::Error(*failure);
  return out;
}

std::vector<std::vector<std::string>> FakeRunner::argvs() const {
  std::vector<std::vector<std::string>> out;
  for (const auto& c : calls_) out.push_back(c.cmd.args);
  return out;
}

}  // namespace testsupport
