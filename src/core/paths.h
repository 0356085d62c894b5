// Lexical operations on slash-separated paths with the rules of Go's path
// package (no file system access, no symbolic links).
#pragma once

#include <string>
#include <string_view>

namespace plinthor {

// path.Clean: no doubled slashes, no "." elements, ".." folded into the
// element before it (or dropped at the root); "" becomes ".".
std::string cleanPath(std::string_view p);
// path.Base: the last element, trailing slashes ignored; "." for "", "/" for
// a path of slashes only.
std::string basePath(std::string_view p);

}  // namespace plinthor
