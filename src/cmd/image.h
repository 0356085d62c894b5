// The `image` command group and its persistent flags.
#pragma once

#include <memory>
#include <string>

#include "cli/command.h"
#include "transfer/naming.h"

namespace cmd {

struct imgCmdOpts {
  std::string file;
  std::string destHost;
  std::string destPrefix;
  bool singleRepo = false;
};

// The persistent flags as the engines take them.
inline transfer::ImageFlags imageFlags(const imgCmdOpts& o) {
  return {o.file, o.destHost, o.destPrefix, o.singleRepo};
}

struct checkCmdOpts {
  bool source = false;
  bool dest = false;
  std::string digestCache;
};

struct downloadCmdOpts {
  std::string workDir;
  std::string copyDir;
  std::string moveDir;
  std::string dockerAlt;
  std::string compression;
  std::string splitSize;
  bool scriptOnly = false;
  bool listTar = false;
  bool skipRetag = false;
  bool skipGzip = false;
  bool diffOnly = false;
};

struct generateCmdOpts {
  bool all = false;
  bool skopeo = false;
  bool execute = false;
  bool insecure = false;
  bool tar = false;  // no flag sets it
  std::string srcHost;
  bool listSrc = false;
  bool listDest = false;
};

std::unique_ptr<cli::Command> newCheckCmd(std::shared_ptr<imgCmdOpts> img);
std::unique_ptr<cli::Command> newDownloadCmd(std::shared_ptr<imgCmdOpts> img);
std::unique_ptr<cli::Command> newGenerateCmd(std::shared_ptr<imgCmdOpts> img);
std::unique_ptr<cli::Command> newUnpackCmd();
std::unique_ptr<cli::Command> newVerifyCmd();

}  // namespace cmd
