// Resolving, parsing and running a command line.
#include <algorithm>
#include <cstdlib>

#include "cli/command.h"
#include "core/strings.h"

namespace cli {

namespace {
// Set when the shell must not offer file names; a directive of 0 lets it do so.
constexpr int kDirectiveNoFiles = 4;
// Tested against the first argument before the tree is searched, so it needs no Command node.
constexpr const char* kCompleteCmd = "__complete";

// Counts the insertions, deletions and substitutions that turn a into b, keeping just two rows of
// the usual table. Swapped letters cost two: "hepl" against "help" gives 2.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  // Row zero: building the first j characters of b from nothing takes j insertions.
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    std::swap(prev, cur);
  }
  // The swap leaves the newest row in prev. With an empty a the loop never ran, and row zero
  // correctly gives b.size().
  return prev[b.size()];
}
}  // namespace

// Carries one execute() call from raw arguments to exit status. It extends the command tree, then
// either answers a completion request or finds the command with find(), reads its flags with
// parseFlags() and runs the hooks. The added commands and flags stay in the tree after the Runner
// is gone, so what they hold must not point back into it.
class Runner {
 public:
  Runner(Command& root, const Io& io) : root_(root), io_(io) {}

  int run(std::vector<std::string> args) {
    // The default commands come first so that addHelpFlags(), which walks the tree once, reaches
    // them too.
    addDefaultCommands();
    addHelpFlags(root_);
    if (!args.empty() && args[0] == kCompleteCmd) {
      args.erase(args.begin());
      complete(std::move(args));
      return 0;
    }
    auto [cmd, rest] = find(args);
    // The root's help command is answered here, before flag parsing and without any hook.
    if (cmd->name() == "help" && cmd->parent() == &root_) return help(rest);

    // Parsing precedes the help test, so a bad flag is an error even beside --help. The help test
    // in turn precedes the argument check and the hooks, so --help runs neither.
    auto positional = parseFlags(*cmd, rest);
    if (!positional) return usageError(*cmd, positional.error().message());
    if (cmd->helpFlag_) {
      io_.out(cmd->helpText());
      return 0;
    }
    // A command with children takes no positional arguments: a word left over here is one that
    // find() could not match to a child.
    if (!cmd->children_.empty() && !positional->empty()) {
      return usageError(*cmd, unknownCommand(*cmd, positional->front()));
    }
    if (!cmd->runnable()) {
      io_.out(cmd->helpText());
      return 0;
    }
    // Walks from the command up to the root and stops at the first hook found. A hook on a
    // sub-command therefore replaces those of its ancestors; they are not chained.
    for (Command* c = cmd; c; c = c->parent_) {
      if (c->persistentPreRun) {
        c->persistentPreRun(*cmd, *positional);
        break;
      }
    }
    cmd->run(*cmd, *positional);
    return 0;
  }

 private:
  // The command reached and the arguments that remain, in their original order, with the
  // sub-command names taken out.
  struct Found {
    Command* cmd;
    std::vector<std::string> rest;
  };

  void addHelpFlags(Command& c) {
    // An existing help flag is left alone, which also keeps a second execute() from adding a
    // duplicate. The flag keeps the address of helpFlag_; that stays valid because a Command
    // cannot be copied and children are held by pointer.
    if (!c.flags_.find("help")) c.flags_.addBool("help", "h", &c.helpFlag_, false, "help for " + c.name());
    for (auto& child : c.children_) addHelpFlags(*child);
  }

  void addDefaultCommands() {
    // A root without children gets neither command, so "help" or "completion" reaches its own run
    // hook as an ordinary argument.
    if (root_.children_.empty()) return;
    if (!root_.findChild("help")) {
      auto help = std::make_unique<Command>("help [command]", "Help about any command",
                                            "Help provides help for any command in the application.\n"
                                            "Simply type " + root_.name() + " help [path to command] for full details.");
      // Does nothing because run() answers help itself; having a hook makes runnable() true.
      help->run = [](Command&, const std::vector<std::string>&) {};
      root_.addCommand(std::move(help));
    }
    if (!root_.findChild("completion")) addCompletionCommand();
  }

