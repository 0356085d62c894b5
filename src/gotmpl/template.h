// A named template with its associated definitions, installed functions and
// missing-key option: the counterpart of text/template's Template.
//
//   gotmpl::Template t("base");
//   t.funcs(myFuncs);                       // before parsing
//   t.option("missingkey=error");
//   if (auto st = t.parse(text); !st) ...   // parse error text
//   auto out = t.execute(data);             // Result<std::string>
//
// Parsing again replaces the body (an empty or blank body keeps the old one,
// as text/template does) and adds or replaces {{define}}d templates.
// One object must not execute on two threads while it is being parsed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "gotmpl/func.h"
#include "gotmpl/parse.h"
#include "value/value.h"

namespace gotmpl {

enum class MissingKey : std::uint8_t { Default, Invalid, Zero, Error };

// Nesting of {{template}} calls an execution accepts before failing with
// "exceeded maximum template depth". Smaller than text/template's 100000 so
// the recursion cannot exhaust the stack.
inline constexpr int kMaxExecDepth = 1000;
// Nesting of blocks, template calls and parenthesised pipelines across the
// whole execution, bounded for the same reason.
inline constexpr int kMaxExecNesting = 3000;

class Template {
 public:
  explicit Template(std::string name);

  const std::string& name() const { return name_; }

  // Adds (or replaces) functions; they take precedence over the builtins.
  Template& funcs(const FuncMap& fm);
  Template& funcs(FuncMap&& fm);  // the same, taking the entries over
  // Installs a source asked for the names the maps above do not hold (and
  // before the builtins); it replaces an earlier source.
  Template& funcs(std::shared_ptr<const FuncSource> source);
  // "missingkey=default|invalid|zero|error"; anything else is an error.
  plinthor::Status option(std::string_view opt);
  MissingKey missingKey() const { return missingKey_; }

  plinthor::Status parse(std::string text);

  // Renders into out, appending as it goes; on error out holds the output
  // written before the failure.
  plinthor::Status execute(std::string& out, const value::Value& data) const;
  // Renders into a new text; the partial output is dropped on error.
  plinthor::Result<std::string> execute(const value::Value& data) const;

  bool hasTemplate(std::string_view name) const { return trees_.count(std::string(name)) > 0; }
  bool hasFunction(std::string_view name) const;
  const Function* findFunction(std::string_view name, bool& isBuiltin) const;
  TreePtr lookup(const std::string& name) const {
    auto it = trees_.find(name);
    return it == trees_.end() ? nullptr : it->second;
  }

 private:
  std::string name_;
  FuncMap funcs_;
  std::shared_ptr<const FuncSource> source_;
  MissingKey missingKey_ = MissingKey::Default;
  TreeSet trees_;
};

// The engine's own functions (and, call, eq, index, len, print, ...).
const FuncMap& builtins();

// The escapers behind html, js and urlquery, over one text.
std::string htmlEscape(std::string_view s);
std::string jsEscape(std::string_view s);
std::string queryEscape(std::string_view s);

}  // namespace gotmpl
