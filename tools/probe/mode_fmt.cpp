// fmtv and printf: Go's fmt over decoded JSON, as the reference prints it.
#include <nlohmann/json.hpp>

#include "gofmt/errors.h"
#include "gofmt/fmt.h"
#include "modes.h"
#include "json/json.h"

namespace {

using value::Value;

// Prints Go-formatted text from JSON input: one mode decodes a whole file into a single value for
// sprint, the other decodes a list operand by operand and hands it with a format string to
// sprintf. Both return 2 for a wrong argument count and 1 when reading or decoding fails.
// Formatted text is written only after the whole input has decoded, so a failure leaves standard
// output empty.
int fmtv(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  std::string text;
  if (!probe::readInput(args[0], text)) return 1;
  auto v = json::parseJson(text);
  if (!v) {
    probe::err(v.error().message(), "\n");
    return 1;
  }
  probe::out(gofmt::sprint(*v));
  return 0;
}

// One operand: {"int": N}, {"int64": N}, {"uint64": N}, {"nil": true} and
// {"error": "text"} pick a Go type; anything else decodes as JSON does.
plinthor::Result<Value> operand(const nlohmann::json& j) {
  if (j.is_object() && j.size() == 1) {
    const auto& [key, x] = *j.items().begin();
    if (key == "int" || key == "int64") {
      // A number written as 2.0 is stored as a float by the parser and refused here, although its
      // value is whole.
      if (!x.is_number_integer()) return plinthor::fail(key + " needs an integer");
      const auto n = x.get<std::int64_t>();
      return key == "int" ? Value::integer(n) : Value::int64(n);
    }
    if (key == "uint64") {
      // The parser stores -1 as signed and 7 as unsigned, so the storage type alone rejects
      // negatives.
      if (!x.is_number_unsigned()) return plinthor::fail("uint64 needs a non-negative integer");
      return Value::unsignedOf(value::Kind::Uint64, x.get<std::uint64_t>());
    }
    if (key == "nil") return Value::nil();
    if (key == "error") {
      if (!x.is_string()) return plinthor::fail(R"({"error": ...} needs a string)");
      return gofmt::newError(x.get<std::string>());
    }
  }
  // Back to text, so that plain operands go through the same decoder as fmtv's input. A one-member
  // object with another key, such as {"a": 1}, also lands here.
  return json::parseJson(j.dump());
}

int printf(const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  std::string text;
  if (!probe::readInput(args[1], text)) return 1;
  nlohmann::json list;
  try {
    list = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    probe::err("probe: ARGS_JSON_FILE must hold a JSON list: ", e.what(), "\n");
    return 1;
  }
  if (!list.is_array()) {
    probe::err("probe: ARGS_JSON_FILE must hold a JSON list\n");
    return 1;
  }
  std::vector<Value> vals;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The first bad operand ends the run; its index in the message counts from 0.
    auto v = operand(list[i]);
    if (!v) {
      probe::err("probe: argument ", std::to_string(i), ": ", v.error().message(), "\n");
      return 1;
    }
    vals.push_back(std::move(*v));
  }
  probe::out(gofmt::sprintf(args[0], vals));
  return 0;
}

probe::ModeRegistrar regFmtv("fmtv", "FILE", fmtv);
probe::ModeRegistrar regPrintf("printf", "FORMAT ARGS_JSON_FILE", printf);

}  // namespace
