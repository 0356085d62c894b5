// imgref: one image reference, parsed and normalised, as one JSON line.

#include "images/reference.h"
#include "modes.h"
#include "core/json_text.h"

namespace {

// Always exits 0: a parse error is reported in the "error" field. The line is
// encoded as a json.Encoder with SetEscapeHTML(false) writes it.
int imgref(const std::vector<std::string>& args) {
  if (args.size() != 1) return 2;
  const auto ref = images::parseReference(args[0]);
  const images::Reference none;
  const images::Reference& r = ref ? *ref : none;
  const bool good = ref.has_value();
  const std::pair<const char*, std::string> fields[] = {
      {"input", args[0]},
      {"normalized", good ? r.string() : ""},
      {"familiar", good ? r.familiarString() : ""},
      {"name", good ? r.name() : ""},
      {"familiarName", good ? r.familiarName() : ""},
      {"domain", r.domain},
      {"path", r.path},
      {"tag", r.tag},
      {"digest", r.digest},
      {"error", good ? "" : ref.error().message()},
  };
  std::string line = "{";
  for (const auto& [key, text] : fields) {
    if (line.size() > 1) line += ',';
    plinthor::appendJsonString(line, key, plinthor::JsonEscape::NoHtml);
    line += ':';
    plinthor::appendJsonString(line, text, plinthor::JsonEscape::NoHtml);
  }
  line += "}\n";
  probe::out(line);
  return 0;
}

probe::ModeRegistrar regImgref("imgref", "REF", imgref);

}  // namespace
