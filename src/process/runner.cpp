#include "process/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>

#include "core/strings.h"
#include "core/syserr.h"
#include "log/logger.h"
#include "fs/fd.h"
#include "fs/files.h"
#include "fs/signal_cleanup.h"

extern char** environ;

namespace process {

namespace {

// Where a child's standard stream goes.
struct Stdio {
  int in = -1;   // -1: the null device
  int out = -1;
  int err = -1;
  bool inherit = false;  // all three are the tool's own
  // A process group of its own, so StopChildren ends whatever it started
  // too; only for children that never read the terminal.
  bool ownGroup = false;
};


// The children started and not yet waited for, readable from a signal
// handler: a slot is claimed (-1) before the child starts, holds its pid
// while it runs and is freed (0) once it is waited for.
constexpr int kChildSlots = 128;
std::atomic<pid_t> gChildren[kChildSlots];
std::atomic<bool> gOwnGroup[kChildSlots];  // the child leads its own process group
std::atomic<bool> gStopping{false};

int claimChildSlot() {
  for (int i = 0; i < kChildSlots; ++i) {
    pid_t free = 0;
    if (gChildren[i].compare_exchange_strong(free, -1)) return i;
  }
  return -1;  // untracked; only a signal would have needed it
}

void releaseChildSlot(pid_t pid) {
  for (auto& slot : gChildren) {
    pid_t mine = pid;
    if (slot.compare_exchange_strong(mine, 0)) return;
  }
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// What the child does between its start and exec, and how it failed: the
// child shares the parent's memory until exec, so it reports here.
struct ChildPlan {
  const char* path = nullptr;
  char** argv = nullptr;
  char** envp = nullptr;
  const char* dir = nullptr;  // null: stay where the parent is
  int fds[3] = {-1, -1, -1};
  bool ownGroup = false;
  int stage = 0;  // 1: chdir failed, 2: exec (or a dup2 before it) failed
  int err = 0;
};

// These run in the child on its own small stack, before exec. Only system
// calls: the parent's memory, locks and allocator belong to the suspended
// parent, and the sanitizers' bookkeeping does not know that stack.
#define PLINTHOR_CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

[[noreturn]] PLINTHOR_CHILD_CODE void childFail(ChildPlan* plan, int stage) {
  plan->err = errno;
  plan->stage = stage;
  ::_exit(127);
}

PLINTHOR_CHILD_CODE int childMain(void* arg) {
  auto* plan = static_cast<ChildPlan*>(arg);
  // dup2 onto 0/1/2; a source already at its target keeps its close-on-exec flag cleared.
  for (int target = 0; target < 3; ++target) {
    if (plan->fds[target] == target) {
      ::fcntl(target, F_SETFD, 0);
    } else if (::dup2(plan->fds[target], target) < 0) {
      childFail(plan, 2);
    }
  }
  // The child has its own copy of the signal dispositions; every signal
  // starts out with its default action and unblocked.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (plan->ownGroup) ::setpgid(0, 0);
  if (plan->dir != nullptr && ::chdir(plan->dir) != 0) childFail(plan, 1);
  ::execve(plan->path, plan->argv, plan->envp);
  childFail(plan, 2);
}

#undef PLINTHOR_CHILD_CODE

// Starts the child. Everything the child needs is prepared beforehand. The
// child shares our memory and we wait until it has called exec (as vfork
// does): no page tables are copied, which for a large process costs more
// than the exec itself. Signals stay blocked meanwhile, so no handler of
// ours runs in the child.
plinthor::Result<pid_t> spawn(const ExecCmd& cmd, const Stdio& io) {
  if (cmd.lookupError) return plinthor::fail(*cmd.lookupError);
  if (gStopping.load()) return plinthor::fail("fork/exec " + cmd.path + ": cancelled");

  std::vector<char*> argv;
  for (const auto& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A name given twice keeps its last value, as callers that append an
  // override expect (the C library would read the first one).
  std::vector<char*> envp;
  if (cmd.env) {
    const auto& env = *cmd.env;
    for (std::size_t i = 0; i < env.size(); ++i) {
      const std::string_view name = std::string_view(env[i]).substr(0, env[i].find('='));
      bool later = false;
      for (std::size_t j = i + 1; j < env.size() && !later; ++j) {
        later = std::string_view(env[j]).substr(0, env[j].find('=')) == name;
      }
      if (!later) envp.push_back(const_cast<char*>(env[i].c_str()));
    }
    envp.push_back(nullptr);
  }

  // An empty pipe reads like the null device, and works where /dev/null is
  // missing (a bare chroot).
  fs::UniqueFd emptyIn, devNull;
  if (!io.inherit && io.in < 0) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return plinthor::fail("pipe: " + plinthor::errnoText(errno));
    emptyIn.reset(p[0]);
    ::close(p[1]);
  }
  if (!io.inherit && (io.out < 0 || io.err < 0)) {
    devNull.reset(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull.get() < 0) return plinthor::fail(plinthor::pathError("open", "/dev/null", errno));
  }

  ChildPlan plan;
  plan.path = cmd.path.c_str();
  plan.argv = argv.data();
  plan.envp = cmd.env ? envp.data() : environ;
  plan.dir = cmd.dir.empty() ? nullptr : cmd.dir.c_str();
  plan.ownGroup = io.ownGroup;
  plan.fds[0] = io.inherit ? STDIN_FILENO : (io.in >= 0 ? io.in : emptyIn.get());
  plan.fds[1] = io.inherit ? STDOUT_FILENO : (io.out >= 0 ? io.out : devNull.get());
  plan.fds[2] = io.inherit ? STDERR_FILENO : (io.err >= 0 ? io.err : devNull.get());

  // Enough for the few system calls the child makes, sanitizers included.
  constexpr std::size_t kChildStack = 64 * 1024;
  void* stack = ::mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return plinthor::fail("fork/exec " + cmd.path + ": " + plinthor::errnoText(errno));
  sigset_t all, saved;
  sigfillset(&all);
  const int slot = claimChildSlot();
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  const pid_t pid = ::clone(childMain, static_cast<char*>(stack) + kChildStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int cloneErr = errno;
  // Known before any signal can reach this thread again.
  if (slot >= 0) {
    gOwnGroup[slot].store(io.ownGroup);
    gChildren[slot].store(pid > 0 ? pid : 0);
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::munmap(stack, kChildStack);
  if (pid < 0) return plinthor::fail("fork/exec " + cmd.path + ": " + plinthor::errnoText(cloneErr));
  if (plan.stage != 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    releaseChildSlot(pid);
    if (plan.stage == 1) return plinthor::fail(plinthor::pathError("chdir", cmd.dir, plan.err));
    return plinthor::fail(plinthor::pathError("fork/exec", cmd.path, plan.err));
  }
  return pid;
}

struct WaitResult {
  std::optional<plinthor::Error> err;
  int code = 0;  // exit code, -1 for a signal
};

WaitResult waitChild(pid_t pid) {
  int status = 0;
  // Waited for without reaping first, so StopChildren never signals a pid
  // that was reaped and given to another process meanwhile.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  releaseChildSlot(pid);
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {plinthor::Error("wait: " + plinthor::errnoText(errno)), 0};
  }
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 0) return {};
    return {plinthor::Error("exit status " + std::to_string(code)), code};
  }
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + plinthor::signalText(WTERMSIG(status));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return {plinthor::Error(text), -1};
  }
  return {plinthor::Error("wait: unexpected status"), 0};
}

// Reads both pipes (a negative descriptor is none) to their end at the same
// time, so a child that fills one of them never blocks, handing each piece
// to sink with its stream number (1, 2). Read errors end that stream.
template <class Sink>
void pump(int outFd, int errFd, Sink&& sink) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = (outFd >= 0) + (errFd >= 0);
  char chunk[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sink(i + 1, std::string_view(chunk, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

void drain(int outFd, int errFd, std::string& out, std::string& err) {
  pump(outFd, errFd, [&](int stream, std::string_view data) { (stream == 1 ? out : err).append(data); });
}

struct Captured {
  std::string out;
  std::string err;
  std::optional<plinthor::Error> failure;  // start or wait failure
  bool started = false;
  int code = 0;
};

Captured runCaptured(const ExecCmd& cmd) {
  Captured c;
  int outPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    c.failure = plinthor::Error("failed to create stdout reader", plinthor::Error("pipe: " + plinthor::errnoText(errno)));
    return c;
  }
  fs::UniqueFd outRead(outPipe[0]), outWrite(outPipe[1]);
  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    c.failure = plinthor::Error("failed to create stderr reader", plinthor::Error("pipe: " + plinthor::errnoText(errno)));
    return c;
  }
  fs::UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);

  Stdio io;
  io.out = outWrite.get();
  io.err = errWrite.get();
  auto pid = spawn(cmd, io);
  if (!pid) {
    c.failure = plinthor::Error("failed to start command", pid.error());
    return c;
  }
  c.started = true;
  outWrite.reset();
  errWrite.reset();
  drain(outRead.get(), errRead.get(), c.out, c.err);
  auto w = waitChild(*pid);
  c.failure = w.err;
  c.code = w.code;
  return c;
}

}  // namespace

