// The function set of values templates and image names (the generic library
// plus the system's own functions), and the template objects built with it.
// Functions that reach the outside world (key pairs through openssl, the AWS
// and kube-context lookups) run their programs through the runner given here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "gotmpl/func.h"
#include "gotmpl/template.h"
#include "process/runner.h"
#include "value/value.h"

namespace templates {

// A new map: the whole generic set, then the seventeen own functions (an own
// function replaces a generic one of the same name). runner must outlive
// every template that uses the map.
gotmpl::FuncMap CreateDefaultFuncMap(process::Runner& runner);
// The names of the own functions, sorted.
std::span<const std::string_view> ownFuncNames();
// A new template named "base" with the function set installed and the
// engine's default missing-key option. The functions are built when the
// template first names them (its parse), not before.
gotmpl::Template createFuncTemplate(process::Runner& runner);
// createFuncTemplate with "missingkey=invalid" (lax: a missing key prints
// "<no value>") or "missingkey=error" (strict: a missing key fails).
gotmpl::Template LaxFuncTemplate(process::Runner& runner);
gotmpl::Template StrictFuncTemplate(process::Runner& runner);

// Parses text into templater (replacing its body) and renders it against
// jsonMap. Fails with the engine's parse or execution error
// ("template: base:LINE:COL: ..."); partial output is dropped on error.
plinthor::Result<std::string> parseAndExecTmpl(const std::string& text, const value::Value& jsonMap,
                                               gotmpl::Template& templater);
// parseAndExecTmpl with a fresh template of createFuncTemplate.
plinthor::Result<std::string> EvalTpl(process::Runner& runner, const std::string& tpl, const value::Value& object);

// The own functions, as the template names them without the "Fn" suffix.
// toStringArray: a JSON-like list text, ["a", "b"]; nil or an empty text or
// list gives [].
std::string ToStringArray(const value::Value& v);
// strSpliceR: value split at delim with field indexStr removed (an index out
// of range removes nothing). Fails with strconv.Atoi's text when indexStr is
// not a decimal integer.
plinthor::Result<std::string> StrSpliceR(const std::string& delim, const std::string& value, const std::string& indexStr);
// hasNestedKeys: true when every key of the path exists through maps of any
// value; false for an empty path.
bool HasNestedKeys(const value::Value& object, const std::vector<std::string>& keys);
// getNested: the value at the path, nil when any step is missing or not a map.
value::Value GetNested(const value::Value& object, const std::vector<std::string>& keys);
// getNestedOrDefault: getNested, or def when that is nil.
value::Value GetNestedOrDefault(const value::Value& def, const value::Value& object, const std::vector<std::string>& keys);
// readFile: the whole file. Fails with "the file doesn't exist PATH" when
// the path is not a file, else with the read error.
plinthor::Result<std::string> ReadFile(const std::string& fp);
// toYaml: a value as block YAML without the final newline; a text is first
// read as YAML and must hold a map (else encoding/json's "cannot unmarshal"
// text). The empty text gives the empty text.
plinthor::Result<std::string> ToYamlFn(const value::Value& object);
// jsonToYaml: as toYaml, but a text is read as JSON.
plinthor::Result<std::string> JsonToYamlFn(const value::Value& object);

}  // namespace templates
