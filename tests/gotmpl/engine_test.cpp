// What the golden corpus cannot show: installed functions and their argument
// rules, template objects reused across parses, values the JSON data cannot
// carry (objects, function values, typed maps), the builtin slice (the
// reference's function set replaces it) and the depth bounds.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "gotmpl/template.h"
#include "json/json.h"

namespace {

using gotmpl::Function;
using gotmpl::Template;
using value::Value;
using R = plinthor::Result<Value>;
using Args = std::span<const Value>;

// Renders small templates and compares the output, or the error message, with literals. Nearly all
// tests go through run, which parses and executes in one step and folds failures into an "ERR: "
// string, so one table can hold successes and errors alike. Data comes from this helper, whose
// text must be valid JSON because the result is dereferenced at once, or from maps built by hand
// when JSON cannot express the value. Functions have to be installed before run is called, since
// names are resolved while parsing.
Value json(const std::string& text) { return *json::parseJson(text); }

// Parses and executes; returns the output or "ERR: <message>".
std::string run(Template& t, const std::string& text, const Value& data = Value()) {
  // Parse and execution failures share the prefix; they differ in the message, where execution
  // errors add a column and the name of the executing template.
  if (auto st = t.parse(text); !st) return "ERR: " + st.error().message();
  auto out = t.execute(data);
  return out ? *out : "ERR: " + out.error().message();
}

// Uses a fresh template on each call, so nothing carries over between calls; tests about reuse
// pass their own template to the overload above. The name "base" is the one that appears in the
// expected messages.
std::string run(const std::string& text, const Value& data = Value()) {
  Template t("base");
  return run(t, text, data);
}

// Describes a callable to the engine: one type name per parameter, spelled as in Go. When variadic
// is set, the last type covers zero or more trailing arguments.
Function fn(std::vector<gotmpl::Param> params, bool variadic, gotmpl::Callable f) {
  Function out;
  out.params = std::move(params);
  out.variadic = variadic;
  out.fn = std::move(f);
  return out;
}

// The functions read their arguments without checking count or type, because the engine has
// compared them with the declared parameters before the call. Each one exercises a different rule
// of that check or of error reporting.
gotmpl::FuncMap testFuncs() {
  gotmpl::FuncMap m;
  m["repeat"] = fn({"int", "string"}, false, [](Args a) -> R {
    std::string out;
    for (std::int64_t i = 0; i < a[0].asInt(); ++i) out += a[1].asString();
    return Value::string(out);
  });
  // The first argument is the separator and may stand alone, so the minimum is one argument. It is
  // written before every item but the first, which sits at index 1: "," "a" "b" gives "a,b".
  m["join"] = fn({"string", "string"}, true, [](Args a) -> R {
    std::string out;
    for (std::size_t i = 1; i < a.size(); ++i) out += (i > 1 ? a[0].asString() : "") + a[i].asString();
    return Value::string(out);
  });
  m["half"] = fn({"float64"}, false, [](Args a) -> R { return Value::float64(a[0].asFloat() / 2); });
  m["fail"] = fn({"string"}, false, [](Args a) -> R { return plinthor::fail(a[0].asString()); });
  // An exception thrown by a function has to come back as an ordinary template error, just like a
  // returned failure.
  m["throws"] = fn({}, false, [](Args) -> R { throw std::runtime_error("runtime error: index out of range [3] with length 3"); });
  // An interface parameter accepts a missing value or nil, which arrives as an invalid value
  // instead of being rejected.
  m["kind"] = fn({"interface {}"}, false, [](Args a) -> R { return Value::string(a[0].kindName()); });
  // Returns its argument unchanged to show the conversion: the literal 300 does not fit in int8
  // and wraps to 300 - 256 = 44.
  m["small"] = fn({"int8"}, false, [](Args a) -> R { return a[0]; });
  m["names"] = fn({"[]interface {}"}, false, [](Args a) -> R { return Value::integer(static_cast<std::int64_t>(a[0].asList()->items.size())); });
  return m;
}

// A piped value becomes the last argument, so "x" | repeat 2 means repeat 2 "x". Literals adapt to
// the parameter, which lets 3 serve as a float64, but a data value must already have the type, so
// .f is refused for an int. The column in a message is the zero-based offset of the failing node:
// in {{repeat 1.5 "a"}} the literal starts at 9.
TEST(GotmplFunctions, ArgumentsFollowTheParameterTypes) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"{{repeat 3 \"ab\"}}", "ababab"},
      {"{{\"x\" | repeat 2}}", "xx"},
      {"{{join \",\" \"a\" \"b\" \"c\"}}", "a,b,c"},
      {"{{join \",\"}}", ""},
      {"{{\"z\" | join \"-\" \"y\"}}", "y-z"},
      {"{{half 3}}", "1.5"},
      {"{{half .f}}", "1.25"},
      {"{{kind .missing}}", "invalid"},
      {"{{kind nil}}", "invalid"},
      {"{{kind 1}}", "int"},
      {"{{kind .f}}", "float64"},
      {"{{small 300}}", "44"},
      {"{{names .l}}", "2"},
      {"{{repeat 1.5 \"a\"}}", "ERR: template: base:1:9: executing \"base\" at <1.5>: expected integer; found 1.5"},
      {"{{repeat .f \"a\"}}",
       "ERR: template: base:1:9: executing \"base\" at <.f>: wrong type for value; expected int; got float64"},
      {"{{repeat 1 2}}", "ERR: template: base:1:11: executing \"base\" at <2>: expected string; found 2"},
      {"{{repeat 1}}", "ERR: template: base:1:2: executing \"base\" at <repeat>: wrong number of args for repeat: want 2 got 1"},
      {"{{join}}", "ERR: template: base:1:2: executing \"base\" at <join>: wrong number of args for join: want at least 1 got 0"},
      {"{{repeat .missing \"a\"}}",
       "ERR: template: base:1:9: executing \"base\" at <.missing>: invalid value; expected int"},
      {"{{names nil}}", "0"},
      {"{{names .s}}",
       "ERR: template: base:1:8: executing \"base\" at <.s>: wrong type for value; expected []interface {}; got string"},
      {"{{fail \"no\"}}", "ERR: template: base:1:2: executing \"base\" at <fail \"no\">: error calling fail: no"},
      {"{{throws}}",
       "ERR: template: base:1:2: executing \"base\" at <throws>: error calling throws: runtime error: index out of range [3] "
       "with length 3"},
      {"{{half true}}", "ERR: template: base:1:7: executing \"base\" at <true>: expected float; found true"},
  };
  const Value data = json(R"({"f": 2.5, "s": "x", "l": [1, "a"]})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new template for each row keeps a body left by an earlier row from being executed after a
    // failed parse.
    Template t("base");
    t.funcs(testFuncs());
    EXPECT_EQ(run(t, c.text, data), c.want);
  }
}

