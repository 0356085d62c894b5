// JSON string literals. One encoder serves the value encoder (Go's
// encoding/json output) and the start-up log line (a log encoder's output).
#pragma once

#include <string>
#include <string_view>

namespace plinthor {

// Appends s as a quoted JSON string. Quote, backslash and control characters
// are escaped (\n, \r, \t, else \u00XX) and an invalid UTF-8 byte becomes
// \ufffd. With escapeHtml, as Go's encoding/json writes by default, '<', '>'
// and '&' become \u003c, \u003e, \u0026 and U+2028/U+2029 are escaped too.
void appendJsonString(std::string& out, std::string_view s, bool escapeHtml = true);

}  // namespace plinthor
