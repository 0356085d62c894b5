/*
 * Joins the C++ implementations to the template engine. FuncSet answers a lookup by name: names in
 * kOwnNames come from a map that addOwnFuncs fills once, other names go to the generic library.
 * addOwnFuncs wraps each implementation so that it takes a span of template values and gives back
 * a value or an error. CreateDefaultFuncMap runs the same addOwnFuncs over a copy of the generic
 * map. parseAndExecTmpl parses and then renders, and evalTpl enters it again from inside a running
 * template, with a template of its own.
 */
#include "templates/funcs.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "lookups/lookups.h"
#include "templates/registry.h"
#include "core/strings.h"
#include "gofmt/fmt.h"
#include "gofmt/quote.h"
#include "funclib/funclib.h"
#include "keys/keys.h"
#include "fs/files.h"
#include "json/json.h"
#include "json/unmarshal_error.h"
#include "records/record.h"
#include "yaml/yaml.h"

namespace templates {

namespace {

using value::Value;
using Args = std::span<const Value>;

// The element type decides: a map declared with another element type, such as string, ends a
// nested-key walk just as a scalar does.
bool isAnyMap(const Value& v) { return v.isMap() && v.asMap()->elemType == "interface {}"; }

// Collects the variadic tail of a call: with from = 1, the arguments (object, "a", "b") give the
// path {"a", "b"}. No tail gives an empty vector.
std::vector<std::string> texts(Args args, std::size_t from) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < args.size(); ++i) out.push_back(args[i].asString());
  return out;
}

// Wraps a text result (and its error) as a template value.
plinthor::Result<Value> textResult(plinthor::Result<std::string> r) {
  if (!r) return plinthor::fail(r.error());
  return Value::string(std::move(*r));
}

// With variadic set, the last entry of params describes the repeated trailing arguments, so {anyT,
// "string"} takes one value and then texts. The callable finds them in the same span, after the
// fixed ones.
gotmpl::Function fn(std::vector<gotmpl::Param> params, gotmpl::Callable call, bool variadic = false,
                    bool resultIsInterface = false) {
  gotmpl::Function f;
  f.params = std::move(params);
  f.variadic = variadic;
  f.resultIsInterface = resultIsInterface;
  f.fn = std::move(call);
  return f;
}

// An element of a list as toStringArray writes it; nullopt when skipped.
std::optional<std::string> arrayElement(const Value& v) {
  if (v.isObject()) {
    const auto& o = v.asObject();
    const std::string kind = o->kindName();
    // Functions and channels have no useful text and are skipped, but an object that is also an
    // error is still printed.
    if ((kind == "func" || kind == "chan") && !o->isError()) return std::nullopt;
  }
  return "\"" + gofmt::sprint(v) + "\"";
}

plinthor::Result<std::string> writeYaml(const Value& object) {
  auto yaml = yaml::toYaml(object);
  if (!yaml) return plinthor::fail(yaml.error());
  std::string out = std::move(*yaml);
  // At most one newline goes, so any further trailing line breaks in the YAML stay.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

// The order of the tests matters, since the last line takes whatever is left and prints it as a
// list of one: the number 42 gives ["42"].
std::string ToStringArray(const Value& v) {
  if (v.isNil() || v.isInvalid()) return "[]";
  if (v.isString()) return v.asString().empty() ? "[]" : "[\"" + v.asString() + "\"]";
  if (v.isList()) {
    const auto& list = *v.asList();
    if (list.items.empty()) return "[]";
    // A list typed as string keeps its empty elements, so "a" and "" give ["a", ""]. The separator
    // carries the inner quotes, and the literals around the join add only the outermost ones.
    if (list.elemType == "string") {
      std::vector<std::string> items;
      for (const auto& item : list.items) items.push_back(item.asString());
      return "[\"" + plinthor::join(items, "\", \"") + "\"]";
    }
    std::string out = "[";
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      auto element = arrayElement(list.items[i]);
      if (!element) continue;
      if (i > 0) out += ", ";
      out += *element;
    }
    return out + "]";
  }
  return "[\"" + gofmt::sprint(v) + "\"]";
}

