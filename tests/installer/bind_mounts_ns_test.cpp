// The bind-mount engine against the real kernel: each case runs in a forked
// child inside a private mount namespace (so nothing reaches the host's
// mount table), with the fstab in a temporary directory. Skipped when the
// tests do not run as root or the namespace cannot be made.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mount_fixture.h"

namespace {

using mounttest::config;
using mounttest::Host;
using mounttest::mountTo;
using testsupport::readFile;
using testsupport::writeFile;

// Failed checks of a child, collected as text for the parent to report.
struct Checks {
  std::string failures;
  void expect(bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  }
  template <class A, class B>
  void equal(const A& got, const B& want, const std::string& what) {
    if (!(got == want)) failures += what + ":\n  got:  [" + std::string(got) + "]\n  want: [" + std::string(want) + "]\n";
  }
};

constexpr int kSkip = 77;

// Runs body in a forked child that has its own mount namespace with every
// mount private. Returns the child's failures; skips the test when the
// namespace cannot be had.
void inPrivateMountNamespace(const std::function<void(Checks&)>& body) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for mount namespaces";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    Checks checks;
    int code = 0;
    if (::unshare(CLONE_NEWNS) != 0) {
      checks.failures = std::string("unshare: ") + std::strerror(errno);
      code = kSkip;
    } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      checks.failures = std::string("making / private: ") + std::strerror(errno);
      code = kSkip;
    } else {
      body(checks);
    }
    const char* p = checks.failures.data();
    std::size_t left = checks.failures.size();
    while (left > 0) {
      const ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child ended by a signal; " << text;
  if (WEXITSTATUS(status) == kSkip) GTEST_SKIP() << text;
  EXPECT_EQ(text, "");
}

// How many times the kernel lists path as a mount point.
int timesMounted(const std::string& path) {
  int n = 0;
  const std::string field = " " + mounttest::kernelEscaped(path) + " ";
  for (const auto& line : testsupport::lines(readFile("/proc/self/mounts"))) {
    const auto first = line.find(' ');
    if (first != std::string::npos && line.compare(first, field.size(), field) == 0) ++n;
  }
  return n;
}

TEST(BindMountsInNamespace, RealMountsAreMadeOnceAndRecordedOnce) {
  testsupport::TempDir tmp;
  const std::string disk = tmp / "disk", fstab = tmp / "etc/fstab";
  const std::string kubelet = tmp / "host/var/lib/kubelet", data = tmp / "host/var/data dir\\x";
  writeFile(fstab, "# test fstab\n", 0640);
  const auto cfg = config({{kubelet, "kubelet"}, {data, "data"}});
  const installer::MountTables tables{"/proc/self/mounts", fstab};

  inPrivateMountNamespace([&](Checks& c) {
    std::vector<std::string> log;
    logging::setSink([&](std::string_view l) { log.emplace_back(l); });
    std::ostringstream out;
    auto st = installer::ProcessMounts(process::systemRunner(), mountTo(disk), cfg, tables, out);
    c.expect(st.has_value(), "first run: " + (st ? std::string() : st.error().message()));
    for (const auto& d : {kubelet, data}) c.expect(timesMounted(d) == 1, "mounted once: " + d);
    // Writes through the mount point land on the disk.
    writeFile(data + "/probe", "x");
    c.expect(testsupport::exists(disk + data + "/probe"), "the mount shows the source directory");
    const std::string want = "# test fstab\n" + disk + kubelet + " " + kubelet + " none defaults,bind 0 0\n" + disk +
                             mounttest::kernelEscaped(data) + " " + mounttest::kernelEscaped(data) +
                             " none defaults,bind 0 0\n";
    c.equal(readFile(fstab), want, "fstab after the first run");
    const auto backups = mounttest::backupsOf(fstab);
    c.expect(backups.size() == 1, "one backup");
    if (backups.size() == 1) c.equal(readFile(backups[0]), std::string("# test fstab\n"), "backup content");

    log.clear();
    st = installer::ProcessMounts(process::systemRunner(), mountTo(disk), cfg, tables, out);
    c.expect(st.has_value(), "second run: " + (st ? std::string() : st.error().message()));
    for (const auto& d : {kubelet, data}) c.expect(timesMounted(d) == 1, "still mounted once: " + d);
    c.equal(readFile(fstab), want, "fstab after the second run");
    c.expect(mounttest::backupsOf(fstab) == backups, "no second backup");
    c.expect(log.size() == 4, "second run only reports (" + std::to_string(log.size()) + " log lines)");
    for (const auto& l : log) c.expect(l.find("already mounted") != std::string::npos, "unexpected: " + l);
    c.equal(out.str(), std::string(), "nothing on standard output");
    logging::resetSink();
  });
}

// The fstab's directory is a small tmpfs, filled up to `freePages` free
// pages: with none the backup fails, with one the backup fits and the new
// fstab does not. Either way the old fstab is intact and no partial file
// is left behind.
TEST(BindMountsInNamespace, AFullDiskLeavesTheOldFstab) {
  struct Case {
    int freePages;
    bool backupMade;
    const char* errorStart;
  } cases[] = {
      {0, false, "error while backup of the file "},
      {1, true, "error running the command [echo \""},
  };
  for (const auto& cs : cases) {
    Host h;
    const std::string etc = h.tmp / "etc";
    const std::string before = "UUID=1 / ext4 defaults 0 1\n";
    inPrivateMountNamespace([&](Checks& c) {
      if (::mount("tmpfs", etc.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
        c.failures = std::string("tmpfs: ") + std::strerror(errno);
        return;
      }
      writeFile(h.fstab, before, 0644);
      const std::string filler = etc + "/filler";
      const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      const std::string page(4096, 'f');
      off_t size = 0;
      for (ssize_t n; (n = ::write(fd, page.data(), page.size())) > 0;) size += n;
      c.expect(errno == ENOSPC, "the tmpfs fills up");
      c.expect(::ftruncate(fd, size / 4096 * 4096 - cs.freePages * 4096) == 0, "truncate the filler");
      ::close(fd);

      auto st = h.run(mountTo(h.disk), config({{h.dir("a"), "data"}}));
      c.expect(!st.has_value(), "the run fails");
      if (!st.has_value()) {
        const std::string msg = st.error().message();
        c.expect(msg.rfind(cs.errorStart, 0) == 0, "error: " + msg);
        c.expect(msg.find("no space left on device") != std::string::npos, "error names the cause: " + msg);
      }
      c.equal(readFile(h.fstab), before, "old fstab kept");
      c.expect(mounttest::modeOf(h.fstab) == 0644, "old mode kept");
      c.expect(mounttest::backupsOf(h.fstab).size() == (cs.backupMade ? 1u : 0u), "backups");
      std::size_t entries = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(etc)) ++entries;
      c.expect(entries == (cs.backupMade ? 3u : 2u), "no temporary file left (" + std::to_string(entries) + ")");
    });
  }
}

}  // namespace
