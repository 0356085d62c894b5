// Shared helpers of the test programs: temporary directories, files, and
// running a program with captured output (independent of the tool's own
// runner, so that runner faults cannot hide in the tests).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// TMPDIR pointed at a fresh directory while alive (then restored), so a test
// can see what the code under test leaves there.
class TmpDirEnv {
 public:
  TmpDirEnv();
  ~TmpDirEnv();
  TmpDirEnv(const TmpDirEnv&) = delete;
  TmpDirEnv& operator=(const TmpDirEnv&) = delete;
  const std::string& path() const { return dir_.path(); }
  // The names of the entries left in it.
  std::vector<std::string> entries() const;

 private:
  TempDir dir_;
  std::optional<std::string> saved_;
};

void writeFile(const std::string& path, const std::string& content, unsigned mode = 0644);
std::string readFile(const std::string& path);
bool exists(const std::string& path);

struct ProcResult {
  int status = -1;  // exit status, or 128+signal
  std::string out;
  std::string err;
};

struct ProcOptions {
  std::map<std::string, std::optional<std::string>> env;  // nullopt removes the variable
  std::string cwd;
  std::string stdinText;
};

ProcResult runProgram(const std::vector<std::string>& argv, const ProcOptions& opts = {});

// The built binaries and the source tree.
std::string plinthorBin();
std::string sourceDir();
std::string testdataDir();

// A copy of the example bundle with the plinthor binary inside it, so that
// the binary's directory is the bundle (as when an operator unpacks one).
std::string makeBundle(const TempDir& dir);

// The argv of every call a bundle stand-in recorded in its STANDIN_ARGV
// file ("TOOL N" then N "LENGTH:BYTES" lines), each led by the tool's name.
std::vector<std::vector<std::string>> readArgvRecords(const std::string& file);

// Lines of a text, without their newlines.
std::vector<std::string> lines(const std::string& text);

}  // namespace testsupport
