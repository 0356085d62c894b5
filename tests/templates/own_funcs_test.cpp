// The function set of values templates and image names, rendered through the
// template objects the system builds.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "process/runner.h"
#include "templates/registry.h"
#include "templates/funcs.h"
#include "funclib/funclib.h"
#include "support/test_support.h"
#include "json/json.h"

namespace {

using value::Value;

// Dereferences without a check, so the text has to be valid JSON.
Value json(const std::string& text) { return *json::parseJson(text); }

// Turns a failure into text led by "ERROR: ", so one string comparison covers both outcomes.
std::string render(const std::string& tpl, const Value& data = Value::nil()) {
  auto r = templates::EvalTpl(process::systemRunner(), tpl, data);
  return r ? *r : "ERROR: " + r.error().message();
}

// Pins both map sizes: 150 generic names and the 17 listed below make 167. Adding or removing a
// function means changing the counts and the list together.
TEST(FunctionSet, GenericNamesPlusTheOwnOnes) {
  const auto generic = funclib::genericFuncMap();
  EXPECT_EQ(generic.size(), 150u);
  const auto all = templates::CreateDefaultFuncMap(process::systemRunner());
  EXPECT_EQ(all.size(), 167u);
  for (const char* own : {"toStringArray", "genPKCS8KeyPairNoBlocks", "getAwsZonesForRegion", "iamEncryptionKey",
                          "getCurrentKubeContext", "strSpliceR", "hasNestedKeys", "getNested", "getNestedOrDefault",
                          "readFile", "evalTpl", "dockerHost", "dockerRepoPrefix", "dockerImageName", "dockerImageTag",
                          "toYaml", "jsonToYaml"}) {
    EXPECT_TRUE(all.count(own)) << own;
    EXPECT_FALSE(generic.count(own)) << own;
  }
  // The names the templates look up on demand are exactly the own ones.
  std::set<std::string> own;
  // The difference is computed from the two maps, not from the list above, so an own function that
  // ownFuncNames() leaves out is noticed even if nobody listed it here.
  for (const auto& [name, f] : all)
    if (!generic.count(name)) own.insert(name);
  const auto listed = templates::ownFuncNames();
  // Comparing as sets ignores the order of the listed names.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), own);
}

TEST(OwnFunctions, Rendered) {
  // The null at a.n separates a present key from an absent one: hasNestedKeys is true for it, yet
  // getNestedOrDefault still gives the default. The keys of cfg are out of order to show that
  // toYaml sorts them.
  const Value data = json(R"({"a":{"b":1,"n":null},"s":"x","strs":["a","b"],"mixed":[1,"y"],"empty":[],
                             "cfg":{"b":1,"a":[1,2.5,"t"]}})");
  struct Case {
    const char* tpl;
    const char* want;
  };
  // toStringArray turns nothing or "" into an empty list and a single value, even a map, into a
  // one-element list. strSpliceR drops the element at a zero-based index: "a.b.c" with "1" gives
  // "a.c", while indexes 5 and -1 are out of range and leave the text alone.
  const Case cases[] = {
      {R"({{ toStringArray .missing }})", "[]"},
      {R"({{ toStringArray "" }})", "[]"},
      {R"({{ toStringArray .s }})", R"(["x"])"},
      {R"({{ toStringArray (splitList "," "a,b") }})", R"(["a", "b"])"},
      {R"({{ toStringArray .mixed }})", R"(["1", "y"])"},
      {R"({{ toStringArray .empty }})", "[]"},
      {R"({{ toStringArray 5 }})", R"(["5"])"},
      {R"({{ toStringArray .a }})", R"(["map[b:1 n:<nil>]"])"},
      {R"({{ strSpliceR "." "a.b.c" "1" }})", "a.c"},
      {R"({{ strSpliceR "." "a.b.c" "5" }})", "a.b.c"},
      {R"({{ strSpliceR "," "a,b,c" "0" }})", "b,c"},
      {R"({{ strSpliceR "," "a,b,c" "-1" }})", "a,b,c"},
      {R"({{ strSpliceR "," "" "0" }})", ""},
      {R"({{ getNested . "a" "b" }})", "1"},
      // Nothing, returned as an interface value, prints as the engine's "no value".
      {R"({{ getNested . "a" "c" }})", "<no value>"},
      {R"({{ getNested . }})", "<no value>"},
      {R"({{ getNested . "strs" "x" }})", "<no value>"},
      {R"({{ hasNestedKeys . "a" "n" }})", "true"},
      {R"({{ hasNestedKeys . "a" "c" }})", "false"},
      {R"({{ hasNestedKeys . }})", "false"},
      {R"({{ getNestedOrDefault "d" . "a" "c" }})", "d"},
      {R"({{ getNestedOrDefault "d" . "a" "n" }})", "d"},
      {R"({{ getNestedOrDefault "d" . "a" "b" }})", "1"},
      {R"({{ toYaml "b: 1\na: 2\n" }})", "a: 2\nb: 1"},
      {R"({{ toYaml .cfg }})", "a:\n- 1\n- 2.5\n- t\nb: 1"},
      {R"({{ toYaml .missing }})", "null"},
      {R"({{ jsonToYaml "" }})", ""},
      {R"({{ jsonToYaml "{\"z\":{\"y\":[true]}}" }})", "z:\n  \"y\":\n  - true"},
      {R"({{ evalTpl "{{ .s }}-{{ .nope }}" . }})", "x-<no value>"},
      {R"({{ iamEncryptionKey 0 }})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.tpl, data), c.want) << c.tpl;

  // In turn: an index that is not a number, JSON and YAML texts whose top level is a list instead
  // of a map, and a directory given as a file.
  for (const char* failing : {R"({{ strSpliceR "," "a" "x" }})", R"({{ jsonToYaml "[1]" }})", R"({{ toYaml "- 1" }})",
                              R"({{ readFile "/" }})"}) {
    // rfind with position 0 is a starts-with test. The column counts from 0, so 1:3 is the
    // function name right after "{{ ".
    EXPECT_EQ(render(failing).rfind("ERROR: template: base:1:3: executing \"base\" at <", 0), 0u) << render(failing);
  }
  EXPECT_NE(render(R"({{ readFile "/" }})").find("error calling readFile: the file doesn't exist /"), std::string::npos);
  EXPECT_NE(render(R"({{ strSpliceR "," "a" "x" }})").find("strconv.Atoi: parsing \"x\": invalid syntax"), std::string::npos);
  // The argument 16 gives 32 hex digits, two a byte; just the shape is compared, not the key.
  EXPECT_TRUE(std::regex_match(render("{{ iamEncryptionKey 16 }}"), std::regex("[0-9a-f]{32}")));

  testsupport::TempDir dir;
  testsupport::writeFile(dir / "f.txt", "line1\nline2\n");
  EXPECT_EQ(render("{{ readFile \"" + (dir / "f.txt") + "\" }}"), "line1\nline2\n");
}