TEST(GotmplFunctions, UnknownNamesFailAtParseAndInstalledOnesWinOverBuiltins) {
  // The failure comes from the parser, so the message carries a line but no column, and the line
  // is 2 because of the newline in the text.
  EXPECT_EQ(run("x\n{{ repeat 2 \"a\" }}"), "ERR: template: base:2: function \"repeat\" not defined");
  Template t("base");
  gotmpl::FuncMap m;
  // An installed "and" is an ordinary function: no short circuit.
  m["and"] = fn({"interface {}", "interface {}"}, false, [](Args) -> R { return Value::string("mine"); });
  // The builtin would return the number 2 for "ab", so the prefix proves which function ran.
  m["len"] = fn({"string"}, false, [](Args a) -> R { return Value::string("len:" + a[0].asString()); });
  t.funcs(m);
  EXPECT_EQ(run(t, "{{and 0 1}} {{len \"ab\"}}"), "mine len:ab");
}

// A source is asked only for the names a template uses; functions of the
// template's own maps win over it, and it wins over the builtins.
TEST(GotmplFunctions, SourceIsAskedOnDemandBetweenMapsAndBuiltins) {
  // Records each name it is asked for. The list is mutable because find is const, and the returned
  // pointer refers into fns, so an entry must stay in place while a template may use it.
  struct Source : gotmpl::FuncSource {
    mutable std::vector<std::string> asked;
    gotmpl::FuncMap fns;
    const Function* find(std::string_view name) const override {
      asked.emplace_back(name);
      auto it = fns.find(std::string(name));
      return it == fns.end() ? nullptr : &it->second;
    }
  };
  auto src = std::make_shared<Source>();
  // Shares its name with a builtin, so the output shows that the source is consulted first.
  src->fns["len"] = fn({"string"}, false, [](Args) -> R { return Value::string("source len"); });
  src->fns["twice"] = fn({"string"}, false, [](Args a) -> R { return Value::string(a[0].asString() + a[0].asString()); });
  // Also defined in testFuncs, whose version must win; this one would print "source repeat".
  src->fns["repeat"] = fn({}, false, [](Args) -> R { return Value::string("source repeat"); });
  Template t("base");
  t.funcs(testFuncs());
  t.funcs(src);
  // The calls cover the lookup order: twice exists only in the source, len is in the source and
  // the builtins, repeat is in the map and the source, and print is found only among the builtins
  // after the source returned null.
  EXPECT_EQ(run(t, "{{twice \"a\"}} {{len \"ab\"}} {{repeat 2 \"b\"}} {{print 1}}"), "aa source len bb 1");
  EXPECT_EQ(run(t, "{{nothing}}"), "ERR: template: base:1: function \"nothing\" not defined");
  // repeat is absent from the accepted names because the map answers first and the source must not
  // even be asked. break and continue are tolerated as lookups although no template here uses
  // them.
  for (const auto& name : src->asked)
    EXPECT_TRUE(name == "twice" || name == "len" || name == "print" || name == "nothing" || name == "break" ||
                name == "continue")
        << name;
}