plinthor::Result<std::string> StrSpliceR(const std::string& delim, const std::string& val, const std::string& indexStr) {
  long long n = 0;
  std::string_view digits = indexStr;
  // std::from_chars takes a leading minus but no plus, so the plus is removed first.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Once the plus is gone, "+-1" would parse as -1, hence the test on the original text. Comparing
  // ptr with the end rejects trailing characters, as in "1x".
  if (digits.empty() || (indexStr.size() > 1 && indexStr[0] == '+' && indexStr[1] == '-') ||
      ptr != digits.data() + digits.size() || ec != std::errc()) {
    const char* why = ec == std::errc::result_out_of_range ? "value out of range" : "invalid syntax";
    return plinthor::fail("strconv.Atoi: parsing " + gofmt::quote(indexStr) + ": " + why);
  }
  auto fields = plinthor::split(val, delim);
  // Fields count from 0: "a.b.c" split at "." with index 1 gives "a.c". Index 3 or -1 leaves the
  // three fields as they were. The size is cast to a signed type to match n.
  if (n >= 0 && n < static_cast<long long>(fields.size())) fields.erase(fields.begin() + n);
  return plinthor::join(fields, delim);
}

// cur points into the maps that object holds, so they must not change during the walk. A key that
// is present but holds nil gives the same result as a missing one; HasNestedKeys can tell the two
// apart.
Value GetNested(const Value& object, const std::vector<std::string>& keys) {
  const Value* cur = &object;
  for (const auto& key : keys) {
    if (!isAnyMap(*cur)) return Value::nil();
    const auto& items = cur->asMap()->items;
    auto it = items.find(key);
    if (it == items.end()) return Value::nil();
    cur = &it->second;
  }
  return keys.empty() ? Value::nil() : *cur;
}

// Only the steps before the last key have to be maps. The last value may be anything, nil
// included: {"a": nil} with the path "a" gives true.
bool HasNestedKeys(const Value& object, const std::vector<std::string>& keys) {
  if (keys.empty()) return false;
  const Value* cur = &object;
  for (const auto& key : keys) {
    if (!isAnyMap(*cur)) return false;
    const auto& items = cur->asMap()->items;
    auto it = items.find(key);
    if (it == items.end()) return false;
    cur = &it->second;
  }
  return true;
}

// The default also replaces a nil stored under an existing key, while false, 0 and the empty text
// are kept as found.
Value GetNestedOrDefault(const Value& def, const Value& object, const std::vector<std::string>& keys) {
  Value v = GetNested(object, keys);
  return (v.isNil() || v.isInvalid()) ? def : v;
}

// The check serves to give a fixed message for a path that is not a file. Reading can still fail
// afterwards, and that error is passed on unchanged.
plinthor::Result<std::string> ReadFile(const std::string& fp) {
  if (!fs::IsFile(fp)) return plinthor::fail("the file doesn't exist " + fp);
  return fs::readWholeFile(fp);
}

namespace {

// toYaml and jsonToYaml: a text is decoded first (by decode) and must hold a
// map; decodeFailure prefixes the type error as the decoder in use words it.
plinthor::Result<std::string> toYamlVia(const Value& object,
                                        plinthor::Result<Value> (*decode)(std::string_view),
                                        const char* decodeFailure) {
  if (!object.isString()) return writeYaml(object);
  // Returns before decoding, so the empty text never reaches the nil case below and does not
  // become an empty map.
  if (object.asString().empty()) return std::string();
  auto tree = decode(object.asString());
  if (!tree) return plinthor::fail(tree.error());
  // Nil is let through here and written as an empty map at the end, while a list or a scalar fails
  // with the type error.
  if (!tree->isMap() && !tree->isNil()) {
    return plinthor::fail(decodeFailure +
                          json::unmarshalTypeError(json::kindWord(*tree), "map[string]interface {}"));
  }
  return writeYaml(tree->isNil() ? Value::newMap() : *tree);
}

}  // namespace