  // Builds a group with one sub-command per shell. The group has no run hook, so plain
  // "completion" prints its help.
  void addCompletionCommand() {
    const std::string prog = root_.name();
    auto completion = std::make_unique<Command>(
        "completion", "Generate the autocompletion script for the specified shell",
        "Generate the autocompletion script for " + prog + " for the specified shell.\n"
        "See each sub-command's help for details on how to use the generated script.\n");
    struct Shell {
      const char* name;
      const char* how;
    };
    static const Shell shells[] = {
        {"bash", "To load completions in your current shell session:\n\n\tsource <(PROG completion bash)\n\n"
                 "To load completions for every new session, write the script to\n"
                 "/etc/bash_completion.d/PROG (needs the bash-completion package)."},
        {"zsh", "To load completions in your current shell session:\n\n\tsource <(PROG completion zsh)\n\n"
                "To load completions for every new session, write the script as _PROG into a\n"
                "directory of your $fpath (compinit must be enabled)."},
        {"fish", "To load completions in your current shell session:\n\n\tPROG completion fish | source\n\n"
                 "To load completions for every new session, write the script to\n"
                 "~/.config/fish/completions/PROG.fish."},
        {"powershell", "To load completions in your current shell session:\n\n"
                       "\tPROG completion powershell | Out-String | Invoke-Expression\n\n"
                       "To load completions for every new session, add the output of the above\n"
                       "command to your powershell profile."},
    };
    for (const auto& shell : shells) {
      std::string how = shell.how;
      for (std::size_t pos; (pos = how.find("PROG")) != std::string::npos;) how.replace(pos, 4, prog);
      auto sub = std::make_unique<Command>(shell.name,
                                           "Generate the autocompletion script for " + std::string(shell.name),
                                           "Generate the autocompletion script for the " + std::string(shell.name) +
                                               " shell.\n\n" + how + "\n");
      // The flag writes through a raw pointer, so the hook below holds a share of the bool to keep
      // it alive as long as the hook exists. It is read when the hook runs, after parsing has set
      // it.
      auto noDesc = std::make_shared<bool>(false);
      sub->flags().addBool("no-descriptions", "", noDesc.get(), false, "disable completion descriptions");
      const std::string shellName = shell.name;
      // The hook outlives this Runner, so it captures the root's address and a copy of the Io
      // instead of this. The root owns the sub-command, so the pointer lasts as long as the hook's
      // place in the tree.
      Command* root = &root_;
      const Io io = io_;
      sub->run = [noDesc, shellName, root, io](Command&, const std::vector<std::string>&) {
        io.out(completionScript(*root, shellName, !*noDesc));
      };
      completion->addCommand(std::move(sub));
    }
    root_.addCommand(std::move(completion));
  }

  // Whether `arg` is a flag that takes the next argument as its value.
  static bool consumesNext(const Command& cmd, const std::string& arg) {
    if (plinthor::startsWith(arg, "--")) {
      // "--name=value" already carries its value.
      if (plinthor::contains(arg, "=")) return false;
      const Flag* f = cmd.lookupFlag(arg.substr(2));
      return f && f->takesValue();
    }
    // A longer word such as -nvalue is not looked at, since it brings its value along. An unknown
    // flag gives false, and parseFlags() reports it later.
    if (arg.size() == 2 && arg[0] == '-') {
      const Flag* f = cmd.lookupShorthand(arg[1]);
      return f && f->takesValue();
    }
    return false;
  }

