/*
 * Holds a tree of commands and builds its help output. Each command owns its children and points
 * back to its parent; walking up those links gives the full command path and the persistent flags
 * that apply below the command defining them. Flag lookup goes from the nearest command outwards,
 * and usageText() uses the same lookup to decide which inherited flags to list.
 */
#include "cli/command.h"

#include <unistd.h>

#include <algorithm>

#include "core/strings.h"

namespace cli {

namespace {

// write() may take only part of the text, so the loop continues with the remainder.
void writeFd(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}


}  // namespace

Io Io::standard() {
  return Io{[](std::string_view s) { writeFd(STDOUT_FILENO, s); },
            [](std::string_view s) { writeFd(STDERR_FILENO, s); }};
}

Command::Command(std::string use_, std::string shortDesc_, std::string longDesc_)
    : use(std::move(use_)), shortDesc(std::move(shortDesc_)), longDesc(std::move(longDesc_)) {}

// The child keeps a plain pointer to this command, which must therefore stay at its address while
// the child is in use. The returned reference survives later additions, because the vector moves
// only the owning pointers.
Command& Command::addCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

// The first word of the usage string is the name, so "pack FILE" gives "pack".
std::string Command::name() const {
  const auto sp = use.find(' ');
  return sp == std::string::npos ? use : use.substr(0, sp);
}

std::vector<Command*> Command::commands() const {
  std::vector<Command*> out;
  for (const auto& c : children_) out.push_back(c.get());
  // Sorts a list of pointers and leaves children_ in the order of addition.
  std::sort(out.begin(), out.end(), [](Command* a, Command* b) { return a->name() < b->name(); });
  return out;
}

// Needs an exact match and also finds hidden commands; if two share a name, the one added first
// wins.
Command* Command::findChild(std::string_view n) const {
  for (const auto& c : children_) {
    if (c->name() == n) return c.get();
  }
  return nullptr;
}

std::string Command::commandPath() const {
  return parent_ ? parent_->commandPath() + " " + name() : name();
}

Flag* Command::lookupFlag(const std::string& n) const {
  if (Flag* f = flags_.find(n)) return f;
  // Starts at this command itself, so its own persistent flags come before those of its parents
  // and a nearer flag shadows a farther one of the same name.
  for (const Command* c = this; c; c = c->parent_) {
    if (Flag* f = c->persistentFlags_.find(n)) return f;
  }
  return nullptr;
}

Flag* Command::lookupShorthand(char ch) const {
  if (Flag* f = flags_.findShorthand(ch)) return f;
  for (const Command* c = this; c; c = c->parent_) {
    if (Flag* f = c->persistentFlags_.findShorthand(ch)) return f;
  }
  return nullptr;
}

std::string Command::usageText() const {
  std::string out = "Usage:\n";
  if (runnable()) out += "  " + commandPath() + " [flags]\n";
  const auto subs = commands();
  std::vector<Command*> visible;
  for (Command* c : subs) {
    if (!c->hidden) visible.push_back(c);
  }
  if (!visible.empty()) out += "  " + commandPath() + " [command]\n";
  if (!visible.empty()) {
    std::size_t width = 0;
    for (Command* c : visible) width = std::max(width, c->name().size());
    out += "\nAvailable Commands:\n";
    for (Command* c : visible) {
      // With "ls" and "export" the width is 6: "ls" gets 6 spaces and "export" 2, so both
      // descriptions start in the same column.
      out += "  " + c->name() + std::string(width - c->name().size() + 2, ' ') + c->shortDesc + "\n";
    }
  }
  // Own flags (local and this command's persistent ones) in one table,
  // then the persistent flags inherited from the commands above.
  std::vector<const Flag*> own = flags_.list();
  for (const Flag* f : persistentFlags_.list()) own.push_back(f);
  const std::string ownText = flagUsages(own);
  if (!ownText.empty()) out += "\nFlags:\n" + ownText;
  std::vector<const Flag*> inherited;
  for (const Command* c = parent_; c; c = c->parent_) {
    for (const Flag* f : c->persistentFlags_.list()) {
      // The lookup returns the flag this command would really use; a different pointer means a
      // nearer flag has taken the name.
      if (lookupFlag(f->name) == f) inherited.push_back(f);  // skip shadowed ones
    }
  }
  const std::string inheritedText = flagUsages(inherited);
  if (!inheritedText.empty()) out += "\nGlobal Flags:\n" + inheritedText;
  if (!visible.empty()) {
    out += "\nUse \"" + commandPath() + " [command] --help\" for more information about a command.\n";
  }
  return out;
}

std::string Command::helpText() const {
  // Trailing blanks are stripped so that exactly one empty line separates the description from the
  // usage, however the text ended.
  std::string desc = longDesc.empty() ? shortDesc : longDesc;
  while (!desc.empty() && (desc.back() == ' ' || desc.back() == '\n' || desc.back() == '\t')) desc.pop_back();
  std::string out;
  if (!desc.empty()) out += desc + "\n\n";
  out += usageText();
  return out;
}

}  // namespace cli
