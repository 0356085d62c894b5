// A copy of the example bundle with the built binary inside, run from the
// bundle directory; the stand-in tools record each call's argv, working
// directory and KUBECONFIG.
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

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

struct Bundle {
  TempDir tmp;
  std::string dir = testsupport::makeBundle(tmp);
  std::string realDir;
  std::string argvLog = tmp / "argv.log";
  std::string callLog = tmp / "calls.log";
  std::map<std::string, std::optional<std::string>> env;

  Bundle() {
    char real[PATH_MAX];
    realDir = realpath(dir.c_str(), real) ? real : dir;
    ::mkdir((tmp / "state").c_str(), 0755);
    env = {{"TOP_DATA_PATH", tmp / "data"},   {"NO_COLOR", "1"},
           {"KUBECONFIG", "/cluster/kubeconfig"}, {"STANDIN_ARGV", argvLog},
           {"STANDIN_LOG", callLog},          {"STANDIN_EXPECT_CWD", dir},
           {"STANDIN_STATE", tmp / "state"}};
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
