#include "transfer/job_pool.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <streambuf>
#include <thread>
#include <vector>

namespace transfer {

namespace {

constexpr auto kTick = std::chrono::milliseconds(50);
constexpr auto kRedraw = std::chrono::milliseconds(200);

struct Run;

// The terminal's width, so that no live line wraps (a wrapped line would
// not be erased).
std::size_t screenWidth() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

// `line` cut to fit `width` columns, not inside a UTF-8 sequence.
std::string fitted(std::string line, std::size_t width) {
  if (width < 2 || line.size() < width) return line;
  std::size_t cut = width - 1;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  line.resize(cut);
  return line;
}

// One job's output and outcome.
class Slot final : public JobContext, private std::streambuf {
 public:
  Slot(Run& run, std::size_t index) : run_(run), index_(index), stream_(this) {}

  std::size_t index() const override { return index_; }
  std::ostream& out() override { return stream_; }
  void status(const std::string& text) override;
  bool cancelled() const override;
  bool sleepFor(std::chrono::milliseconds d) override;

  std::string held;                 // text waiting for the jobs before it (or, live, for its line end)
  std::string statusText;
  bool started = false;
  bool done = false;
  std::optional<plinthor::Error> failure;

 private:
  int overflow(int ch) override {
    if (ch == traits_type::eof()) return traits_type::not_eof(ch);
    const char c = static_cast<char>(ch);
    put(&c, 1);
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    put(s, static_cast<std::size_t>(n));
    return n;
  }
  int sync() override;
  void put(const char* s, std::size_t n);

  Run& run_;
  std::size_t index_;
  std::ostream stream_;
};

struct Run {
  Run(std::size_t count, const PoolOptions& opts, std::ostream& to) : options(opts), out(to) {
    slots.reserve(count);
    for (std::size_t i = 0; i < count; ++i) slots.push_back(std::make_unique<Slot>(*this, i));
  }

  const PoolOptions& options;
  std::ostream& out;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::unique_ptr<Slot>> slots;
  std::size_t next = 0;   // the next job to start
  std::size_t head = 0;   // the lowest job whose text is not all written yet
  std::atomic<bool> stopped{false};  // no job starts any more (jobs read it without mu)
  std::size_t drawn = 0;  // live lines on the screen below the text
  std::size_t exited = 0; // worker threads that have ended

  // Takes the live lines off the screen (mu held), so text can be written.
  void eraseLive() {
    for (; drawn > 0; --drawn) out << "\033[1A\033[2K";
  }

  // Draws one line per job in flight (mu held).
  void drawLive() {
    eraseLive();
    const std::size_t width = screenWidth();
    for (const auto& slot : slots) {
      if (!slot->started || slot->done) continue;
      std::string line = "  ";
      line += options.name ? options.name(slot->index()) : "job " + std::to_string(slot->index() + 1);
      if (!slot->statusText.empty()) line += ": " + slot->statusText;
      out << fitted(std::move(line), width) << "\n";
      ++drawn;
    }
    out.flush();
  }

  // Redraws the live lines until `over` holds (mu held through `lock`).
  template <class Pred>
  void drawUntil(std::unique_lock<std::mutex>& lock, Pred over) {
    while (!over()) {
      drawLive();
      cv.wait_for(lock, kRedraw);
    }
    eraseLive();
    out.flush();
  }

  // Writes the held text of the head job (mu held): all of it, or, while it
  // runs under live lines, its complete lines only, so that no live line is
  // drawn after half a line.
  void writeHead(Slot& slot, bool all) {
    std::size_t n = slot.held.size();
    if (!all && options.live) {
      const auto nl = slot.held.rfind('\n');
      n = nl == std::string::npos ? 0 : nl + 1;
    }
    if (n == 0) return;
    if (options.live) eraseLive();
    out.write(slot.held.data(), static_cast<std::streamsize>(n));
    slot.held.erase(0, n);
  }

  // Job i is done (mu held): writes the text of every job that may now be
  // written, in order, stopping at a failed one.
  void finish(Slot& slot) {
    slot.done = true;
    if (slot.failure) stopped = true;
    if (slot.index() == head) writeHead(slot, true);
    while (head < slots.size() && slots[head]->done && !slots[head]->failure) {
      ++head;
      if (head < slots.size()) writeHead(*slots[head], slots[head]->done);
    }
    out.flush();
    cv.notify_all();
  }

  // Takes the next job to run, or none (mu held).
  Slot* take() {
    if (stopped || next >= slots.size()) return nullptr;
    Slot* slot = slots[next++].get();
    slot->started = true;
    return slot;
  }

  void runOne(Slot& slot, const Job& job) {
    plinthor::Status st = job(slot);
    std::lock_guard lock(mu);
    if (!st) slot.failure = st.error();
    finish(slot);
  }
};

void Slot::put(const char* s, std::size_t n) {
  std::lock_guard lock(run_.mu);
  if (run_.head == index_ && !run_.options.live) {
    run_.out.write(s, static_cast<std::streamsize>(n));
    return;
  }
  held.append(s, n);
  if (run_.head == index_) run_.writeHead(*this, false);
}

int Slot::sync() {
  std::lock_guard lock(run_.mu);
  if (run_.head == index_) run_.out.flush();
  return 0;
}

void Slot::status(const std::string& text) {
  std::lock_guard lock(run_.mu);
  statusText = text;
}

bool Slot::cancelled() const { return run_.stopped; }

bool Slot::sleepFor(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  std::unique_lock lock(run_.mu);
  while (!run_.stopped) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    run_.cv.wait_for(lock, std::min<std::chrono::steady_clock::duration>(until - now, kTick));
  }
  return false;
}

}  // namespace

plinthor::Status runJobs(std::size_t count, const PoolOptions& options, std::ostream& out, const Job& job) {
  Run run(count, options, out);
  const std::size_t workers = std::min(std::max<std::size_t>(options.jobs, 1), count);
  // Runs jobs until none is left to start.
  auto drain = [&run, &job] {
    for (;;) {
      Slot* slot;
      {
        std::lock_guard lock(run.mu);
        slot = run.take();
      }
      if (slot == nullptr) return;
      run.runOne(*slot, job);
    }
  };
  if (workers <= 1) {
    // The jobs run here; live lines, if any, are drawn beside them.
    std::optional<std::thread> drawer;
    bool over = false;
    if (options.live && count > 0) {
      drawer.emplace([&run, &over] {
        std::unique_lock lock(run.mu);
        run.drawUntil(lock, [&over] { return over; });
      });
    }
    drain();
    if (drawer) {
      {
        std::lock_guard lock(run.mu);
        over = true;
        run.cv.notify_all();
      }
      drawer->join();
    }
  } else {
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&run, &drain] {
        drain();
        std::lock_guard lock(run.mu);
        ++run.exited;
        run.cv.notify_all();
      });
    }
    if (options.live) {
      std::unique_lock lock(run.mu);
      run.drawUntil(lock, [&run, workers] { return run.exited >= workers; });
    }
    for (auto& t : threads) t.join();
  }
  for (const auto& slot : run.slots) {
    if (slot->failure) return plinthor::fail(*slot->failure);
  }
  return plinthor::ok();
}

plinthor::Status checkJobs(long long jobs) {
  if (jobs < static_cast<long long>(kMinJobs) || jobs > static_cast<long long>(kMaxJobs)) {
    return plinthor::fail(plinthor::Error("--jobs must be between " + std::to_string(kMinJobs) + " and " +
                                          std::to_string(kMaxJobs) + ", got " + std::to_string(jobs)));
  }
  return plinthor::ok();
}

}  // namespace transfer
