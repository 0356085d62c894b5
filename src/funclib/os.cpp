// Environment lookups: one variable, or $NAME / ${NAME} references in a text
// expanded the way Go's os.ExpandEnv does (unset names give "").
#include <cstdlib>

#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

std::string getenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

bool specialVar(char c) { return std::string_view("*#$@!?-0123456789").find(c) != std::string_view::npos; }
bool nameChar(char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); }

// The variable name after a '$' and how many bytes it takes; an empty name
// with a width means malformed syntax that is dropped.
std::pair<std::string_view, std::size_t> shellName(std::string_view s) {
  if (s[0] == '{') {
    if (s.size() > 2 && specialVar(s[1]) && s[2] == '}') return {s.substr(1, 1), 3};
    for (std::size_t i = 1; i < s.size(); ++i)
      if (s[i] == '}') return i == 1 ? std::pair{std::string_view(), std::size_t{2}} : std::pair{s.substr(1, i - 1), i + 1};
    return {std::string_view(), 1};
  }
  if (specialVar(s[0])) return {s.substr(0, 1), 1};
  std::size_t i = 0;
  while (i < s.size() && nameChar(s[i])) ++i;
  return {s.substr(0, i), i};
}

std::string expandEnv(std::string_view s) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t j = 0; j < s.size(); ++j) {
    if (s[j] != '$' || j + 1 >= s.size()) continue;
    out.append(s.substr(from, j - from));
    auto [name, width] = shellName(s.substr(j + 1));
    if (!name.empty()) out += getenv(std::string(name));
    else if (width == 0) out += '$';
    j += width;
    from = j + 1;
  }
  out.append(s.substr(std::min(from, s.size())));
  return out;
}

}  // namespace

void addOsFuncs(gotmpl::FuncMap& m) {
  m["env"] = fn({"string"}, [](Args a) -> Result<Value> { return Value::string(getenv(a[0].asString())); });
  m["expandenv"] = fn({"string"}, [](Args a) -> Result<Value> { return Value::string(expandEnv(a[0].asString())); });
}

}  // namespace funclib