ExecCmd GetCmd(const std::string& program, const std::vector<std::string>& args) {
  ExecCmd cmd;
  cmd.program = program;
  cmd.args.reserve(args.size() + 1);
  cmd.args.push_back(program);
  cmd.args.insert(cmd.args.end(), args.begin(), args.end());
  if (program.find('/') != std::string::npos) {
    cmd.path = program;
    return cmd;
  }
  cmd.path = program;
  const char* pathEnv = std::getenv("PATH");
  for (const auto& dir : plinthor::split(pathEnv ? pathEnv : "", ":")) {
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (isExecutableFile(candidate)) {
      cmd.path = candidate;
      return cmd;
    }
  }
  cmd.lookupError = "exec: \"" + program + "\": executable file not found in $PATH";
  return cmd;
}

plinthor::Status SystemRunner::ExecOnly(const ExecCmd& cmd) {
  Stdio io;
  io.inherit = true;
  auto pid = spawn(cmd, io);
  if (!pid) return plinthor::fail(pid.error());
  auto w = waitChild(*pid);
  if (w.err) return plinthor::fail(*w.err);
  return plinthor::ok();
}

namespace {

// Writes all of data to fd, a pipe to a child. SIGPIPE is held back on this
// thread meanwhile, so a child that stops reading ends the feeding (EPIPE)
// instead of the tool; a SIGPIPE raised here is taken back before the mask
// is restored. Returns 0 or the errno of a failure other than EPIPE.
int feedPipe(int fd, std::string_view data) {
  sigset_t pipeOnly, saved;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &saved);
  sigset_t pending;
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  int err = 0;
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno != EPIPE) err = errno;
      if (!wasPending) {
        const timespec zero{0, 0};
        while (::sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
        }
      }
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return err;
}

}  // namespace

