// A copy of the example bundle with the built binary inside, run from the
// bundle directory; the stand-in tools record each call's argv, working
// directory and KUBECONFIG, and what each call received (its /proc cmdline,
// the files helm reads, kubectl's standard input). TMPDIR is the bundle's
// own, so private directories left behind show.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace cmdtest {

using testsupport::readFile;
using testsupport::TempDir;
using V = std::vector<std::string>;

// What one stand-in call received (see examples/bundle/tools/standin-record.sh).
struct Received {
  std::string tool;
  std::string cmdline;  // NUL-separated, as /proc shows it
  struct File {
    std::string key;  // the --set-file key, or the -f path
    std::string bytes;
    std::string mode;
  };
  std::vector<File> setFiles, valuesFiles;
  std::optional<std::string> stdinBytes;

  const File* setFile(const std::string& key) const {
    for (const auto& f : setFiles) {
      if (f.key == key) return &f;
    }
    return nullptr;
  }
};

inline std::vector<Received> readReceived(const std::string& file) {
  std::vector<Received> out;
  if (!testsupport::exists(file)) return out;
  const std::string text = readFile(file);
  std::vector<Received::File>* last = nullptr;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t space = text.find(' ', pos);
    const std::size_t colon = text.find(':', space);
    const std::string tag = text.substr(pos, space - pos);
    const std::size_t len = std::stoul(text.substr(space + 1, colon - space - 1));
    const std::string bytes = text.substr(colon + 1, len);
    pos = colon + 1 + len + 1;
    if (tag == "call") {
      out.emplace_back();
      out.back().tool = bytes;
    } else if (tag == "cmdline") {
      out.back().cmdline = bytes;
    } else if (tag == "set-file" || tag == "values-file") {
      last = tag == "set-file" ? &out.back().setFiles : &out.back().valuesFiles;
      last->push_back({bytes, "", ""});
    } else if (tag == "bytes") {
      last->back().bytes = bytes;
    } else if (tag == "mode") {
      last->back().mode = bytes;
    } else if (tag == "stdin") {
      out.back().stdinBytes = bytes;
    }
  }
  return out;
}

struct Bundle {
  TempDir tmp;
  std::string dir = testsupport::makeBundle(tmp);
  std::string realDir;
  std::string argvLog = tmp / "argv.log";
  std::string callLog = tmp / "calls.log";
  std::string receivedLog = tmp / "received.log";
  std::string tmpDir = tmp / "tmp";
  std::map<std::string, std::optional<std::string>> env;

  Bundle() {
    char real[PATH_MAX];
    realDir = realpath(dir.c_str(), real) ? real : dir;
    ::mkdir((tmp / "state").c_str(), 0755);
    ::mkdir(tmpDir.c_str(), 0755);
    env = {{"TOP_DATA_PATH", tmp / "data"},   {"NO_COLOR", "1"},
           {"KUBECONFIG", "/cluster/kubeconfig"}, {"STANDIN_ARGV", argvLog},
           {"STANDIN_LOG", callLog},          {"STANDIN_EXPECT_CWD", dir},
           {"STANDIN_STATE", tmp / "state"},  {"STANDIN_RECEIVED", receivedLog},
           {"TMPDIR", tmpDir}};
  }

  testsupport::ProcResult run(const std::string& command, V flags) {
    testsupport::ProcOptions o;
    o.env = env;
    o.cwd = dir;  // the bundle's tools are found relative to the working directory
    V args = {dir + "/plinthor", command};
    args.insert(args.end(), flags.begin(), flags.end());
    return testsupport::runProgram(args, o);
  }

  std::vector<V> calls() const { return testsupport::readArgvRecords(argvLog); }
  std::vector<Received> received() const { return readReceived(receivedLog); }

  // The private directories the tool left in its TMPDIR.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(tmpDir)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("plinthor-", 0) == 0) out.push_back(name);
    }
    return out;
  }

  // argv with the private directory's path written as "$FILES".
  V withFilesDir(V argv) const {
    const std::string prefix = tmpDir + "/plinthor-values-";
    for (auto& a : argv) {
      const auto at = a.find(prefix);
      if (at != std::string::npos) a.replace(at, prefix.size() + 6, "$FILES");
    }
    return argv;
  }
  std::string nembrix() const { return realDir + "/nembrix"; }
  std::string chart() const { return nembrix() + "/nembrix-installer-1.4.0.tgz"; }
  std::string resolved() const { return nembrix() + "/ni-values.resolved.yaml"; }

  // Every recorded call ran in the bundle directory with this KUBECONFIG.
  void expectWhereAndCluster(const std::string& kubeconfig) const {
    for (const auto& line : testsupport::lines(testsupport::exists(callLog) ? readFile(callLog) : "")) {
      // Arguments with line breaks continue a record on the next lines.
      if (line.rfind("helm|", 0) != 0 && line.rfind("kubectl|", 0) != 0) continue;
      const auto first = line.find('|');
      const auto second = line.find('|', first + 1);
      const auto third = line.find('|', second + 1);
      EXPECT_EQ(line.substr(first + 1, second - first - 1), realDir) << line;
      EXPECT_EQ(line.substr(second + 1, third - second - 1), kubeconfig) << line;
    }
  }
};

}  // namespace cmdtest
