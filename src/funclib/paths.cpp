// Slash-separated path pieces, with the rules of Go's path package (not the
// host's file paths: no volume names, no symlinks).
#include <vector>

#include "fs/path.h"
#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {


std::string dirPath(std::string_view p) {
  const std::size_t slash = p.rfind('/');
  return fs::Clean(slash == std::string_view::npos ? std::string_view() : p.substr(0, slash + 1));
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
  m["base"] = pathFn(fs::Base);
  m["dir"] = pathFn(dirPath);
  m["clean"] = pathFn(fs::Clean);
  m["ext"] = pathFn(extPath);
  m["isAbs"] = fn({"string"}, [](Args a) -> Result<Value> { return Value::boolean(a[0].asString().starts_with("/")); });
}

}  // namespace funclib
