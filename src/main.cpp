// Entry point: settings and data directory first (they may end the process),
// then the console logger, then the command tree.
#include "cmd/root.h"
#include "cluster/startup.h"
#include "config2/config.h"
#include "log/logger.h"

int main(int argc, char** argv) {
  config2::initFromEnvironment();
  cluster::initPackage();
  logging::installConsoleWriter();
  logging::setLevel(logging::Level::Info);
  return cmd::Execute(argc, argv);
}
