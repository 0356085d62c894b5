// Parses and executes arbitrary template text: no input may crash, hang or
// exhaust the stack. The first byte picks the missing-key option; the data is
// a small fixed document with maps, lists, nulls and numbers, and one
// installed function that fails, so error paths run too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "gotmpl/template.h"
#include "json/json.h"

namespace {

const value::Value& data() {
  static const value::Value d = *json::parseJson(
      R"({"s":"hello","n":3,"f":2.5,"z":0,"t":true,"nul":null,"l":[1,"two",null,{"k":"v"}],)"
      R"("m":{"a":1,"b":{"c":"deep"},"n":null},"e":"","el":[],"em":{}})");
  return d;
}

const gotmpl::FuncMap& funcs() {
  static const gotmpl::FuncMap m = [] {
    gotmpl::FuncMap f;
    gotmpl::Function boom;
    boom.params = {"string"};
    boom.fn = [](std::span<const value::Value> a) -> plinthor::Result<value::Value> {
      if (a[0].asString().empty()) return plinthor::fail("boom");
      return a[0];
    };
    f["boom"] = boom;
    gotmpl::Function num;
    num.params = {"int", "float64"};
    num.variadic = true;
    num.fn = [](std::span<const value::Value> a) -> plinthor::Result<value::Value> {
      return value::Value::integer(static_cast<std::int64_t>(a.size()));
    };
    f["num"] = num;
    return f;
  }();
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0 || size > 20000) return 0;
  static const char* const options[] = {"missingkey=default", "missingkey=zero", "missingkey=error",
                                        "missingkey=invalid"};
  gotmpl::Template t("base");
  t.funcs(funcs());
  (void)t.option(options[bytes[0] % 4]);
  std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  // A second body parsed into the same object exercises replacement.
  const auto split = text.find('\x01');
  if (split != std::string::npos) {
    (void)t.parse(text.substr(split + 1));
    text.resize(split);
  }
  if (!t.parse(text)) return 0;
  std::string out;
  (void)t.execute(out, data());
  return 0;
}
