// Parsing template text into named trees ("{{define}}" and "{{block}}" make
// more than one). Error texts match Go's text/template, e.g.
// `template: base:3: function "x" not defined`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "gotmpl/node.h"

namespace gotmpl {

struct Tree {
  std::string name;
  std::shared_ptr<const Source> src;
  std::unique_ptr<ListNode> root;
};
using TreePtr = std::shared_ptr<const Tree>;
using TreeSet = std::map<std::string, TreePtr>;

// Whether a function name may be called (installed or builtin); asked while
// parsing, so an unknown name is a parse error.
using FuncCheck = std::function<bool(std::string_view)>;

// Nesting of parentheses, control blocks and definitions a parse accepts;
// deeper input is an error rather than a risk to the stack.
inline constexpr int kMaxParseDepth = 1000;

plinthor::Result<TreeSet> parse(const std::string& name, std::string text, const FuncCheck& hasFunc);

// Go's strconv.Unquote for "..." and `...` literals; nullopt when malformed.
std::optional<std::string> unquote(std::string_view quoted);

}  // namespace gotmpl