  // Descends the tree: at each level the first argument that is not a flag
  // (or a flag's value) names the next sub-command, if one has that name.
  Found find(std::vector<std::string> args) {
    // Each level scans again from the first argument, judging flags by the command reached so far.
    // With a persistent text flag -n on the root, {"-n", "x", "get", "pods"} skips two words,
    // takes "get" as candidate 2 and leaves {"-n", "x", "pods"} for the next round.
    Command* cur = &root_;
    for (;;) {
      std::size_t i = 0;
      std::size_t candidate = args.size();
      while (i < args.size()) {
        const std::string& a = args[i];
        // Words after "--" are positional even if a sub-command has that name.
        if (a == "--") break;
        // A lone "-" is not a flag and counts as an ordinary word.
        if (a.size() > 1 && a[0] == '-') {
          i += consumesNext(*cur, a) ? 2 : 1;
          continue;
        }
        candidate = i;
        break;
      }
      if (candidate >= args.size()) break;
      Command* next = cur->findChild(args[candidate]);
      // The unmatched word stays in the arguments; run() decides whether it is positional or an
      // unknown command.
      if (!next) break;
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(candidate));
      cur = next;
    }
    return {cur, std::move(args)};
  }

  // Sorts arguments into flags and positionals, which may be mixed freely. Values go straight to
  // the flag targets, so flags that came before a faulty one have already been applied when the
  // error is returned.
  static plinthor::Result<std::vector<std::string>> parseFlags(Command& cmd, const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::size_t i = 0;
    while (i < args.size()) {
      // From here i names the following argument, which the branches that need a separate value
      // consume with a further i++.
      const std::string a = args[i++];
      if (a == "--") {
        positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        break;
      }
      if (plinthor::startsWith(a, "--")) {
        const std::string body = a.substr(2);
        const auto eq = body.find('=');
        // Without an equals sign eq is npos and substr takes the whole body. "--name=" still has
        // one, so it passes an empty value instead of asking for an argument.
        const std::string name = body.substr(0, eq);
        if (name.empty() || name[0] == '-' ) return plinthor::fail("bad flag syntax: " + a);
        Flag* f = cmd.lookupFlag(name);
        if (!f) return plinthor::fail("unknown flag: --" + name);
        plinthor::Status st;
        if (eq != std::string::npos) {
          st = f->set(body.substr(eq + 1));
        } else if (!f->takesValue()) {
          st = f->set("true");
        } else if (i < args.size()) {
          st = f->set(args[i++]);
        } else {
          return plinthor::fail("flag needs an argument: --" + name);
        }
        if (!st) return plinthor::fail(st.error());
        continue;
      }
      if (a.size() > 1 && a[0] == '-') {
        const std::string shorts = a.substr(1);
        // Reads a group letter by letter. If v is boolean and n takes text, "-vnfoo" sets v to
        // true at j = 0, then at j = 1 gives n the rest, "foo".
        for (std::size_t j = 0; j < shorts.size(); ++j) {
          const char c = shorts[j];
          Flag* f = cmd.lookupShorthand(c);
          if (!f) return plinthor::fail(std::string("unknown shorthand flag: '") + c + "' in -" + shorts);
          plinthor::Status st;
          bool done = false;
          // Tested first so that "-n=foo" yields "foo" without the sign, and "-v=false" works for
          // a boolean instead of treating "=" as another letter.
          if (j + 1 < shorts.size() && shorts[j + 1] == '=') {
            st = f->set(shorts.substr(j + 2));
            done = true;
          } else if (!f->takesValue()) {
            st = f->set("true");
          } else if (j + 1 < shorts.size()) {
            st = f->set(shorts.substr(j + 1));
            done = true;
          } else if (i < args.size()) {
            st = f->set(args[i++]);
            done = true;
          } else {
            return plinthor::fail(std::string("flag needs an argument: '") + c + "' in -" + shorts);
          }
          if (!st) return plinthor::fail(st.error());
          // The rest of the word, or the next argument, was used as the value, so no letters
          // remain.
          if (done) break;
        }
        continue;
      }
      positional.push_back(a);
    }
    return positional;
  }

  // Builds the error text and suggests visible children that resemble the typed name.
  static std::string unknownCommand(const Command& cmd, const std::string& name) {
    std::string msg = "unknown command \"" + name + "\" for \"" + cmd.commandPath() + "\"";
    std::vector<std::string> close;
    for (Command* c : cmd.commands()) {
      if (c->hidden) continue;
      // Same spelling bar a couple of typos, or a prefix of the real name.
      const std::size_t d = editDistance(name, c->name());
      // The prefix test catches abbreviations too far off for the distance: "comp" is 6 edits from
      // "completion" but starts it. Just the prefix test ignores the case of what was typed.
      if (d <= 2 || plinthor::startsWith(c->name(), plinthor::asciiLower(name))) close.push_back(c->name());
    }
    if (!close.empty()) {
      msg += "\n\nDid you mean this?";
      for (const auto& n : close) msg += "\n\t" + n;
    }
    return msg;
  }

  int usageError(Command& cmd, const std::string& msg) {
    io_.err("Error: " + msg + "\n");
    io_.err(cmd.usageText());
    return 1;
  }

  // Follows the words down from the root, so "help completion bash" takes two steps and no words
  // at all print the root's help. Flag-like words are skipped, and one unknown word fails the
  // whole topic.
  int help(const std::vector<std::string>& args) {
    Command* cur = &root_;
    for (const auto& a : args) {
      if (a.size() > 1 && a[0] == '-') continue;
      Command* next = cur->findChild(a);
      if (!next) {
        io_.err("Error: unknown help topic " + plinthor::goList(args) + "\n");
        io_.err(root_.usageText());
        return 1;
      }
      cur = next;
    }
    io_.out(cur->helpText());
    return 0;
  }

  // Candidates for the last word, one "name<TAB>description" per line, then
  // ":<directive>" (bit 4: do not fall back to file names).
  void complete(std::vector<std::string> words) {
    // Set by the PowerShell script when the cursor is on a new, empty word that the shell might
    // not pass on; the missing word is added back here.
    if (const char* next = std::getenv("PLINTHOR_COMPLETE_NEXT_WORD"); next && *next) words.emplace_back();
    const std::string current = words.empty() ? "" : words.back();
    if (!words.empty()) words.pop_back();
    // The word being typed was removed first, so a name that is already complete is still offered
    // as a candidate instead of being descended into.
    auto [cmd, rest] = find(words);
    std::string out;
    int directive = kDirectiveNoFiles;
    auto firstLine = [](const std::string& s) { return s.substr(0, s.find('\n')); };

    // The value of a flag given as the previous word.
    if (!rest.empty() && consumesNext(*cmd, rest.back())) {
      const std::string& prev = rest.back();
      // consumesNext() has just found this flag, so f is not null, and a short form is exactly two
      // characters long.
      const Flag* f = plinthor::startsWith(prev, "--") ? cmd->lookupFlag(prev.substr(2))
                                                      : cmd->lookupShorthand(prev[1]);
      for (const auto& v : f->completions) {
        if (plinthor::startsWith(v, current)) out += v + "\n";
      }
      // A flag with no listed values may want a path, so file names are allowed. With a list they
      // stay off even if nothing matches.
      if (f->completions.empty()) directive = 0;
      io_.out(out + ":" + std::to_string(directive) + "\n");
      return;
    }
    if (plinthor::startsWith(current, "-")) {
      if (const auto eq = current.find('='); eq != std::string::npos && plinthor::startsWith(current, "--")) {
        // For "--output=j" eq is 8, so the name is the 6 characters from index 2. Candidates
        // repeat everything up to the equals sign because the shell replaces the whole word.
        const Flag* f = cmd->lookupFlag(current.substr(2, eq - 2));
        if (f) {
          for (const auto& v : f->completions) {
            const std::string cand = current.substr(0, eq + 1) + v;
            if (plinthor::startsWith(cand, current)) out += cand + "\n";
          }
        }
        io_.out(out + ":" + std::to_string(directive) + "\n");
        return;
      }
      std::vector<const Flag*> visible = cmd->flags_.list();
      // Persistent flags are gathered from the command itself up to the root, as all of them are
      // accepted here.
      for (const Command* c = cmd; c; c = c->parent_) {
        for (const Flag* f : c->persistentFlags_.list()) visible.push_back(f);
      }
      std::sort(visible.begin(), visible.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
      for (const Flag* f : visible) {
        if (f->hidden) continue;
        // A flag already given is not offered again, unless it is repeatable.
        const bool used = f->kind != FlagKind::StringArray &&
                          std::any_of(rest.begin(), rest.end(), [&](const std::string& w) {
                            return w == "--" + f->name || plinthor::startsWith(w, "--" + f->name + "=") ||
                                   (!f->shorthand.empty() && w == "-" + f->shorthand);
                          });
        if (used) continue;
        const std::string longName = "--" + f->name;
        if (plinthor::startsWith(longName, current)) out += longName + "\t" + firstLine(f->usage) + "\n";
        // A lone "-" offers both forms; once "--" is typed, just long names can match.
        if (current == "-" && !f->shorthand.empty()) out += "-" + f->shorthand + "\t" + firstLine(f->usage) + "\n";
      }
      io_.out(out + ":" + std::to_string(directive) + "\n");
      return;
    }
    bool positionalSeen = false;
    for (const auto& w : rest) {
      if (!(w.size() > 1 && w[0] == '-')) positionalSeen = true;
    }
    if (!positionalSeen) {
      for (Command* c : cmd->commands()) {
        if (c->hidden || !plinthor::startsWith(c->name(), current)) continue;
        out += c->name() + "\t" + c->shortDesc + "\n";
      }
      // The root's commands are the topics help can explain, so they are offered as its first
      // argument.
      if (cmd->name() == "help" && cmd->parent() == &root_) {
        for (Command* c : root_.commands()) {
          if (!c->hidden && plinthor::startsWith(c->name(), current)) out += c->name() + "\t" + c->shortDesc + "\n";
        }
      }
    }
    io_.out(out + ":" + std::to_string(directive) + "\n");
  }

  Command& root_;
  Io io_;
};

// The lasting state is in the tree: defaults added by one call are found and kept by the next.
int Command::execute(const std::vector<std::string>& args, const Io& io) {
  Runner runner(*this, io);
  return runner.run(args);
}

}  // namespace cli
