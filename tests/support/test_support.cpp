/*
 * Gives tests scratch directories, whole-file access and a child-process runner. runProgram merges
 * an environment, spawns the program on three pipes, serves them from one poll loop and then
 * collects the exit status. TempDir removes its tree on destruction, and TmpDirEnv holds one while
 * TMPDIR points at it, which affects the whole process. makeBundle and readArgvRecords build on
 * these pieces.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs a writable string.
  std::string tmpl = (fs::temp_directory_path() / "plinthor-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore write permission on anything a test made read-only.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // The walk reaches a directory before entering it, so the added owner bits let it descend and
    // let remove_all delete the entries. Symlinks are skipped because permissions() follows them
    // and could change something outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& content, unsigned mode) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  // Set after creation, so the umask does not narrow the mode.
  fs::permissions(path, static_cast<fs::perms>(mode));
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  std::error_code ec;
  // The link itself is looked at, so a dangling symlink counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

ProcResult runProgram(const std::vector<std::string>& argv, const ProcOptions& opts) {
  std::map<std::string, std::string> envMap;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    const auto eq = kv.find('=');
    envMap[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
  }
  for (const auto& [k, v] : opts.env) {
    if (v) {
      envMap[k] = *v;
    } else {
      envMap.erase(k);
    }
  }
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : envMap) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // Pointers are taken once envStrings is complete; a later push_back could move the strings.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& s : argCopy) args.push_back(s.data());
  args.push_back(nullptr);

  int inPipe[2], outPipe[2], errPipe[2];
  if (::pipe(inPipe) || ::pipe(outPipe) || ::pipe(errPipe)) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  // File actions run in the order added, so the dup2 calls come first. A child that kept inPipe[1]
  // open would never see the end of its own input.
  for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
    posix_spawn_file_actions_addclose(&fa, fd);
  }
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());
  pid_t pid;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  // The parent then closes the child's ends; with a write end still open here, the reads below
  // would not reach end of file.
  posix_spawn_file_actions_destroy(&fa);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProcResult r;
  if (rc != 0) {
    ::close(inPipe[1]);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // status keeps its initial -1, which no exited program yields.
    r.err = std::string("spawn failed: ") + std::strerror(rc);
    return r;
  }
  std::size_t written = 0;
  int inFd = inPipe[1];
  if (opts.stdinText.empty()) {
    ::close(inFd);
    // poll skips negative descriptors, so -1 retires an entry; the loop uses the same mark.
    inFd = -1;
  } else {
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
  std::string* bufs[2] = {&r.out, &r.err};
  char chunk[65536];
  // Input and output are served together, since a child blocked on a full output pipe would stop
  // reading its input.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    ::poll(fds, 3, -1);
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data also sets revents; the read then returns 0 and closes the entry.
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        bufs[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents) {
      const ssize_t n = ::write(fds[2].fd, opts.stdinText.data() + written, opts.stdinText.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == opts.stdinText.size()) {
        ::close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  // The child may close both outputs before taking all its input.
  if (fds[2].fd >= 0) ::close(fds[2].fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::string plinthorBin() { return PLINTHOR_BIN; }
std::string sourceDir() { return PLINTHOR_SOURCE_DIR; }
std::string testdataDir() { return PLINTHOR_TESTDATA; }

TmpDirEnv::TmpDirEnv() {
  // dir_ was created before this body ran, so it lies under the former TMPDIR. An unset variable
  // leaves saved_ empty, and the destructor then unsets it again.
  if (const char* t = std::getenv("TMPDIR")) saved_ = t;
  ::setenv("TMPDIR", dir_.path().c_str(), 1);
}

TmpDirEnv::~TmpDirEnv() {
  if (saved_) {
    ::setenv("TMPDIR", saved_->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

std::vector<std::string> TmpDirEnv::entries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting makes comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string makeBundle(const TempDir& dir) {
  const std::string bundle = dir / "bundle";
  fs::copy(sourceDir() + "/examples/bundle", bundle, fs::copy_options::recursive);
  fs::copy_file(plinthorBin(), bundle + "/plinthor");
  return bundle;
}

std::vector<std::vector<std::string>> readArgvRecords(const std::string& file) {
  std::vector<std::vector<std::string>> calls;
  if (!exists(file)) return calls;
  const std::string text = readFile(file);
  std::size_t pos = 0;
  // "tar 2", "4:-tzf", "1:x" become {"tar", "-tzf", "x"}. The lengths let an argument hold
  // newlines or colons.
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::string head = text.substr(pos, nl - pos);
    pos = nl + 1;
    const std::size_t space = head.find(' ');
    std::vector<std::string> argv{head.substr(0, space)};
    const std::size_t count = std::stoul(head.substr(space + 1));
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t colon = text.find(':', pos);
      const std::size_t len = std::stoul(text.substr(pos, colon - pos));
      argv.push_back(text.substr(colon + 1, len));
      // Steps over the colon, the bytes and the newline after them.
      pos = colon + 1 + len + 1;
    }
    calls.push_back(std::move(argv));
  }
  return calls;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace testsupport
