// The `image` command group and its persistent flags.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "transfer/naming.h"
#include "transfer/retry.h"

namespace cmd {

// One instance is shared by the subcommands that take it. The flags write into its fields during
// parsing, so a handler must read them when it runs, not when it is built.
struct imgCmdOpts {
  std::string file;
  std::string destHost;
  std::string destPrefix;
  bool singleRepo = false;
};

// The persistent flags as the engines take them.
inline transfer::ImageFlags imageFlags(const imgCmdOpts& o) {
  // The initialisation is positional and must follow the member order of transfer::ImageFlags; two
  // swapped strings would still compile.
  return {o.file, o.destHost, o.destPrefix, o.singleRepo};
}

// --jobs and --retries of the commands that move images.
struct jobCmdOpts {
  std::string jobs;
  std::string retries;
};

// Registers --jobs and --retries on `f`.
void addJobFlags(cli::FlagSet& f, jobCmdOpts& o);
// The flags as the engines take them, with live lines when standard output
// is a terminal; a value that is not a whole number in range aborts the
// command (status 2) with "--jobs must be between 1 and 16, got N" or
// "invalid value \"X\" for --jobs".
transfer::RunSettings runSettings(const jobCmdOpts& o);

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
  std::string signKey;
  std::string signKeyPassFile;
  std::string via;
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

struct pushCmdOpts {
  bool dryRun = false;
  bool insecure = false;
  std::string certDir;
  std::string user;
  bool passwordStdin = false;
  std::vector<std::string> keys;
  jobCmdOpts jobs;
};

std::unique_ptr<cli::Command> newCheckCmd(std::shared_ptr<imgCmdOpts> img);
std::unique_ptr<cli::Command> newDownloadCmd(std::shared_ptr<imgCmdOpts> img);
std::unique_ptr<cli::Command> newGenerateCmd(std::shared_ptr<imgCmdOpts> img);
std::unique_ptr<cli::Command> newPushCmd(std::shared_ptr<imgCmdOpts> img);
std::unique_ptr<cli::Command> newUnpackCmd();
std::unique_ptr<cli::Command> newVerifyCmd();

}  // namespace cmd
