// A host for the bind-mount engine in process: a temporary mount table and
// fstab, and a scripted runner whose `cat` reads the real file and whose
// `mount --bind` adds the destination to the mount table the way the kernel
// lists it (device first, blanks and backslashes as octal escapes).
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "installer/bind_mounts.h"
#include "json/lookup.h"
#include "log/logger.h"
#include "support/fake_runner.h"
#include "support/json_values.h"
#include "support/test_support.h"

namespace mounttest {

using testsupport::FakeRunner;

// The kernel's escaping of a path in /proc/self/mounts.
inline std::string kernelEscaped(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

inline unsigned modeOf(const std::string& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The fstab backups next to the fstab, by name.
inline std::vector<std::string> backupsOf(const std::string& fstab) {
  std::vector<std::string> found;
  const std::filesystem::path p(fstab);
  for (const auto& e : std::filesystem::directory_iterator(p.parent_path())) {
    const std::string name = e.path().filename().string();
    if (name.rfind(p.filename().string() + ".", 0) == 0) found.push_back(e.path().string());
  }
  return found;
}

struct Host {
  testsupport::TempDir tmp;
  std::string mounts = tmp / "proc/mounts";
  std::string fstab = tmp / "etc/fstab";
  std::string disk = tmp / "disk";  // the --mount-to target
  int failMountCall = -1;           // the mount call (from 0) that exits 32
  int mountCalls = 0;
  FakeRunner runner{[this](const FakeRunner::Call& c) { return answer(c); }};
  std::ostringstream out;
  std::vector<std::string> log;  // "LEVEL message"

  Host() {
    testsupport::writeFile(mounts, "/dev/vda1 / ext4 rw,relatime 0 0\nproc /proc proc rw 0 0\n");
    std::filesystem::create_directories(tmp / "etc");
  }

  // A data directory inside the temporary tree.
  std::string dir(const std::string& rel) const { return tmp / ("host/" + rel); }

  FakeRunner::Reply answer(const FakeRunner::Call& c) {
    const auto& a = c.cmd.args;
    FakeRunner::Reply r;
    if (a[0] == "cat") {
      if (!testsupport::exists(a[1]) || std::filesystem::is_directory(a[1])) {
        r.err = "cat: " + a[1] + ": No such file or directory\n";
        r.code = 1;
      } else {
        r.out = testsupport::readFile(a[1]);
      }
    } else if (a[0] == "mount") {
      if (mountCalls++ == failMountCall) {
        r.code = 32;
      } else {
        testsupport::writeFile(mounts, testsupport::readFile(mounts) + "/dev/vdb " + kernelEscaped(a[3]) +
                                           " ext4 rw,relatime 0 0\n");
      }
    }
    return r;
  }

  plinthor::Status run(const installer::MountOpts& opts, const installer::PlinthorCfg& cfg) {
    runner = FakeRunner{[this](const FakeRunner::Call& c) { return answer(c); }};
    out.str("");
    log.clear();
    logging::setSink([this](std::string_view line) {
      const auto v = testsupport::jsonValue(std::string(line));
      log.push_back(json::GetByKeyAsStr(v, {"level"}) + " " + json::GetByKeyAsStr(v, {"message"}));
    });
    auto st = installer::ProcessMounts(runner, opts, cfg, {mounts, fstab}, out);
    logging::resetSink();
    return st;
  }

  // argv of the commands run attached (the mounts).
  std::vector<std::vector<std::string>> attached() const {
    std::vector<std::vector<std::string>> got;
    for (const auto& c : runner.calls()) {
      if (c.kind == FakeRunner::Kind::ExecOnly) got.push_back(c.cmd.args);
    }
    return got;
  }
};

inline installer::PlinthorCfg config(const std::vector<std::pair<std::string, std::string>>& points) {
  installer::PlinthorCfg cfg;
  for (const auto& [dir, label] : points) cfg.Mount.Points.push_back({dir, label});
  return cfg;
}

inline installer::MountOpts mountTo(const std::string& all, const std::string& data = "", bool dryRun = false) {
  installer::MountOpts o;
  o.MountAllTo = all;
  o.MountDataTo = data;
  o.DryRun = dryRun;
  return o;
}

// What `mount` shows as in the log: its path on the search path.
inline std::string mountPath() { return process::GetCmd("mount", {}).path; }

}  // namespace mounttest
