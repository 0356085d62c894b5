// The atomic writer: exact modes whatever the umask, the old file intact on
// every failure, and either the old or the complete new file after a writer
// is killed at any moment.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fs/atomic_file.h"
#include "fs/files.h"
#include "fs/signal_cleanup.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// Names in a directory other than "." and "..".
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  return out;
}

TEST(AtomicFile, ModesAreExactWhateverTheUmask) {
  TempDir dir;
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    const mode_t old = ::umask(mask);
    for (unsigned mode : {0600u, 0640u, 0700u, 0755u}) {
      const std::string path = dir / ("f" + std::to_string(mask) + "-" + std::to_string(mode));
      ASSERT_TRUE(fs::WriteFileAtomic(path, "x", {mode, false}));
      EXPECT_EQ(modeOf(path), mode) << "umask " << mask;
    }
    ::umask(old);
  }
}

TEST(AtomicFile, ReplacesAndKeepsAnExistingModeOnlyWhenAsked) {
  TempDir dir;
  const std::string path = dir / "f";
  testsupport::writeFile(path, "old", 0604);
  ASSERT_TRUE(fs::WriteFileAtomic(path, "new one", {0600, true}));
  EXPECT_EQ(testsupport::readFile(path), "new one");
  EXPECT_EQ(modeOf(path), 0604u);
  ASSERT_TRUE(fs::WriteFileAtomic(path, "third", {0600, false}));
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(entries(dir.path()).size(), 1u);  // no temporary file left behind
}

TEST(AtomicFile, ALinkAtTheTargetIsReplacedNotFollowed) {
  TempDir dir;
  testsupport::writeFile(dir / "victim", "keep me");
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "out").c_str()), 0);
  ASSERT_TRUE(fs::WriteFileAtomic(dir / "out", "rendered", {0640, false}));
  EXPECT_EQ(testsupport::readFile(dir / "victim"), "keep me");
  struct stat st;
  ASSERT_EQ(::lstat((dir / "out").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
  TempDir dir;
  // The directory does not exist: nothing can be created.
  auto missing = fs::WriteFileAtomic(dir / "no/such/f", "x", {0640, false});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message().rfind("open " + dir.path() + "/no/such/.f.tmp-", 0), 0u)
      << missing.error().message();

  // The target is a non-empty directory: the rename fails after the data is written.
  testsupport::writeFile(dir / "target/inside", "still here");
  auto blocked = fs::WriteFileAtomic(dir / "target", "x", {0640, false});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message().rfind("rename " + dir.path() + "/.target.tmp-", 0), 0u)
      << blocked.error().message();
  EXPECT_EQ(testsupport::readFile(dir / "target/inside"), "still here");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"target"});

  // Dropped without Commit: the temporary file goes, the target stays.
  testsupport::writeFile(dir / "kept", "old");
  {
    auto f = fs::AtomicFile::Create(dir / "kept", {0640, false});
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Write("half"));
  }
  EXPECT_EQ(testsupport::readFile(dir / "kept"), "old");
  EXPECT_EQ(entries(dir.path()).size(), 2u);
}

TEST(AtomicFile, AFixedTemporaryNameReplacesWhateverIsThere) {
  TempDir dir;
  // A stale temporary file and a link at the temporary name: neither is written through.
  testsupport::writeFile(dir / "elsewhere", "untouched");
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "img.tar.tmp").c_str()), 0);
  {
    auto f = fs::AtomicFile::Create(dir / "img.tar", {0644, false, dir / "img.tar.tmp"});
    ASSERT_TRUE(f) << f.error().message();
    ASSERT_TRUE(f->Write("partial"));
    EXPECT_EQ(testsupport::readFile(dir / "img.tar.tmp"), "partial");
    EXPECT_FALSE(testsupport::exists(dir / "img.tar"));
  }  // dropped: the temporary name goes too
  EXPECT_FALSE(testsupport::exists(dir / "img.tar.tmp"));
  EXPECT_EQ(testsupport::readFile(dir / "elsewhere"), "untouched");
  auto f = fs::AtomicFile::Create(dir / "img.tar", {0644, false, dir / "img.tar.tmp"});
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Write("whole"));
  ASSERT_TRUE(f->Commit());
  EXPECT_EQ(testsupport::readFile(dir / "img.tar"), "whole");
  EXPECT_FALSE(testsupport::exists(dir / "img.tar.tmp"));
}

