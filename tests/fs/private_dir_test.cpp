// The private scratch directory: modes, new files only, removal on every
// way out, fatal signals included (in forked children).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "fs/private_dir.h"
#include "support/test_support.h"

namespace {

unsigned modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// TMPDIR at a fresh directory while alive.
struct TmpRoot {
  testsupport::TmpDirEnv env;
  std::string dir = env.path();
  bool empty() const { return env.entries().empty(); }
};

TEST(PrivateDir, ModesAndExactContentWhateverTheUmask) {
  TmpRoot root;
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
    const mode_t saved = ::umask(mask);
    auto dir = fs::PrivateDir::Create("pd-");
    plinthor::Result<std::string> file = plinthor::fail("no directory");
    if (dir) file = dir->WriteFile("secret", std::string("a\0b,c\n", 6));
    ::umask(saved);
    ASSERT_TRUE(dir) << dir.error().message();
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(dir->path().rfind(root.dir + "/pd-", 0), 0u);
    EXPECT_EQ(modeOf(dir->path()), 0700u) << mask;
    EXPECT_EQ(*file, dir->path() + "/secret");
    EXPECT_EQ(modeOf(*file), 0600u) << mask;
    EXPECT_EQ(testsupport::readFile(*file), std::string("a\0b,c\n", 6));
  }
  EXPECT_TRUE(root.empty());
}

TEST(PrivateDir, NewFilesOnlyAndNoLinkFollowed) {
  TmpRoot root;
  auto dir = fs::PrivateDir::Create("pd-");
  ASSERT_TRUE(dir);
  ASSERT_TRUE(dir->WriteFile("a", "1"));
  testsupport::writeFile(root.dir + "/victim", "keep");
  ASSERT_EQ(::symlink((root.dir + "/victim").c_str(), (dir->path() + "/link").c_str()), 0);
  struct Case {
    std::string name, want;
  } cases[] = {
      {"a", "open " + dir->path() + "/a: file exists"},
      {"link", "open " + dir->path() + "/link: file exists"},
      {"", "open " + dir->path() + "/: invalid argument"},
      {"x/y", "open " + dir->path() + "/x/y: invalid argument"},
      {"..", "open " + dir->path() + "/..: invalid argument"},
  };
  for (const auto& c : cases) {
    auto r = dir->WriteFile(c.name, "2");
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.want);
  }
  EXPECT_EQ(testsupport::readFile(dir->path() + "/a"), "1");
  EXPECT_EQ(testsupport::readFile(root.dir + "/victim"), "keep");
}

TEST(PrivateDir, RemovedWithEverythingInItOnce) {
  TmpRoot root;
  std::string path;
  {
    auto dir = fs::PrivateDir::Create("pd-");
    ASSERT_TRUE(dir);
    path = dir->path();
    ASSERT_TRUE(dir->WriteFile("a", "1"));
    testsupport::writeFile(path + "/made-by-a-child", "x");
    fs::PrivateDir moved = std::move(*dir);
    EXPECT_EQ(moved.path(), path);
    EXPECT_TRUE(dir->path().empty());
  }
  EXPECT_FALSE(testsupport::exists(path));

  auto early = fs::PrivateDir::Create("pd-");
  ASSERT_TRUE(early);
  early->Remove();
  early->Remove();
  EXPECT_TRUE(early->path().empty());
  EXPECT_FALSE(early->WriteFile("a", "1"));
  EXPECT_TRUE(root.empty());

  ::setenv("TMPDIR", (root.dir + "/missing").c_str(), 1);
  auto none = fs::PrivateDir::Create("pd-");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "mkdtemp " + root.dir + "/missing/pd-XXXXXX: no such file or directory");
}

TEST(PrivateDir, UnderARootTheCallerNames) {
  testsupport::TempDir disk;
  TmpRoot root;
  EXPECT_EQ(fs::PrivateDir::DiskRoot(), root.dir);
  std::string path;
  {
    auto dir = fs::PrivateDir::Create("big-", disk.path());
    ASSERT_TRUE(dir) << dir.error().message();
    path = dir->path();
    EXPECT_EQ(path.rfind(disk.path() + "/big-", 0), 0u);
    EXPECT_EQ(modeOf(path), 0700u);
  }
  EXPECT_FALSE(testsupport::exists(path));
  EXPECT_TRUE(root.empty());
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(fs::PrivateDir::DiskRoot(), "/var/tmp");
}

// A child makes a directory with a file, tells its path, then gets `sig`.
struct SignalledChild {
  int status = 0;
  std::string path;
};
SignalledChild runChild(int sig, void (*before)()) {
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (before) before();
    auto dir = fs::PrivateDir::Create("pd-");
    if (!dir || !dir->WriteFile("secret", "pw")) ::_exit(90);
    const std::string& path = dir->path();
    if (::write(p[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(91);
    ::close(p[1]);
    ::raise(sig);
    ::_exit(42);  // the signal was ignored: the directory stays
  }
  ::close(p[1]);
  SignalledChild c;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(p[0], buf, sizeof buf)) > 0) c.path.append(buf, static_cast<std::size_t>(n));
  ::close(p[0]);
  ::waitpid(pid, &c.status, 0);
  return c;
}

void onTermExit7(int) { ::_exit(7); }

TEST(PrivateDir, FatalSignalsRemoveItAndStillEndTheProcess) {
  TmpRoot root;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    const auto c = runChild(sig, nullptr);
    ASSERT_FALSE(c.path.empty()) << sig;
    EXPECT_TRUE(WIFSIGNALED(c.status) && WTERMSIG(c.status) == sig) << sig << " status " << c.status;
    EXPECT_FALSE(testsupport::exists(c.path)) << sig;
  }
  EXPECT_TRUE(root.empty());

  // An ignored signal stays ignored; a handler found in place runs after.
  const auto ignored = runChild(SIGHUP, [] { ::signal(SIGHUP, SIG_IGN); });
  EXPECT_TRUE(WIFEXITED(ignored.status) && WEXITSTATUS(ignored.status) == 42) << ignored.status;
  EXPECT_TRUE(testsupport::exists(ignored.path + "/secret"));
  const auto chained = runChild(SIGTERM, [] { ::signal(SIGTERM, onTermExit7); });
  EXPECT_TRUE(WIFEXITED(chained.status) && WEXITSTATUS(chained.status) == 7) << chained.status;
  EXPECT_FALSE(testsupport::exists(chained.path));
}

}  // namespace
