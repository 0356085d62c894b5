// Parse trees of the template language. Node kinds, positions and printed
// forms follow Go's text/template closely, because its error messages quote
// a node's text ("at <.x.y>") and its line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <complex>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gotmpl {

// Memory the nodes of one parse are carved from: a parse makes tens of
// thousands of small nodes, which cost far more one malloc at a time. Freed
// as a whole when the arena goes; a node deleted before then keeps its bytes.
class NodeArena {
 public:
  NodeArena() = default;
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;
  void* allocate(std::size_t n);  // aligned for any node

  // Node allocations on this thread come from arena while the scope lives
  // (a null arena: from the heap).
  class Scope {
   public:
    explicit Scope(NodeArena* arena);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    NodeArena* saved_;
  };

 private:
  std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
  std::size_t used_ = 0, size_ = 0;  // of the last block, in bytes
};

// The text a tree was parsed from, shared by every tree of one parse so an
// error can turn a byte offset into "name:line:col"; it also holds the
// memory of those trees' nodes.
struct Source {
  std::string name;  // the parse name ("base")
  std::string text;
  mutable NodeArena arena;
};

enum class NodeType : std::uint8_t {
  Text,
  Action,
  Bool,
  Chain,
  Command,
  Dot,
  Field,
  Identifier,
  If,
  List,
  Nil,
  Number,
  Pipe,
  Range,
  String,
  Template,
  Variable,
  With,
  Comment,
  Break,
  Continue,
  End,   // only while parsing
  Else,  // only while parsing
};

struct Node {
  Node(NodeType t, int p, const Source* s) : type(t), pos(p), src(s) {}
  virtual ~Node() = default;
  // From the current NodeArena::Scope's arena, else from the heap.
  static void* operator new(std::size_t n);
  static void operator delete(void* p);
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  NodeType type;
  int pos;            // byte offset in src->text
  const Source* src;  // kept alive by the owning tree
};
using NodePtr = std::unique_ptr<Node>;

struct ListNode : Node {
  ListNode(int p, const Source* s) : Node(NodeType::List, p, s) {}
  std::vector<NodePtr> nodes;
};

struct TextNode : Node {
  TextNode(int p, const Source* s, std::string_view t) : Node(NodeType::Text, p, s), text(t) {}
  std::string_view text;  // into src->text
};

struct VariableNode : Node {
  VariableNode(int p, const Source* s) : Node(NodeType::Variable, p, s) {}
  std::vector<std::string> ident;  // "$x", then field names
};

struct CommandNode : Node {
  CommandNode(int p, const Source* s) : Node(NodeType::Command, p, s) {}
  std::vector<NodePtr> args;
};

struct PipeNode : Node {
  PipeNode(int p, const Source* s, int l) : Node(NodeType::Pipe, p, s), line(l) {}
  int line;
  bool isAssign = false;
  std::vector<std::unique_ptr<VariableNode>> decl;
  std::vector<std::unique_ptr<CommandNode>> cmds;
};

struct ActionNode : Node {
  ActionNode(int p, const Source* s, int l, std::unique_ptr<PipeNode> pp)
      : Node(NodeType::Action, p, s), line(l), pipe(std::move(pp)) {}
  int line;
  std::unique_ptr<PipeNode> pipe;
};

struct BoolNode : Node {
  BoolNode(int p, const Source* s, bool v) : Node(NodeType::Bool, p, s), value(v) {}
  bool value;
};

struct ChainNode : Node {
  ChainNode(int p, const Source* s, NodePtr n) : Node(NodeType::Chain, p, s), node(std::move(n)) {}
  NodePtr node;
  std::vector<std::string> field;  // without the dots
};

struct FieldNode : Node {
  FieldNode(int p, const Source* s) : Node(NodeType::Field, p, s) {}
  std::vector<std::string> ident;  // without the dots
};

struct IdentifierNode : Node {
  IdentifierNode(int p, const Source* s, std::string id)
      : Node(NodeType::Identifier, p, s), ident(std::move(id)) {}
  std::string ident;
};

struct NumberNode : Node {
  NumberNode(int p, const Source* s, std::string t) : Node(NodeType::Number, p, s), text(std::move(t)) {}
  bool isInt = false, isUint = false, isFloat = false, isComplex = false;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  double f64 = 0;
  std::complex<double> c128;
  std::string text;  // as written
};

struct StringNode : Node {
  StringNode(int p, const Source* s, std::string q, std::string t)
      : Node(NodeType::String, p, s), quoted(std::move(q)), text(std::move(t)) {}
  std::string quoted;  // as written, quotes included
  std::string text;    // the unquoted value
};

// if, range and with share one shape.
struct BranchNode : Node {
  BranchNode(NodeType t, int p, const Source* s, int l) : Node(t, p, s), line(l) {}
  int line;
  std::unique_ptr<PipeNode> pipe;
  std::unique_ptr<ListNode> list;
  std::unique_ptr<ListNode> elseList;  // may be null
};

struct TemplateNode : Node {
  TemplateNode(int p, const Source* s, int l, std::string n, std::unique_ptr<PipeNode> pp)
      : Node(NodeType::Template, p, s), line(l), name(std::move(n)), pipe(std::move(pp)) {}
  int line;
  std::string name;
  std::unique_ptr<PipeNode> pipe;  // may be null
};

// The text form of a node as error messages quote it.
void writeNode(std::string& out, const Node* n);
std::string nodeString(const Node* n);

// True when the tree holds nothing but blank text and comments: such a body
// does not replace an existing definition of the same name.
bool isEmptyTree(const Node* n);

}  // namespace gotmpl
