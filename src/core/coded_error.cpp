/*
 * Serialises coded errors by joining JSON pieces in a fixed key order.
 */
#include "core/coded_error.h"

#include "core/json_text.h"

namespace plinthor {

namespace {
std::string jsonString(const std::string& s) {
  std::string out;
  appendJsonString(out, s);
  return out;
}
}  // namespace

std::string Printable::MarshalJSON() const { return jsonString(Print()); }

std::string Wrapper::MarshalJSON() const {
  std::string out = "{";
  const std::string text = err_.message();
  // The comma belongs to this member, so an empty text leaves "code" first and the object well
  // formed.
  if (!text.empty()) out += "\"error\":" + jsonString(text) + ",";
  out += "\"code\":" + std::to_string(code_);
  out += ",\"data\":{\"type\":" + jsonString(data_.Type) + ",\"data\":";
  // Inserted without quoting, so an override of MarshalJSON must return complete JSON.
  out += data_.Data ? data_.Data->MarshalJSON() : "null";
  out += "}}";
  return out;
}

Wrapper Msgf(int code, std::string message) { return Wrapper(plinthor::Error(std::move(message)), code); }

}  // namespace plinthor
