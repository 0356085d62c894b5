// Command-line flags: boolean, text and repeatable text flags with the usual
// GNU/POSIX spellings (--name=value, --name value, -n value, -nvalue, -abc).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"

namespace cli {

enum class FlagKind { Bool, String, StringArray };

struct Flag {
  std::string name;
  std::string shorthand;  // one character or empty
  FlagKind kind = FlagKind::Bool;
  std::string usage;
  std::string defValue;  // as help shows it
  bool hidden = false;
  // Values offered by shell completion for this flag's argument.
  std::vector<std::string> completions;

  bool* boolTarget = nullptr;
  std::string* stringTarget = nullptr;
  std::vector<std::string>* listTarget = nullptr;

  bool changed = false;

  // Type word in help ("string", "stringArray"; empty for booleans).
  std::string typeName() const;
  bool takesValue() const { return kind != FlagKind::Bool; }
  // Applies one value from the command line.
  plinthor::Status set(const std::string& value);
  // "-n, --namespace" or "--dry-run", as error messages name the flag.
  std::string displayName() const;
};

class FlagSet {
 public:
  Flag& addBool(const std::string& name, const std::string& shorthand, bool* target, bool def,
                const std::string& usage);
  Flag& addString(const std::string& name, const std::string& shorthand, std::string* target,
                  const std::string& def, const std::string& usage);
  Flag& addStringArray(const std::string& name, const std::string& shorthand,
                       std::vector<std::string>* target, const std::string& usage);

  Flag* find(const std::string& name) const;
  Flag* findShorthand(char c) const;
  const std::vector<std::unique_ptr<Flag>>& all() const { return flags_; }
  bool empty() const;

  std::vector<const Flag*> list() const;

 private:
  Flag& add(std::unique_ptr<Flag> f);
  std::vector<std::unique_ptr<Flag>> flags_;
};

// Help lines for the visible flags, sorted by name, descriptions aligned.
std::string flagUsages(std::vector<const Flag*> flags);

// Go's strconv.ParseBool spellings.
bool parseBool(const std::string& text, bool& out);

}  // namespace cli
