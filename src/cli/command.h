// A tree of commands with persistent flags, help, usage errors and shell
// completion. Written here rather than taken from a packaged parser because
// the tool needs all of these together: flags accepted before or after the
// sub-command, help listing sub-commands alphabetically, "Error: " plus usage
// on bad input, and completion scripts for four shells that ask the binary
// itself for candidates.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"

namespace cli {

class Command;
using Hook = std::function<void(Command& cmd, const std::vector<std::string>& args)>;

// Where a run writes: standard output and standard error by default.
struct Io {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> err;
  static Io standard();
};

class Command {
 public:
  Command(std::string use, std::string shortDesc, std::string longDesc = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string use;
  std::string shortDesc;
  std::string longDesc;
  bool hidden = false;
  Hook run;               // absent: the command only groups others and prints help
  Hook persistentPreRun;  // runs before the run hook of this command or any below it

  Command& addCommand(std::unique_ptr<Command> child);
  FlagSet& flags() { return flags_; }
  FlagSet& persistentFlags() { return persistentFlags_; }

  std::string name() const;
  Command* parent() const { return parent_; }
  // Children sorted by name.
  std::vector<Command*> commands() const;
  Command* findChild(std::string_view name) const;
  std::string commandPath() const;
  bool runnable() const { return static_cast<bool>(run); }

  // Looks a flag up among this command's own and its ancestors' persistent flags.
  Flag* lookupFlag(const std::string& name) const;
  Flag* lookupShorthand(char c) const;

  std::string helpText() const;
  std::string usageText() const;

  // Root only: adds help, completion and -h/--help, resolves the command,
  // parses flags and runs hooks. Returns the exit status (0 or 1).
  int execute(const std::vector<std::string>& args, const Io& io = Io::standard());

 private:
  friend class Runner;
  FlagSet flags_;
  FlagSet persistentFlags_;
  bool helpFlag_ = false;
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
};

// Completion scripts (bash, zsh, fish, powershell) for a root command.
std::string completionScript(const Command& root, std::string_view shell, bool descriptions);

}  // namespace cli
