// YAML and JSON conversion modes, same arguments and output as the oracle's.

#include "modes.h"
#include "json/json.h"
#include "yaml/yaml.h"

namespace {

// Converts one input file between YAML and JSON and prints the result. The work is layered:
// withInput checks the argument count and reads the file, fromJsonTree adds the decoding into a
// value tree, and each mode supplies a lambda for the conversion itself. A failed conversion
// returns through failWith, whose 1 becomes the mode's status, before anything has gone to
// standard output.
int failWith(const plinthor::Error& e) {
  probe::err(e.message(), "\n");
  return 1;
}

// Runs fn on the one FILE argument; fn prints and returns the status.
template <class Fn>
int withInput(const std::vector<std::string>& args, Fn fn) {
  if (args.size() != 1) {
    probe::err("usage: expects one FILE argument\n");
    return 2;
  }
  std::string text;
  if (!probe::readInput(args[0], text)) return 1;
  return fn(text);
}

// Takes the same text along two routes, straight to JSON and through a value tree that is
// marshalled again, and prints one line for each. Both are printed together, so an error on the
// second route also holds back the first line.
int yaml2json(const std::vector<std::string>& args) {
  return withInput(args, [](const std::string& text) {
    auto json = yaml::yamlToJson(text);
    if (!json) return failWith(json.error());
    auto tree = yaml::yamlToTree(text);
    if (!tree) return failWith(tree.error());
    auto again = json::marshalJson(*tree);
    if (!again) return failWith(again.error());
    probe::out(*json, "\n", *again, "\n");
    return 0;
  });
}

// Hands the text itself to the converter, whereas toyaml decodes it into a value tree first.
int json2yaml(const std::vector<std::string>& args) {
  return withInput(args, [](const std::string& text) {
    auto out = yaml::jsonToYaml(text);
    if (!out) return failWith(out.error());
    probe::out(*out);
    return 0;
  });
}

// Modes that decode JSON into a value tree first.
template <class Fn>
int fromJsonTree(const std::vector<std::string>& args, Fn fn) {
  // Capturing by reference is enough, since withInput calls the lambda before it returns.
  return withInput(args, [&](const std::string& text) {
    auto tree = json::parseJson(text);
    if (!tree) return failWith(tree.error());
    plinthor::Result<std::string> out = fn(*tree);
    if (!out) return failWith(out.error());
    // The text is printed exactly as fn returned it, with no newline added.
    probe::out(*out);
    return 0;
  });
}

int toyaml(const std::vector<std::string>& args) {
  return fromJsonTree(args, [](const value::Value& v) { return yaml::toYaml(v); });
}
int tojson(const std::vector<std::string>& args) {
  return fromJsonTree(args, [](const value::Value& v) { return json::marshalJson(v); });
}
int toprettyjson(const std::vector<std::string>& args) {
  return fromJsonTree(args, [](const value::Value& v) { return json::marshalJsonIndent(v, "", "  "); });
}

probe::ModeRegistrar r1("yaml2json", "FILE", yaml2json);
probe::ModeRegistrar r2("json2yaml", "FILE", json2yaml);
probe::ModeRegistrar r3("toyaml", "FILE", toyaml);
probe::ModeRegistrar r4("tojson", "FILE", tojson);
probe::ModeRegistrar r5("toprettyjson", "FILE", toprettyjson);

}  // namespace
