// The composed node graph the YAML reader builds from libyaml's events, and
// the internal failure every reading stage throws: the composer makes the
// nodes, the decoder turns them into values, the public entry points catch
// the failure and hand back its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace yaml::detail {

// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 10000;

struct Node {
  enum Type : std::uint8_t { Scalar, Sequence, Mapping, Alias };
  Type type = Scalar;
  bool plainImplicit = false;
  std::string_view tag;
  std::string_view value;  // scalar text, or the anchor name of an alias
  Node* first = nullptr;   // children in order, linked through next
  Node* last = nullptr;
  Node* next = nullptr;
  Node* target = nullptr;  // alias: the anchored node
  std::size_t size = 0;    // number of children
};

// Internal failure; caught at the public boundary.
struct Failure {
  std::string message;
};

// Throws Failure with Go's "yaml: " prefix.
[[noreturn]] inline void failf(std::string message) { throw Failure{"yaml: " + std::move(message)}; }

// Go's "line N: " before a message about libyaml's line `line` (counted
// from zero): a scanner problem is named from one, a parser problem from
// zero, and one on the first line is named by none.
inline std::string lineOf(std::size_t line, bool scanner) {
  if (line == 0) return "";
  return "line " + std::to_string(scanner ? line + 1 : line) + ": ";
}

}  // namespace yaml::detail