plinthor::Result<std::string> ToYamlFn(const Value& object) {
  return toYamlVia(object, yaml::yamlToTree, "error unmarshaling JSON: while decoding JSON: ");
}

plinthor::Result<std::string> JsonToYamlFn(const Value& object) { return toYamlVia(object, json::parseJson, ""); }

namespace {

// The own functions, whose names are listed in kOwnNames.
void addOwnFuncs(gotmpl::FuncMap& m, process::Runner& runner) {
  // These type names fill the parameter lists below. A function that takes mapT expects a map with
  // text keys, one that takes anyT accepts any value.
  const std::string anyT = "interface {}", mapT = "map[string]interface {}";
  m["toStringArray"] = fn({anyT}, [](Args a) -> plinthor::Result<Value> { return Value::string(ToStringArray(a[0])); });
  // The lambdas that need runner capture it by reference, so the stored functions are usable only
  // while runner exists.
  m["genPKCS8KeyPairNoBlocks"] =
      fn({"int"}, [&runner](Args a) { return textResult(keys::GenPKCS8KeyPairNoBlocks(runner, a[0].asInt())); });
  m["getAwsZonesForRegion"] = fn({"string", "string", "int"}, [&runner](Args a) {
    return textResult(lookups::GetAwsZonesForRegion(runner, a[0].asString(), a[1].asString(), a[2].asInt()));
  });
  m["iamEncryptionKey"] = fn({"int"}, [](Args a) { return textResult(keys::GenerateEncryptionKey(a[0].asInt())); });
  m["getCurrentKubeContext"] =
      fn({anyT}, [&runner](Args a) { return textResult(lookups::GetCurrentKubeContext(runner, a[0])); });
  m["strSpliceR"] = fn({"string", "string", "string"}, [](Args a) {
    return textResult(StrSpliceR(a[0].asString(), a[1].asString(), a[2].asString()));
  });
  m["hasNestedKeys"] = fn(
      {anyT, "string"}, [](Args a) -> plinthor::Result<Value> { return Value::boolean(HasNestedKeys(a[0], texts(a, 1))); },
      true);
  // The last flag marks the result as an interface, because the value found may be of any type.
  m["getNested"] = fn(
      {anyT, "string"}, [](Args a) -> plinthor::Result<Value> { return GetNested(a[0], texts(a, 1)); }, true, true);
  m["getNestedOrDefault"] = fn(
      {anyT, anyT, "string"},
      [](Args a) -> plinthor::Result<Value> { return GetNestedOrDefault(a[0], a[1], texts(a, 2)); }, true, true);
  m["readFile"] = fn({"string"}, [](Args a) { return textResult(ReadFile(a[0].asString())); });
  m["evalTpl"] = fn({"string", mapT}, [&runner](Args a) { return textResult(EvalTpl(runner, a[0].asString(), a[1])); });
  m["dockerHost"] = fn({mapT, "string"}, [](Args a) -> plinthor::Result<Value> {
    return Value::string(DockerHostTplFn(a[0], a[1].asString()));
  });
  m["dockerRepoPrefix"] = fn({mapT, "string"}, [](Args a) -> plinthor::Result<Value> {
    return Value::string(DockerRepoPrefixTplFn(a[0], a[1].asString()));
  });
  m["dockerImageName"] = fn({mapT, "string"}, [](Args a) -> plinthor::Result<Value> {
    return Value::string(DockerImageNameTplFn(a[0], a[1].asString()));
  });
  m["dockerImageTag"] = fn({mapT, "string", "string", "string"}, [](Args a) -> plinthor::Result<Value> {
    return Value::string(DockerImageTagTplFn(a[0], a[1].asString(), a[2].asString(), a[3].asString()));
  });
  m["toYaml"] = fn({anyT}, [](Args a) { return textResult(ToYamlFn(a[0])); });
  m["jsonToYaml"] = fn({anyT}, [](Args a) { return textResult(JsonToYamlFn(a[0])); });
}

// Keep this list in step with addOwnFuncs. A name assigned there but absent here is looked up in
// the generic library by FuncSet, and a name listed only here is found as nullptr.
constexpr std::string_view kOwnNames[] = {
    "dockerHost",        "dockerImageName",    "dockerImageTag",   "dockerRepoPrefix", "evalTpl",
    "genPKCS8KeyPairNoBlocks", "getAwsZonesForRegion", "getCurrentKubeContext", "getNested",
    "getNestedOrDefault", "hasNestedKeys",     "iamEncryptionKey", "jsonToYaml",       "readFile",
    "strSpliceR",        "toStringArray",      "toYaml"};

// The whole set, found by name: the own functions are built together on the
// first call of one of them, the generic ones group by group.
class FuncSet final : public gotmpl::FuncSource {
 public:
  explicit FuncSet(process::Runner& runner) : runner_(runner) {}

