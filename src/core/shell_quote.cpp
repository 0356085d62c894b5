#include "core/shell_quote.h"

namespace plinthor {

namespace {

void appendQuoted(std::string& out, std::string_view text) {
  out += '\'';
  for (const char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
}

}  // namespace

std::string shellQuote(std::string_view text) {
  std::string out;
  appendQuoted(out, text);
  return out;
}

std::string shellWord(std::string_view text) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ',' || c == '/' || c == ':' || c == '=' || c == '@' || c == '%' || c == '+';
  };
  for (const char c : text) {
    if (!plain(c)) return shellQuote(text);
  }
  return text.empty() ? shellQuote(text) : std::string(text);
}

std::string shellQuoteKeeping(std::string_view text, const std::vector<std::string>& variables) {
  std::string out;
  std::size_t start = 0;  // first byte not yet emitted
  std::size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    if (text[i] == '$') {
      for (const auto& name : variables) {
        const std::string ref = "$" + name;
        if (text.substr(i, ref.size()) != ref) continue;
        // "$DOCK_REGX" is another variable: the name must end here.
        const std::size_t end = i + ref.size();
        if (end < text.size()) {
          const char next = text[end];
          if (next == '_' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
              (next >= '0' && next <= '9')) {
            continue;
          }
        }
        if (i > start) appendQuoted(out, text.substr(start, i - start));
        out += "\"" + ref + "\"";
        i = end;
        start = end;
        matched = true;
        break;
      }
    }
    if (!matched) ++i;
  }
  if (start < text.size() || out.empty()) appendQuoted(out, text.substr(start));
  return out;
}

}  // namespace plinthor