// All steps share one template, so their order matters: each expectation depends on the body and
// definitions left by the parses before it.
TEST(GotmplTemplate, ReparsingReplacesTheBodyAndKeepsDefinitions) {
  Template t("base");
  EXPECT_EQ(run(t, "{{define \"x\"}}X1{{end}}one {{template \"x\"}}"), "one X1");
  EXPECT_EQ(run(t, "two {{template \"x\"}}"), "two X1");
  EXPECT_EQ(run(t, "{{define \"x\"}}X2{{end}}three {{template \"x\"}}"), "three X2");
  // A blank body leaves the previous one in place (text/template's rule).
  EXPECT_EQ(run(t, "  \n{{/* only a comment */}}"), "three X2");
  // A text holding only a definition has a blank body too, so the earlier body runs again while
  // "y" is added for the next step.
  EXPECT_EQ(run(t, "{{define \"y\"}}Y{{end}}"), "three X2");
  EXPECT_EQ(run(t, "{{template \"y\"}}"), "Y");
  // A parse error leaves the template as it was.
  EXPECT_EQ(run(t, "{{if}}"), "ERR: template: base:1: missing value for if");
  // Calls execute directly because run would parse again and hide what the failed parse left
  // behind.
  EXPECT_EQ(t.execute(Value()).value_or("?"), "Y");
}

// An unknown option, or an unknown value for a known one, is reported as a failure.
TEST(GotmplTemplate, OptionsAndPartialOutput) {
  Template t("base");
  EXPECT_FALSE(t.option("missingkey=sometimes").has_value());
  EXPECT_FALSE(t.option("other=1").has_value());
  ASSERT_TRUE(t.option("missingkey=error").has_value());
  ASSERT_TRUE(t.parse("a{{.x}}b{{.y}}c").has_value());
  // This overload appends to the caller's string as it goes, so text produced before an error
  // stays there. The overload that returns the text gives just the error.
  std::string out;
  auto st = t.execute(out, json(R"({"x": 1})"));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "template: base:1:10: executing \"base\" at <.y>: map has no entry for key \"y\"");
  EXPECT_EQ(out, "a1b");  // written before the failure
  EXPECT_FALSE(t.execute(json(R"({"x": 1})")).has_value());
  // Never parsed, so there is no body to execute; that is an error rather than empty output.
  Template empty("base");
  EXPECT_EQ(empty.execute(Value()).error().message(), "template: base: \"base\" is an incomplete or empty template");
}

// A map's element type decides what a missing key yields under missingkey=zero: the empty string
// for "string", 0 for "int". With missingkey=invalid the type is ignored and "<no value>" is
// printed.
TEST(GotmplTemplate, TypedMapsGiveTheirZeroValue) {
  auto m = Value::newMap("string");
  m.asMap()->items["a"] = Value::string("A");
  auto ints = Value::newMap("int");
  auto root = Value::newMap();
  root.asMap()->items["m"] = m;
  root.asMap()->items["i"] = ints;
  for (auto [mk, want] : {std::pair{"missingkey=zero", "[A][][0]"}, std::pair{"missingkey=invalid", "[A][<no value>][<no value>]"}}) {
    Template t("base");
    ASSERT_TRUE(t.option(mk).has_value());
    EXPECT_EQ(run(t, "[{{.m.a}}][{{.m.b}}][{{.i.x}}]", root), want);
  }
  // index returns the typed zero value even though this template sets no missingkey option.
  EXPECT_EQ(run("{{index .m \"zz\"}}|{{index .i \"zz\"}}", root), "|0");
}