  // For an own function the pointer leads into own_, which is not changed after it is built, so it
  // stays valid as long as this FuncSet does.
  const gotmpl::Function* find(std::string_view name) const override {
    if (std::find(std::begin(kOwnNames), std::end(kOwnNames), name) == std::end(kOwnNames))
      return funclib::findGeneric(name);
    // find is const and may run on several threads, so the flag and the map are mutable and
    // call_once makes later callers wait until the map is complete.
    std::call_once(built_, [this] { addOwnFuncs(own_, runner_); });
    const auto it = own_.find(std::string(name));
    return it == own_.end() ? nullptr : &it->second;
  }

 private:
  process::Runner& runner_;
  mutable std::once_flag built_;
  mutable gotmpl::FuncMap own_;
};

}  // namespace

// Builds the functions at once rather than on first use. The own ones must be added second, as
// their assignments overwrite generic entries of the same name.
gotmpl::FuncMap CreateDefaultFuncMap(process::Runner& runner) {
  gotmpl::FuncMap m = funclib::genericFuncMap();
  addOwnFuncs(m, runner);
  return m;
}

std::span<const std::string_view> ownFuncNames() { return kOwnNames; }

gotmpl::Template createFuncTemplate(process::Runner& runner) {
  gotmpl::Template t("base");
  // Each template gets its own FuncSet, so the map of own functions is built at most once per
  // template and not shared between templates.
  t.funcs(std::make_shared<const FuncSet>(runner));
  return t;
}

namespace {
// The result of setting the option is dropped; the callers below pass fixed option texts.
gotmpl::Template withOption(process::Runner& runner, const char* option) {
  gotmpl::Template t = createFuncTemplate(runner);
  (void)t.option(option);
  return t;
}
}  // namespace

gotmpl::Template LaxFuncTemplate(process::Runner& runner) { return withOption(runner, "missingkey=invalid"); }

gotmpl::Template StrictFuncTemplate(process::Runner& runner) { return withOption(runner, "missingkey=error"); }

// templater keeps the parsed text after the call. When parsing fails, the function returns before
// anything is rendered.
plinthor::Result<std::string> parseAndExecTmpl(const std::string& text, const Value& jsonMap,
                                               gotmpl::Template& templater) {
  if (auto st = templater.parse(text); !st) return plinthor::fail(st.error());
  return templater.execute(jsonMap);
}

// A fresh template for each call keeps a nested evalTpl from replacing the body of the template
// that is being rendered.
plinthor::Result<std::string> EvalTpl(process::Runner& runner, const std::string& tpl, const Value& object) {
  gotmpl::Template t = createFuncTemplate(runner);
  return parseAndExecTmpl(tpl, object, t);
}

}  // namespace templates
