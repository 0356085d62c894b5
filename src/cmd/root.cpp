/*
 * Builds the command tree, runs it on the process arguments and supplies helpers that the
 * subcommands share. The root's pre-run hook sets the log level and prepares the heap for the
 * command about to run. The command's own hook can then locate the base directory and hand its
 * driver's status to runDriver.
 */
#include "cmd/root.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "core/heap.h"
#include "core/syserr.h"
#include "log/logger.h"

namespace cmd {

void configureLogLevel(const std::string& verbosity) {
  if (auto level = logging::parseLevel(verbosity)) logging::setLevel(*level);
}

std::string getBaseDir() {
  char buf[PATH_MAX + 1];
  // readlink writes no terminating null, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n > 0) {
    std::string exe(buf, static_cast<std::size_t>(n));
    const auto slash = exe.find_last_of('/');
    // "/opt/app/tool" gives "/opt/app". For "/tool" the slash is at index 0 and the substring
    // would be empty, so the root is returned explicitly.
    if (slash != std::string::npos) return slash == 0 ? "/" : exe.substr(0, slash);
  }
  // Saved before the string building and logging below can overwrite errno. An empty or slashless
  // result sets no errno, so ENOENT stands in for it.
  const int err = n < 0 ? errno : ENOENT;
  logging::warn("error while locating the base directory, working directory will be used",
                plinthor::Error(plinthor::pathError("readlink", "/proc/self/exe", err)));
  if (::getcwd(buf, sizeof buf) != nullptr) return buf;
  logging::warn("error while locating the working directory, using [./]",
                plinthor::Error("getwd: " + plinthor::errnoText(errno)));
  return "./";
}

void runDriver(const plinthor::Status& result, const char* abortMessage) {
  if (!result) logging::fatal(abortMessage, result.error());
}

std::unique_ptr<cli::Command> newRootCmd() {
  auto root = std::make_unique<cli::Command>(
      "plinthor", "Nembrix Cluster Installer",
      "The Nembrix Cluster Installer will setup the kubernetes cluster \nfollowed by the installation of the "
      "Nembrix Services\n");
  auto opts = std::make_shared<rootCmdOpts>();
  auto& verbosity = root->persistentFlags().addString(
      "verbosity", "", &opts->verbosity, "info",
      "The log verbosity, supported values are [error,warn,info,debug,trace]");
  verbosity.completions = {"error", "warn", "info", "debug", "trace"};
  root->persistentPreRun = [opts](cli::Command&, const std::vector<std::string>&) {
    configureLogLevel(opts->verbosity);
    plinthor::prepareHeap();  // a command is about to run: help texts never get here
  };
  root->addCommand(newImageCmd());
  root->addCommand(newInstallNiCmd());
  root->addCommand(newInstallCmd());
  root->addCommand(newLoadImagesCmd());
  root->addCommand(newUninstallNiCmd());
  root->addCommand(newUpgradeCmd());
  return root;
}

int Execute(int argc, char** argv) {
  auto root = newRootCmd();
  // Skips argv[0], so the command tree sees just the arguments after the program name.
  std::vector<std::string> args(argv + 1, argv + argc);
  return root->execute(args);
}

}  // namespace cmd