// An opaque value with a field, an unexported field, a niladic method, a
// method with a typed argument and one a template cannot call.
class Version : public value::Object {
 public:
  std::string typeName() const override { return "*semver.Version"; }
  std::string defaultText() const override { return "1.2.3"; }
  // nullopt means the object has no such field, which leaves the engine free to report it.
  std::optional<Value> field(std::string_view name) const override {
    if (name == "Major") return Value::int64(1);
    return std::nullopt;
  }
  // Kept apart from field so that the engine can say a name exists but is unexported, instead of
  // calling it unknown.
  bool hasUnexportedField(std::string_view name) const override { return name == "pre"; }
  std::optional<value::Method> method(std::string_view name) const override {
    value::Method m;
    if (name == "Bump") {
      // The declared type makes the engine check count and type before fn runs, so fn can read
      // a[0] directly.
      m.params = {"int"};
      m.fn = [](std::span<const Value> a) -> R {
        if (a[0].asInt() < 0) return plinthor::fail("negative");
        return Value::int64(1 + a[0].asInt());
      };
      return m;
    }
    if (name == "Pair") {
      // Marks a method that exists but returns a number of results a template cannot use. fn stays
      // unset, because the engine must reject the call before invoking it.
      m.unusableResults = 2;
      return m;
    }
    return std::nullopt;
  }
};

TEST(GotmplTemplate, ObjectsExposeFieldsAndMethods) {
  auto root = Value::newMap();
  root.asMap()->items["v"] = Value::object(std::make_shared<Version>());
  root.asMap()->items["f"] = Value::float64(2);
  // Bump returns one more than its argument: 4 gives 5, the piped 5 gives 6, and 0 called through
  // a variable gives 1.
  EXPECT_EQ(run("{{.v}} {{.v.Major}} {{.v.Bump 4}} {{5 | .v.Bump}} {{$v := .v}}{{$v.Bump 0}}", root), "1.2.3 1 5 6 1");
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      // Seen through the map's interface {} element type, as text/template reports it.
      {"{{.v.Minor}}", "at <.v.Minor>: can't evaluate field Minor in type interface {}"},
      {"{{.v.pre}}", "at <.v.pre>: pre is an unexported field of struct type interface {}"},
      {"{{.v.Major 1}}", "at <.v.Major>: Major has arguments but cannot be invoked as function"},
      // Literals convert to the parameter type; other values must have it.
      {"{{.v.Bump \"x\"}}", "at <\"x\">: expected integer; found \"x\""},
      {"{{.v.Bump .f}}", "at <.f>: wrong type for value; expected int; got float64"},
      {"{{.v.Bump}}", "at <.v.Bump>: wrong number of args for Bump: want 1 got 0"},
      {"{{.v.Bump 1 2}}", "at <.v.Bump>: wrong number of args for Bump: want 1 got 2"},
      {"{{.v.Bump -1}}", "at <.v.Bump>: error calling Bump: negative"},
      {"{{.v.Pair}}", "at <.v.Pair>: can't call method/function \"Pair\" with 2 results"},
  };
  // The rows give just the end of each message. The start is checked separately, and the column
  // and template name between the two are not compared.
  for (const auto& c : cases) {
    const std::string got = run(c.text, root);
    EXPECT_TRUE(got.starts_with("ERR: template: base:1:")) << c.text << " -> " << got;
    EXPECT_TRUE(got.ends_with(c.want)) << c.text << " -> " << got;
  }
}