plinthor::Status SystemRunner::ExecWithInput(const ExecCmd& cmd, std::string_view input) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return plinthor::fail("pipe: " + plinthor::errnoText(errno));
  fs::UniqueFd readEnd(p[0]), writeEnd(p[1]);
  Stdio io;
  io.in = readEnd.get();
  io.out = STDOUT_FILENO;
  io.err = STDERR_FILENO;
  auto pid = spawn(cmd, io);
  if (!pid) return plinthor::fail(pid.error());
  readEnd.reset();
  const int feedErr = feedPipe(writeEnd.get(), input);
  writeEnd.reset();
  auto w = waitChild(*pid);
  if (w.err) return plinthor::fail(*w.err);
  if (feedErr != 0) return plinthor::fail("write " + cmd.path + " standard input: " + plinthor::errnoText(feedErr));
  return plinthor::ok();
}

plinthor::Status SystemRunner::ExecStreamed(const ExecCmd& cmd, int outFd, const OutputSink& onOutput) {
  // Its child has a group of its own, out of the terminal's reach: a fatal
  // signal of the tool must stop it.
  static const plinthor::Status hooked = StopChildrenOnSignal();
  if (!hooked) return hooked;
  int errPipe[2];
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return plinthor::fail("pipe: " + plinthor::errnoText(errno));
  fs::UniqueFd errRead(errPipe[0]), errWrite(errPipe[1]);
  fs::UniqueFd outRead, outWrite;
  if (outFd < 0) {
    int outPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return plinthor::fail("pipe: " + plinthor::errnoText(errno));
    outRead.reset(outPipe[0]);
    outWrite.reset(outPipe[1]);
  }
  Stdio io;
  io.out = outFd >= 0 ? outFd : outWrite.get();
  io.err = errWrite.get();
  io.ownGroup = true;
  auto pid = spawn(cmd, io);
  if (!pid) return plinthor::fail(pid.error());
  outWrite.reset();
  errWrite.reset();
  pump(outRead.valid() ? outRead.get() : -1, errRead.get(),
       [&](int stream, std::string_view data) { onOutput(stream, data); });
  auto w = waitChild(*pid);
  if (w.err) return plinthor::fail(*w.err);
  return plinthor::ok();
}

plinthor::Result<std::string> SystemRunner::ExecAndGet(const ExecCmd& cmd) {
  Captured c = runCaptured(cmd);
  if (c.failure) {
    // An unstarted child has nothing captured; its cause is the start failure itself.
    const std::string cause = c.started ? c.failure->message() : c.failure->cause()->message();
    return plinthor::fail(c.out + ". " + c.err + ": " + cause);
  }
  return std::move(c.out);
}

