// What the golden corpus cannot show: the exact name set of these groups,
// and that requests for huge results fail instead of exhausting memory.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gotmpl/template.h"
#include "funclib/funclib.h"

namespace {

TEST(SprigFuncs, GroupsDefineExactlyTheirNames) {
  gotmpl::FuncMap m;
  for (auto add : {funclib::addStringFuncs, funclib::addConversionFuncs, funclib::addListFuncs, funclib::addDictFuncs,
                   funclib::addMathFuncs, funclib::addDefaultFuncs, funclib::addEncodingFuncs, funclib::addPathFuncs,
                   funclib::addRegexFuncs, funclib::addReflectFuncs, funclib::addOsFuncs})
    add(m);
  const std::set<std::string> want = {
      "hello", "abbrev", "abbrevboth", "trunc", "trim", "upper", "lower", "title", "untitle", "substr", "repeat",
      "trimall", "trimAll", "trimSuffix", "trimPrefix", "nospace", "initials", "swapcase", "snakecase", "camelcase",
      "kebabcase", "wrap", "wrapWith", "contains", "hasPrefix", "hasSuffix", "quote", "squote", "cat", "indent",
      "nindent", "replace", "plural", "split", "splitList", "splitn", "join", "sortAlpha", "toString", "atoi",
      "int64", "int", "float64", "toDecimal", "toStrings", "tuple", "list", "append", "push", "prepend", "first",
      "rest", "last", "initial", "reverse", "uniq", "without", "has", "slice", "concat", "compact", "dict", "set",
      "unset", "hasKey", "pluck", "keys", "pick", "omit", "merge", "mergeOverwrite", "values", "until", "untilStep",
      "add1", "add", "sub", "div", "mod", "mul", "biggest", "max", "min", "ceil", "floor", "round", "default",
      "empty", "coalesce", "ternary", "toJson", "toPrettyJson", "deepCopy", "fail", "b64enc", "b64dec", "b32enc",
      "b32dec", "base", "dir", "clean", "ext", "isAbs", "regexMatch", "regexFindAll", "regexFind",
      "regexReplaceAll", "regexReplaceAllLiteral", "regexSplit", "typeOf", "typeIs", "typeIsLike", "kindOf",
      "kindIs", "deepEqual", "env", "expandenv"};
  std::set<std::string> got;
  for (const auto& [name, f] : m) got.insert(name);
  EXPECT_EQ(got, want);
}

// The name table that finds a function's group must list exactly the names
// the groups define, each under the group that defines it.
TEST(SprigFuncs, LookupByNameFindsEveryGenericFunctionAndNothingElse) {
  const gotmpl::FuncMap all = funclib::genericFuncMap();
  std::set<std::string> names;
  for (const auto& [name, f] : all) names.insert(name);
  const auto table = funclib::genericNames();
  EXPECT_EQ(std::set<std::string>(table.begin(), table.end()), names);
  for (const auto& [name, f] : all) {
    const gotmpl::Function* found = funclib::findGeneric(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->params.size(), f.params.size()) << name;
    EXPECT_EQ(found->variadic, f.variadic) << name;
  }
  for (const char* other : {"", "toYaml", "printf", "Upper", "upper ", "zzz"}) EXPECT_EQ(funclib::findGeneric(other), nullptr) << other;
  EXPECT_EQ(funclib::findGeneric("upper"), funclib::findGeneric("upper"));  // built once, kept
}

TEST(SprigFuncs, HugeResultsFailInsteadOfAllocating) {
  for (const char* text : {
           "{{ repeat 1000000000 \"ab\" }}",
           "{{ indent 1000000000 \"a\" }}",
           "{{ nindent 400000000 \"a\\nb\" }}",
           "{{ until 2000000000 }}",
           "{{ untilStep -9000000000000000000 9000000000000000000 1 }}",
           "{{ replace \"\" (repeat 100000 \"x\") (repeat 10000 \"y\") }}",
           "{{ regexReplaceAll \"\" (repeat 10000 \"y\") (repeat 100000 \"x\") }}",
       }) {
    gotmpl::Template t("base");
    t.funcs(funclib::genericFuncMap());
    ASSERT_TRUE(t.parse(text)) << text;
    auto out = t.execute(value::Value::nil());
    ASSERT_FALSE(out) << text;
    EXPECT_NE(out.error().message().find("result too large"), std::string::npos) << out.error().message();
  }
}

}  // namespace