// The last argument of dockerHost, dockerRepoPrefix and dockerImageName is the fallback. A map
// built from empty strings and a map with no keys both give docker.io/acme/api:1.2.
TEST(RegistryNames, AgainstEachRegistryMap) {
  const std::string image =
      R"({{ dockerHost . "docker.io" }}/{{ dockerRepoPrefix . "acme" }}/{{ dockerImageName . "api" }}:{{ dockerImageTag . "api" "1.2" "-" }})";
  struct Case {
    Value map;
    const char* want;
  };
  // With the flag true, the image name moves into the tag: "api", "-" and "1.2" form "api-1.2",
  // the name part is empty, and the slash before the colon stays.
  const Case cases[] = {
      {templates::CreateRegistryResolveMap("", "", false), "docker.io/acme/api:1.2"},
      {templates::CreateRegistryResolveMap("reg.local:5000", "team/apps", false), "reg.local:5000/team/apps/api:1.2"},
      {templates::CreateRegistryResolveMap("reg.local", "mono", true), "reg.local/mono/:api-1.2"},
      {Value::newMap(), "docker.io/acme/api:1.2"},
  };
  for (const auto& c : cases) {
    gotmpl::Template strict = templates::createFuncTemplate(process::systemRunner());
    // Under this option an absent key is an error, so the row with the empty map shows that the
    // helpers themselves cope with missing entries.
    ASSERT_TRUE(strict.option("missingkey=error"));
    auto r = templates::parseAndExecTmpl(image, c.map, strict);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, c.want);
  }
  // Pins the layout the helpers read: the flag is stored as the string "true", and an empty prefix
  // is still written.
  const Value m = templates::CreateRegistryResolveMap("h", "", true);
  EXPECT_EQ(*json::marshalJson(m),
            R"({"info":{"imageRegistries":{"nembrix":{"host":"h","prefix":""}}},"tfi":{"dockerRegistryMonoRepo":"true"}})");
}

// Sets the template factories side by side on a missing key: the strict one fails, while the lax
// one and createFuncTemplate print "<no value>".
TEST(TemplateObjects, MissingKeysAndReuse) {
  const Value data = json(R"({"a":1})");
  auto laxTemplate = templates::LaxFuncTemplate(process::systemRunner());
  auto strictTemplate = templates::StrictFuncTemplate(process::systemRunner());
  EXPECT_EQ(*templates::parseAndExecTmpl("{{ .missing }}", data, laxTemplate), "<no value>");
  // The leading "x" is output produced before the failure, and it moves the error column from 3 to
  // 4.
  auto strict = templates::parseAndExecTmpl("x{{ .missing }}", data, strictTemplate);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().message(),
            "template: base:1:4: executing \"base\" at <.missing>: map has no entry for key \"missing\"");
  // The same object renders the next text; partial output of a failure is dropped.
  EXPECT_EQ(*templates::parseAndExecTmpl("{{ .a }}", data, strictTemplate), "1");
  auto lenient = templates::createFuncTemplate(process::systemRunner());
  EXPECT_EQ(*templates::parseAndExecTmpl("{{ .missing }}", data, lenient), "<no value>");
  // An unknown function is refused while parsing, so the message has a line but no column or
  // "executing" part.
  auto parse = templates::parseAndExecTmpl("{{ nosuchfunc }}", data, lenient);
  ASSERT_FALSE(parse);
  EXPECT_EQ(parse.error().message(), "template: base:1: function \"nosuchfunc\" not defined");
}

}  // namespace