// Closed early (for writers of many files), the file keeps its temporary
// name until Commit(), or goes with the writer.
TEST(AtomicFile, AClosedFileWaitsForItsCommit) {
  TempDir dir;
  {
    auto f = fs::AtomicFile::Create(dir / "p.001", {0644, false, dir / "p.001.tmp"});
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->Write("part"));
    ASSERT_TRUE(f->Close());
    EXPECT_FALSE(f->Write("more"));
    EXPECT_FALSE(f->Close());
    EXPECT_EQ(testsupport::readFile(dir / "p.001.tmp"), "part");
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
  auto f = fs::AtomicFile::Create(dir / "p.001", {0600, false, dir / "p.001.tmp"});
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Write("part"));
  ASSERT_TRUE(f->Close());
  ASSERT_TRUE(f->Commit());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"p.001"});
  EXPECT_EQ(testsupport::readFile(dir / "p.001"), "part");
  EXPECT_EQ(modeOf(dir / "p.001"), 0600u);
  // A temporary file swapped for a link meanwhile is not followed.
  auto g = fs::AtomicFile::Create(dir / "p.002", {0644, false, dir / "p.002.tmp"});
  ASSERT_TRUE(g);
  ASSERT_TRUE(g->Close());
  ::unlink((dir / "p.002.tmp").c_str());
  ASSERT_EQ(::symlink((dir / "p.001").c_str(), (dir / "p.002.tmp").c_str()), 0);
  auto st = g->Commit();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message().rfind("open " + dir / "p.002.tmp: ", 0), 0u) << st.error().message();
  EXPECT_FALSE(testsupport::exists(dir / "p.002"));
}

TEST(AtomicFile, AFullDiskIsAWriteError) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Writing into the device's directory is not possible, so check the
  // error path through a descriptor that cannot take data instead.
  TempDir dir;
  auto f = fs::AtomicFile::Create(dir / "f", {0640, false});
  ASSERT_TRUE(f);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ASSERT_GE(::dup2(full, f->fd()), 0);
  ::close(full);
  auto st = f->Write(std::string(1 << 16, 'x'));
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("no space left on device"), std::string::npos) << st.error().message();
}

// A child replaces a file of "A"s with a larger file of "B"s in many small
// writes and is killed at a different moment each round. Whatever the
// moment, the file is all "A"s or all "B"s, never a mix or a truncation.
TEST(AtomicFile, AKilledWriterLeavesTheOldOrTheNewFile) {
  TempDir dir;
  const std::string path = dir / "values.yaml";
  const std::string oldContent(4096, 'A');
  const std::string newContent(256 * 1024, 'B');
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 40; ++round) {
    testsupport::writeFile(path, oldContent);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto f = fs::AtomicFile::Create(path, {0640, false});
      if (!f) ::_exit(2);
      for (std::size_t i = 0; i < newContent.size(); i += 512) {
        if (!f->Write(std::string_view(newContent).substr(i, 512))) ::_exit(3);
      }
      ::_exit(f->Commit() ? 0 : 4);
    }
    ::usleep(static_cast<useconds_t>(round * 150));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string now = testsupport::readFile(path);
    if (now == oldContent) {
      ++sawOld;
    } else {
      ASSERT_EQ(now.size(), newContent.size()) << "round " << round;
      ASSERT_EQ(now, newContent) << "round " << round;
      ++sawNew;
    }
  }
  EXPECT_GT(sawOld + sawNew, 0);
}

TEST(CopyFilePerm, CopiesAtomicallyWithTheRequestedOrTheSourceMode) {
  TempDir dir;
  testsupport::writeFile(dir / "src", "payload", 0751);
  const mode_t old = ::umask(0);
  ASSERT_TRUE(fs::CopyFilePerm(dir / "src", dir / "a/b/copy", true, fs::FILE_PERM_UNSET));
  ASSERT_TRUE(fs::CopyFilePerm(dir / "src", dir / "secret", true, fs::FILE_PERM_RW_N_N));
  ::umask(old);
  EXPECT_EQ(testsupport::readFile(dir / "a/b/copy"), "payload");
  EXPECT_EQ(modeOf(dir / "a/b/copy"), 0751u);
  EXPECT_EQ(modeOf(dir / "a/b"), 0755u);
  EXPECT_EQ(modeOf(dir / "secret"), 0600u);
  // A missing source changes nothing at the destination.
  testsupport::writeFile(dir / "dst", "before");
  ASSERT_FALSE(fs::CopyFilePerm(dir / "nope", dir / "dst", true, fs::FILE_PERM_UNSET));
  EXPECT_EQ(testsupport::readFile(dir / "dst"), "before");
}

}  // namespace

namespace {

int gHookFd = -1;
void markHook() { [[maybe_unused]] auto n = ::write(gHookFd, "h", 1); }

// A fatal signal runs the hooks, removes the temporary files of the writers
// still open (random or fixed names) and ends the process by that signal;
// a committed file stays.
TEST(AtomicFile, AFatalSignalRemovesTemporaryFiles) {
  testsupport::TempDir dir;
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(p[0]);
    gHookFd = p[1];
    if (!fs::AddSignalHook(markHook)) ::_exit(90);
    auto open1 = fs::AtomicFile::Create(dir / "a", {0644, false});
    auto open2 = fs::AtomicFile::Create(dir / "b", {0644, false, dir / "b.tmp"});
    if (!open1 || !open2 || !open1->Write("half") || !fs::WriteFileAtomic(dir / "done", "x", {0644, false})) ::_exit(91);
    ::raise(SIGTERM);
    ::_exit(42);
  }
  ::close(p[1]);
  char mark = 0;
  EXPECT_EQ(::read(p[0], &mark, 1), 1);
  ::close(p[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(mark, 'h');
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"done"});
}

}  // namespace
