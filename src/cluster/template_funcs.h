// The function set of values templates and image names (the generic library
// plus the system's own functions), and the template objects built with it.
#pragma once

#include <string>

#include "core/error.h"
#include "gotmpl/func.h"
#include "gotmpl/template.h"
#include "value/value.h"

namespace cluster {

// A new map: the whole generic set, then the seventeen own functions.
gotmpl::FuncMap CreateDefaultFuncMap();
// A new lenient template named "base" with the function set installed.
gotmpl::Template createFuncTemplate();
// The lax ("missingkey=invalid") and strict ("missingkey=error") objects.
gotmpl::Template& LaxFuncTemplate();
gotmpl::Template& StrictFuncTemplate();
// Parses text into templater (replacing its body) and renders it against
// jsonMap; partial output is dropped on error.
plinthor::Result<std::string> parseAndExecTmpl(const std::string& text, const value::Value& jsonMap,
                                               gotmpl::Template& templater);
// parseAndExecTmpl with a fresh lenient template.
plinthor::Result<std::string> EvalTpl(const std::string& tpl, const value::Value& object);

// The own functions.
std::string ToStringArray(const value::Value& v);
plinthor::Result<std::string> StrSpliceR(const std::string& delim, const std::string& value, const std::string& indexStr);
bool HasNestedKeys(const value::Value& object, const std::vector<std::string>& keys);
value::Value GetNested(const value::Value& object, const std::vector<std::string>& keys);
value::Value GetNestedOrDefault(const value::Value& def, const value::Value& object, const std::vector<std::string>& keys);
plinthor::Result<std::string> ReadFile(const std::string& fp);
plinthor::Result<std::string> ToYamlFn(const value::Value& object);
plinthor::Result<std::string> JsonToYamlFn(const value::Value& object);

}  // namespace cluster
