// Entry point: settings and data directory first (they may end the process),
// then the console logger, then the command tree (whose commands prepare the
// heap for their work; help and completion do not need it).
#include "cmd/root.h"
#include "settings/ports.h"
#include "settings/settings.h"
#include "log/logger.h"

int main(int argc, char** argv) {
  settings::initFromEnvironment();
  settings::initPackage();
  logging::installConsoleWriter();
  logging::setLevel(logging::Level::Info);
  return cmd::Execute(argc, argv);
}