// A function stored in the data runs only through call. Its errors are therefore reported as
// errors from call, and its arguments are numbered from zero: in "call .add 2 .n" the value .n is
// arg 1.
TEST(GotmplTemplate, CallInvokesFunctionValues) {
  auto root = Value::newMap();
  root.asMap()->items["add"] = Value::object(std::make_shared<gotmpl::FuncValue>(
      fn({"int", "int"}, false, [](Args a) -> R { return Value::integer(a[0].asInt() + a[1].asInt()); }),
      "func(int, int) int"));
  // A whole number, yet still a float64, so it is refused where an int is expected. It also serves
  // as the value that is not a function.
  root.asMap()->items["n"] = Value::float64(1);
  EXPECT_EQ(run("{{call .add 2 3}}", root), "5");
  EXPECT_EQ(run("{{call .add 2}}", root),
            "ERR: template: base:1:2: executing \"base\" at <call .add 2>: error calling call: wrong number of args: got 1 want 2");
  EXPECT_EQ(run("{{call .add 2 .n}}", root),
            "ERR: template: base:1:2: executing \"base\" at <call .add 2 .n>: error calling call: arg 1: value has type float64; "
            "should be int");
  // Naming the function without call does not run it; the printer rejects it, using the type text
  // given to FuncValue.
  EXPECT_EQ(run("{{.add}}", root),
            "ERR: template: base:1:2: executing \"base\" at <{{.add}}>: can't print {{.add}} of type func(int, int) int");
  EXPECT_EQ(run("{{call .n}}", root),
            "ERR: template: base:1:2: executing \"base\" at <call .n>: error calling call: non-function of type float64");
}

// The upper index is exclusive, and an index equal to the length is valid: with four elements, 4
// gives an empty list and 5 is out of range. A third index limits capacity only, so 1 2 3 still
// yields the single element 2. Strings accept at most two indexes.
TEST(GotmplBuiltins, SliceFollowsGoSliceExpressions) {
  const Value data = json(R"({"l": [1, 2, 3, 4], "s": "hello"})");
  struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"{{slice .l}}", "[1 2 3 4]"},
      {"{{slice .l 1}}", "[2 3 4]"},
      {"{{slice .l 1 3}}", "[2 3]"},
      {"{{slice .l 1 2 3}}", "[2]"},
      {"{{slice .l 4}}", "[]"},
      {"{{slice .s 1 3}}", "el"},
      {"{{slice .l 3 1}}", "ERR: template: base:1:2: executing \"base\" at <slice .l 3 1>: error calling slice: invalid slice index: 3 > 1"},
      {"{{slice .l 5}}", "ERR: template: base:1:2: executing \"base\" at <slice .l 5>: error calling slice: index out of range: 5"},
      {"{{slice .s 1 2 3}}", "ERR: template: base:1:2: executing \"base\" at <slice .s 1 2 3>: error calling slice: cannot 3-index slice a string"},
      {"{{slice .l 1 2 3 4}}", "ERR: template: base:1:2: executing \"base\" at <slice .l 1 2 3 4>: error calling slice: too many slice indexes: 4"},
      {"{{slice .missing 1}}", "ERR: template: base:1:2: executing \"base\" at <slice .missing 1>: error calling slice: slice of untyped nil"},
      {"{{slice 3 1}}", "ERR: template: base:1:2: executing \"base\" at <slice 3 1>: error calling slice: can't slice item of type int"},
      {"{{slice .l \"1\"}}", "ERR: template: base:1:2: executing \"base\" at <slice .l \"1\">: error calling slice: cannot index slice/array with type string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(run(c.text, data), c.want);
  }
}

