/*
 * Stores flag definitions, writes parsed values into variables owned by the caller and lays out
 * the help table. Adding a flag writes its default to the target at once and keeps the pointer, so
 * the target must outlive any later set(). The parser finds a flag by name or letter and hands
 * set() the text; set() converts it by kind and records that the flag was given. flagUsages()
 * works from the stored descriptions and default texts, not from the current values.
 */
#include "cli/flags.h"

#include <algorithm>

#include "core/strings.h"

namespace cli {

std::string Flag::typeName() const {
  switch (kind) {
    case FlagKind::Bool: return "";
    case FlagKind::String: return "string";
    case FlagKind::StringArray: return "stringArray";
  }
  return "";
}

std::string Flag::displayName() const {
  if (shorthand.empty()) return "--" + name;
  return "-" + shorthand + ", --" + name;
}

// Matching is exact, so "yes" or "tRUE" fails. On failure out is left unchanged.
bool parseBool(const std::string& text, bool& out) {
  static const char* yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* y : yes) {
    // The comma expression assigns out first and then returns true.
    if (text == y) return out = true, true;
  }
  for (const char* n : no) {
    if (text == n) return out = false, true;
  }
  return false;
}

// A rejected boolean returns before its target or changed is touched. The text kinds accept any
// string, including an empty one.
plinthor::Status Flag::set(const std::string& value) {
  switch (kind) {
    case FlagKind::Bool: {
      bool b;
      if (!parseBool(value, b)) {
        return plinthor::fail("invalid argument \"" + value + "\" for \"" + displayName() +
                              "\" flag: strconv.ParseBool: parsing \"" + value + "\": invalid syntax");
      }
      *boolTarget = b;
      break;
    }
    case FlagKind::String: *stringTarget = value; break;
    case FlagKind::StringArray:
      // The first occurrence replaces the default; later ones append.
      if (!changed) listTarget->clear();
      listTarget->push_back(value);
      break;
  }
  // The list branch reads this on the next call: for "a" then "b", the first clears the list and
  // stores "a", the second finds changed set and appends, giving {"a", "b"}.
  changed = true;
  return plinthor::ok();
}

Flag& FlagSet::add(std::unique_ptr<Flag> f) {
  flags_.push_back(std::move(f));
  // The reference stays valid as more flags are added, because the vector moves its pointers and
  // not the Flag objects. Names are not checked for duplicates.
  return *flags_.back();
}

Flag& FlagSet::addBool(const std::string& name, const std::string& shorthand, bool* target, bool def,
                       const std::string& usage) {
  auto f = std::make_unique<Flag>();
  f->name = name, f->shorthand = shorthand, f->kind = FlagKind::Bool, f->usage = usage;
  f->defValue = def ? "true" : "false";
  f->boolTarget = target;
  *target = def;
  return add(std::move(f));
}

Flag& FlagSet::addString(const std::string& name, const std::string& shorthand, std::string* target,
                         const std::string& def, const std::string& usage) {
  auto f = std::make_unique<Flag>();
  f->name = name, f->shorthand = shorthand, f->kind = FlagKind::String, f->usage = usage;
  f->defValue = def;
  f->stringTarget = target;
  *target = def;
  return add(std::move(f));
}

Flag& FlagSet::addStringArray(const std::string& name, const std::string& shorthand,
                              std::vector<std::string>* target, const std::string& usage) {
  auto f = std::make_unique<Flag>();
  f->name = name, f->shorthand = shorthand, f->kind = FlagKind::StringArray, f->usage = usage;
  // Text for the record only; flagUsages() prints no default for lists.
  f->defValue = "[]";
  f->listTarget = target;
  target->clear();
  return add(std::move(f));
}

Flag* FlagSet::find(const std::string& name) const {
  // The earliest added flag wins if two share a name.
  for (const auto& f : flags_) {
    if (f->name == name) return f.get();
  }
  return nullptr;
}

Flag* FlagSet::findShorthand(char c) const {
  for (const auto& f : flags_) {
    // The size test comes first, so a flag without a shorthand is never indexed.
    if (f->shorthand.size() == 1 && f->shorthand[0] == c) return f.get();
  }
  return nullptr;
}

bool FlagSet::empty() const {
  // A set holding nothing but hidden flags counts as empty.
  return std::none_of(flags_.begin(), flags_.end(), [](const auto& f) { return !f->hidden; });
}

// Hidden flags are included, so callers filter them.
std::vector<const Flag*> FlagSet::list() const {
  std::vector<const Flag*> out;
  for (const auto& f : flags_) out.push_back(f.get());
  return out;
}

std::string flagUsages(std::vector<const Flag*> flags) {
  std::vector<const Flag*> visible;
  for (const Flag* f : flags) {
    if (!f->hidden) visible.push_back(f);
  }
  std::sort(visible.begin(), visible.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });

  // The rows are built in a first pass because padding needs the width of the widest left column.
  std::vector<std::pair<std::string, std::string>> rows;
  std::size_t width = 0;
  for (const Flag* f : visible) {
    // Six spaces take the place of "  -n, ", so long names line up with or without a shorthand.
    std::string left = f->shorthand.empty() ? "      --" + f->name : "  -" + f->shorthand + ", --" + f->name;
    if (!f->typeName().empty()) left += " " + f->typeName();
    std::string right = f->usage;
    if (f->kind == FlagKind::String && !f->defValue.empty()) {
      right += " (default \"" + f->defValue + "\")";
    } else if (f->kind == FlagKind::Bool && f->defValue == "true") {
      right += " (default true)";
    }
    width = std::max(width, left.size());
    rows.emplace_back(std::move(left), std::move(right));
  }
  std::string out;
  for (auto& [left, right] : rows) {
    // With a widest column of 20, a left part of 12 gets 20 - 12 + 3 = 11 spaces, and its
    // description starts at column 23, counted from zero. The subtraction cannot go below zero,
    // since width is the maximum.
    std::string line = left + std::string(width - left.size() + 3, ' ');
    // Continuation lines of a multi-line description line up under its first line.
    const std::string indent(width + 3, ' ');
    const auto lines = plinthor::split(right, "\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) line += "\n" + indent;
      line += lines[i];
    }
    // Trailing blanks of each line are dropped.
    std::string trimmed;
    for (const auto& l : plinthor::split(line, "\n")) {
      std::string t = l;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      trimmed += t + "\n";
    }
    out += trimmed;
  }
  return out;
}

}  // namespace cli