void setKubectlEnv(ExecCmd& cmd, const std::string& adminConf) {
  const char* kc = std::getenv("KUBECONFIG");
  if (kc && *kc) return;
  if (fs::IsFile(adminConf)) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    env.push_back("KUBECONFIG=" + adminConf);
    cmd.env = std::move(env);
    return;
  }
  logging::debug("The kubectl commands will be executed with the default ~/.kube/config");
}

ExecCmd getKubeCtlCmd(const std::string& program, const std::vector<std::string>& args, const std::string& adminConf) {
  ExecCmd cmd = GetCmd(program, args);
  setKubectlEnv(cmd, adminConf);
  return cmd;
}

std::string commandLine(const ExecCmd& cmd) {
  std::string line = cmd.path;
  for (std::size_t i = 1; i < cmd.args.size(); ++i) line += " " + cmd.args[i];
  return line;
}

std::vector<std::string> Obfuscate(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size() + 1);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string lower = plinthor::asciiLower(args[i]);
    if (!plinthor::contains(lower, "password") && !plinthor::contains(lower, "token")) {
      out.push_back(args[i]);
      continue;
    }
    const auto eq = args[i].find('=');
    if (eq == std::string::npos) {
      out.push_back(args[i]);
      out.push_back("********");
      ++i;  // the secret itself
    } else {
      out.push_back(args[i].substr(0, eq + 1) + "*******");
    }
  }
  return out;
}

std::vector<std::string> ObfuscateEnv(const std::vector<std::string>& env) {
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& entry : env) {
    const auto eq = entry.find('=');
    const std::string name = plinthor::asciiLower(std::string_view(entry).substr(0, eq));
    bool secret = false;
    for (const char* word : {"password", "token", "secret", "key", "credential"}) {
      secret = secret || plinthor::contains(name, word);
    }
    if (secret && eq != std::string::npos) {
      out.push_back(entry.substr(0, eq + 1) + "*******");
    } else {
      for (auto& masked : Obfuscate({entry})) out.push_back(std::move(masked));
    }
  }
  return out;
}

ExecOutput SystemRunner::Run(const ExecCmd& cmd) {
  std::string env;
  if (cmd.env) env = plinthor::join(ObfuscateEnv(*cmd.env), " ");
  logging::debug("running the command [" + cmd.path + "], args=[" + plinthor::goList(Obfuscate(cmd.args)) +
                 "], env=[" + env + "], workdir=[" + cmd.dir + "] ");
  ExecOutput r;
  r.Cmd = cmd.args;
  Captured c = runCaptured(cmd);
  r.OutStr = std::move(c.out);
  r.ErrStr = std::move(c.err);
  r.Err = std::move(c.failure);
  r.Code = c.code;
  return r;
}

namespace {

// Whether every tracked child has exited (a zombie counts as gone).
bool childrenGone() {
  for (auto& slot : gChildren) {
    const pid_t pid = slot.load();
    if (pid <= 0) continue;
    siginfo_t info{};
    info.si_pid = 0;
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == 0) return false;  // still running
  }
  return true;
}

void signalChildren(int sig) {
  for (int i = 0; i < kChildSlots; ++i) {
    const pid_t pid = gChildren[i].load();
    if (pid > 0) ::kill(gOwnGroup[i].load() ? -pid : pid, sig);
  }
}

// Waits up to ms for the children to exit; true when they did.
bool awaitChildren(int ms) {
  const timespec tick{0, 20 * 1000 * 1000};
  for (int waited = 0;; waited += 20) {
    if (childrenGone()) return true;
    if (waited >= ms) return false;
    ::nanosleep(&tick, nullptr);
    // A child started just before starts were refused is told as well.
    signalChildren(SIGTERM);
  }
}

extern "C" void stopChildrenHook() { StopChildren(); }

}  // namespace

void StopChildren(int graceMs) {
  const int savedErrno = errno;
  gStopping.store(true);
  signalChildren(SIGTERM);
  if (!awaitChildren(graceMs)) {
    signalChildren(SIGKILL);
    awaitChildren(1000);
  }
  errno = savedErrno;
}

plinthor::Status StopChildrenOnSignal() { return fs::AddSignalHook(stopChildrenHook); }

Runner& systemRunner() {
  static SystemRunner runner;
  return runner;
}

}  // namespace process