TEST(GotmplLimits, DeepInputFailsCleanly) {
  // Balanced parentheses, so depth is the only thing the parser can object to.
  std::string parens = "{{" + std::string(5000, '(') + "1" + std::string(5000, ')') + "}}";
  EXPECT_NE(run(parens).find("exceeded maximum nesting depth"), std::string::npos);
  std::string ifs;
  // The blocks are never closed; the depth error has to come while they are being opened, before
  // the missing ends are noticed.
  for (int i = 0; i < 5000; ++i) ifs += "{{if 1}}";
  EXPECT_NE(run(ifs).find("exceeded maximum nesting depth"), std::string::npos);
  // One tenth of that depth is accepted, so the bound does not reject moderately nested input.
  std::string ok = "{{" + std::string(500, '(') + "1" + std::string(500, ')') + "}}";
  EXPECT_EQ(run(ok), "1");
  // The template calls itself without a stopping condition, so only the depth bound ends it. The
  // column is that of the quoted name inside the define: 14 characters of {{define "r"}}, then 11
  // up to the name.
  EXPECT_EQ(run("{{define \"r\"}}{{template \"r\" .}}{{end}}{{template \"r\"}}"),
            "ERR: template: base:1:25: executing \"r\" at <{{template \"r\" .}}>: exceeded maximum template depth (" +
                std::to_string(gotmpl::kMaxExecDepth) + ")");
  // Template calls multiply the nesting one parse allows; the whole execution is bounded.
  std::string nested = "{{define \"r\"}}";
  // Each pass through "r" opens 900 blocks before calling itself, so three calls already hold 2700
  // open blocks. The limit in the message has to be the one for the whole execution.
  for (int i = 0; i < 900; ++i) nested += "{{if 1}}";
  nested += "{{template \"r\" .}}";
  for (int i = 0; i < 900; ++i) nested += "{{end}}";
  nested += "{{end}}{{template \"r\"}}";
  EXPECT_NE(run(nested).find("exceeded maximum nesting depth (" + std::to_string(gotmpl::kMaxExecNesting) + ")"),
            std::string::npos);
  // Nesting that stays under the bound works.
  EXPECT_EQ(run("{{define \"c\"}}{{if lt (len .) 50}}{{template \"c\" (print . \"x\")}}{{else}}{{len .}}{{end}}{{end}}"
                "{{template \"c\" \"\"}}"),
            "50");
}

// A function may render another template while an execution is deep; the
// inner run must not share the outer one's stack, and renders after deep and
// failed ones work as before.
TEST(GotmplLimits, NestedDeepRendersKeepTheirOwnStacks) {
  // Recurses through n template calls, then outputs leaf.
  auto deep = [](int n, const std::string& leaf) {
    // The length of dot counts the calls. With n = 3 it grows from "" to "xxx", and the call that
    // sees length 3 writes leaf once and stops.
    return "{{define \"c\"}}{{if lt (len .) " + std::to_string(n) + "}}{{template \"c\" (print . \"x\")}}{{else}}" +
           leaf + "{{end}}{{end}}{{template \"c\" \"\"}}";
  };
  Template inner("inner");
  // Parsed once and captured by reference in the function below, so it must outlive every render
  // of outer. Each render then executes it twice.
  ASSERT_TRUE(inner.parse(deep(800, "in")));
  Template outer("base");
  gotmpl::FuncMap m;
  m["inner"] = fn({}, false, [&inner](Args) -> R {
    auto out = inner.execute(Value());
    // Passes a failure of the inner template on, so it would show up in the outer result instead
    // of as missing text.
    if (!out) return plinthor::fail(out.error().message());
    return Value::string(*out);
  });
  // Must precede the first parse, which looks up the name "inner".
  outer.funcs(m);
  // Repeating the sequence on the same outer template checks that a deep success, a failure at the
  // limit and a simple render leave nothing behind that spoils the next round.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(run(outer, deep(800, "{{inner}}-{{inner}}")), "in-in");
    EXPECT_NE(run(outer, deep(5000, "x")).find("exceeded maximum"), std::string::npos);
    EXPECT_EQ(run(outer, "{{print 1 2}}"), "1 2");
  }
}

// Renders keep working in a child forked after the parent rendered (the
// parent's helper threads, if any, do not exist there), and threads that
// render at the same time each get their own stack.
TEST(GotmplLimits, RendersAfterForkAndFromManyThreads) {
  // Rendering before the fork ensures that any state set up by the first render already exists in
  // the parent when it is copied.
  EXPECT_EQ(run("{{print 1}}"), "1");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A failed EXPECT in the child would not reach the parent's test result, so the outcome
    // travels as an exit status. _exit then leaves without running exit handlers or flushing stdio
    // buffers copied from the parent.
    const bool ok = run("{{print 2}}") == "2" && run("{{print 3}}") == "3";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status, so WIFEXITED is tested first to count a crash
  // as a failure.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string deep = "{{define \"c\"}}{{if lt (len .) 600}}{{template \"c\" (print . \"x\")}}"
                           "{{else}}{{len .}}{{end}}{{end}}{{template \"c\" \"\"}}";
  // Sized before any thread starts and never resized, so each thread can write its own element
  // without a lock.
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&got, &deep, i] {
      for (int k = 0; k < 20; ++k) got[i] = run(deep);
    });
  // All threads must finish before their results are read and before got and deep, which they hold
  // by reference, go out of scope.
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, "600");
}

}  // namespace
