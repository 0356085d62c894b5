// JSON string literals. One encoder serves the value encoder (Go's
// encoding/json output) and the start-up log line (a log encoder's output).
#pragma once

#include <string>
#include <string_view>

namespace plinthor {

// Which characters besides quote, backslash and controls are escaped.
enum class JsonEscape {
  Html,    // Go's encoding/json default: also '<', '>', '&', U+2028, U+2029
  NoHtml,  // encoding/json with HTML escaping off: also U+2028, U+2029
  Log,     // a structured log line: nothing more
};

// Appends s as a quoted JSON string. Quote, backslash and control characters
// are escaped (\n, \r, \t, else \u00XX) and an invalid UTF-8 byte becomes
// \ufffd; the style adds the escapes listed above ('<' as \u003c, ...).
void appendJsonString(std::string& out, std::string_view s, JsonEscape style = JsonEscape::Html);

}  // namespace plinthor
