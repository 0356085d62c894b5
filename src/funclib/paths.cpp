// Slash-separated path pieces, with the rules of Go's path package (not the
// host's file paths: no volume names, no symlinks).
#include <vector>

#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

// Lexical clean-up: no doubled slashes, no "." elements, ".." folded into
// the element before it (or dropped at the root); "" becomes ".".
std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const bool rooted = p[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    const std::string_view e = p.substr(i, j - i);
    i = j + 1;
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(e);
      continue;
    }
    parts.push_back(e);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string basePath(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  const std::size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string dirPath(std::string_view p) {
  const std::size_t slash = p.rfind('/');
  return cleanPath(slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1));
}

std::string extPath(std::string_view p) {
  for (std::size_t i = p.size(); i > 0 && p[i - 1] != '/'; --i)
    if (p[i - 1] == '.') return std::string(p.substr(i - 1));
  return "";
}

gotmpl::Function pathFn(std::string (*f)(std::string_view)) {
  return fn({"string"}, [f](Args a) -> Result<Value> { return Value::string(f(a[0].asString())); });
}

}  // namespace

void addPathFuncs(gotmpl::FuncMap& m) {
  m["base"] = pathFn(basePath);
  m["dir"] = pathFn(dirPath);
  m["clean"] = pathFn(cleanPath);
  m["ext"] = pathFn(extPath);
  m["isAbs"] = fn({"string"}, [](Args a) -> Result<Value> { return Value::boolean(a[0].asString().starts_with("/")); });
}

}  // namespace funclib
