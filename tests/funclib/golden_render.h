// One golden case (template, optional JSON data) rendered with the engine and
// a function map: its output, or the parse or execution error text.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "gotmpl/template.h"
#include "json/json.h"

namespace funclibtest {

struct Outcome {
  std::string output;
  std::string error;
};

inline Outcome renderCase(const nlohmann::json& c, const gotmpl::FuncMap& funcs) {
  value::Value data = value::Value::nil();
  if (c.contains("data")) {
    auto parsed = ::json::parseJson(c["data"].dump());
    if (!parsed) return {"", "bad data: " + parsed.error().message()};
    data = *parsed;
  }
  gotmpl::Template t("base");
  t.funcs(funcs);
  if (auto st = t.parse(c["template"].get<std::string>()); !st) return {"", st.error().message()};
  auto out = t.execute(data);
  if (!out) return {"", out.error().message()};
  return {*out, ""};
}

}  // namespace funclibtest
