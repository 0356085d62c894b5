// A Runner for in-process tests: it records every command it is given and
// answers from a script instead of starting a program (from any thread; the
// handler must then be thread-safe too), or passes the command
// on to another runner (the real one) and records it on the way.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "process/runner.h"

namespace testsupport {

class FakeRunner : public process::Runner {
 public:
  enum class Kind { ExecOnly, ExecAndGet, ExecWithInput, ExecStreamed, Run };
  struct Call {
    Kind kind;
    process::ExecCmd cmd;
    std::string input;  // what ExecWithInput fed to the standard input
  };
  // What a scripted program does: its output, its exit code, or a failure
  // to start (which wins over the rest).
  struct Reply {
    std::string out;
    std::string err;
    int code = 0;
    std::optional<std::string> startError;
  };
  using Handler = std::function<Reply(const Call&)>;

  // Without a handler every command succeeds with no output.
  FakeRunner() = default;
  explicit FakeRunner(Handler handler) : handler_(std::move(handler)) {}
  // Records, then runs each command through `next` (e.g. the system runner).
  static FakeRunner passingTo(process::Runner& next);

  plinthor::Status ExecOnly(const process::ExecCmd& cmd) override;
  plinthor::Result<std::string> ExecAndGet(const process::ExecCmd& cmd) override;
  // Records the input; a scripted reply's `out` is ignored.
  plinthor::Status ExecWithInput(const process::ExecCmd& cmd, std::string_view input) override;
  // A scripted reply's `out` goes to outFd (or to onOutput as stream 1 when
  // outFd < 0), then its `err` to onOutput as stream 2.
  plinthor::Status ExecStreamed(const process::ExecCmd& cmd, int outFd, const OutputSink& onOutput) override;
  process::ExecOutput Run(const process::ExecCmd& cmd) override;

  const std::vector<Call>& calls() const { return calls_; }
  // argv of every call, in order.
  std::vector<std::vector<std::string>> argvs() const;

 private:
  Reply reply(const Call& call) const { return handler_ ? handler_(call) : Reply{}; }
  // Appends the call to calls_ (any thread) and returns it.
  Call record(Call call);

  Handler handler_;
  process::Runner* next_ = nullptr;
  std::vector<Call> calls_;
  std::unique_ptr<std::mutex> mu_ = std::make_unique<std::mutex>();  // guards calls_ while jobs run
};

}  // namespace testsupport
