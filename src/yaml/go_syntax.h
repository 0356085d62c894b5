// Go's %#v form of a decoded value, as Go's YAML library prints it in its
// error messages ("invalid map key: ...", "Unsupported map key ...").
#pragma once

#include <string>

#include "value/value.h"

namespace yaml::detail {

// The Go-syntax text of v: interface {}(nil), quoted strings, 0x... for
// unsigned integers, []interface {}{...} and map[interface {}]interface {}{...}.
std::string goSyntax(const value::Value& v);

}  // namespace yaml::detail
