// Slash-separated paths with Go's path package rules, which differ from
// std::filesystem's lexical normal form: ".." at the root stays at the root,
// and a trailing slash is dropped.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace fs {

// path.Clean: one slash between elements, no "." elements, each ".." removes
// the element before it (at the root it is dropped), no trailing slash except
// for "/" itself; the empty path and a path that cleans to nothing give ".".
std::string Clean(std::string_view path);

// path.Base: the last element, trailing slashes ignored; "." for the empty
// path, "/" for a path of slashes only.
std::string Base(std::string_view path);

// path.Dir: everything before the last slash, cleaned; "." when there is
// no slash, "/" for a path directly under the root.
std::string Dir(std::string_view path);

// path.Join: the non-empty elements joined with "/" and then cleaned; all
// elements empty gives the empty text.
std::string Join(std::initializer_list<std::string_view> elems);

}  // namespace fs
