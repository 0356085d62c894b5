// The root command `plinthor`, the command tree, and the base directory.
#pragma once

#include <memory>
#include <string>

#include "cli/command.h"
#include "core/error.h"

namespace cmd {

struct rootCmdOpts {
  std::string verbosity = "info";
};

// The whole command tree with all flags registered.
std::unique_ptr<cli::Command> newRootCmd();

// Runs the command tree on the process arguments; returns the exit status.
int Execute(int argc, char** argv);

// Sets the process-wide log level from a --verbosity value; unknown values change nothing.
void configureLogLevel(const std::string& verbosity);

// Directory of the running executable (links resolved), else the working
// directory, else "./".
std::string getBaseDir();

// Run-hook convention of the install-family and uninstall commands: a driver
// error becomes a fatal entry with `abortMessage`, and status 1.
inline constexpr const char* kAbortInstall = "Aborting the installation...";
inline constexpr const char* kAbortUninstall = "Aborting the uninstallation...";
void runDriver(const plinthor::Status& result, const char* abortMessage);

// Sub-commands, each in its own file.
std::unique_ptr<cli::Command> newInstallCmd();
std::unique_ptr<cli::Command> newInstallNiCmd();
std::unique_ptr<cli::Command> newUpgradeCmd();
std::unique_ptr<cli::Command> newLoadImagesCmd();
std::unique_ptr<cli::Command> newUninstallNiCmd();
std::unique_ptr<cli::Command> newImageCmd();

}  // namespace cmd
