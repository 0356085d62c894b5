/*
 * Gives parse nodes their memory and turns trees back into template text. A NodeArena::Scope sets
 * the arena of the current thread, Node's operator new takes memory from it, and a tag ahead of
 * each node lets operator delete know later where that memory came from. For printing, writeNode()
 * switches on the node type and recurses through the helpers for pipes, branches and names,
 * appending to one string.
 */
#include "gotmpl/node.h"

#include <algorithm>

#include "core/strings.h"
#include "gofmt/quote.h"

namespace gotmpl {

namespace {

// One per thread, so parses on different threads do not draw from each other's arena. Null means
// the heap.
thread_local NodeArena* currentArena = nullptr;

// Every node starts after a header that tells where its memory came from.
constexpr std::size_t kHeader = alignof(std::max_align_t);
// 65536 bytes; a larger request gets a block of its own size.
constexpr std::size_t kBlock = std::size_t{64} << 10;
enum : unsigned char { kFromHeap, kFromArena };

}  // namespace

void* NodeArena::allocate(std::size_t n) {
  constexpr std::size_t align = alignof(std::max_align_t);
  // Rounds up to a multiple of the alignment, which must be a power of two for the mask to work:
  // with 16, a request for 40 takes 48. This keeps used_, and so the next pointer, aligned.
  n = (n + align - 1) & ~(align - 1);
  // What is left of the previous block is given up, as used_ and size_ describe the last one only.
  // Growing blocks_ moves the pointers to the blocks, not the blocks, so nodes keep their
  // addresses.
  if (blocks_.empty() || size_ - used_ < n) {
    size_ = std::max(kBlock, n);
    blocks_.emplace_back(new std::max_align_t[(size_ + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)]);
    used_ = 0;
  }
  void* p = reinterpret_cast<char*>(blocks_.back().get()) + used_;
  used_ += n;
  return p;
}

// Remembers the arena set before, so scopes can nest; they must end in reverse order, on the
// thread that opened them.
NodeArena::Scope::Scope(NodeArena* arena) : saved_(currentArena) { currentArena = arena; }

NodeArena::Scope::~Scope() { currentArena = saved_; }

void* Node::operator new(std::size_t n) {
  auto* p = static_cast<unsigned char*>(currentArena ? currentArena->allocate(kHeader + n) : ::operator new(kHeader + n));
  // Only one byte of the header is used; its full size keeps the node behind it aligned.
  p[0] = currentArena ? kFromArena : kFromHeap;
  return p + kHeader;
}

// Goes by the tag and not by currentArena, because a node may be deleted after its scope has
// ended. The tag of an arena node lies in the arena, so the arena must outlive its nodes.
void Node::operator delete(void* p) {
  if (p == nullptr) return;
  auto* start = static_cast<unsigned char*>(p) - kHeader;
  if (start[0] == kFromHeap) ::operator delete(start);
}

namespace {

// Writes no braces or parentheses; callers add those that their context needs. Two declarations
// and two commands give "$i, $x := .a | f".
void writePipe(std::string& out, const PipeNode* p) {
  for (std::size_t i = 0; i < p->decl.size(); ++i) {
    if (i > 0) out += ", ";
    writeNode(out, p->decl[i].get());
  }
  if (!p->decl.empty()) out += " := ";
  for (std::size_t i = 0; i < p->cmds.size(); ++i) {
    if (i > 0) out += " | ";
    writeNode(out, p->cmds[i].get());
  }
}

// Only the else list may be null; the pipe and the main list must be set.
void writeBranch(std::string& out, const char* word, const BranchNode* b) {
  out += "{{";
  out += word;
  out += ' ';
  writePipe(out, b->pipe.get());
  out += "}}";
  writeNode(out, b->list.get());
  if (b->elseList) {
    out += "{{else}}";
    writeNode(out, b->elseList.get());
  }
  out += "{{end}}";
}

// With leadingDot, {"a", "b"} gives ".a.b"; without it, {"$x", "a"} gives "$x.a", as a variable's
// first name carries its own sign.
void writeIdents(std::string& out, const std::vector<std::string>& ids, bool leadingDot) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (leadingDot || i > 0) out += '.';
    out += ids[i];
  }
}

}  // namespace

// The casts are unchecked, so a node's type must match its class, and n must not be null.
void writeNode(std::string& out, const Node* n) {
  switch (n->type) {
    case NodeType::Text: out += static_cast<const TextNode*>(n)->text; break;
    case NodeType::Action:
      out += "{{";
      writePipe(out, static_cast<const ActionNode*>(n)->pipe.get());
      out += "}}";
      break;
    case NodeType::Bool: out += static_cast<const BoolNode*>(n)->value ? "true" : "false"; break;
    case NodeType::Chain: {
      auto c = static_cast<const ChainNode*>(n);
      // A pipe needs parentheses here, or the field would seem to belong to its last command: "(.a
      // | f).b" against ".a | f.b".
      if (c->node->type == NodeType::Pipe) {
        out += '(';
        writeNode(out, c->node.get());
        out += ')';
      } else {
        writeNode(out, c->node.get());
      }
      writeIdents(out, c->field, true);
      break;
    }
    case NodeType::Command: {
      auto c = static_cast<const CommandNode*>(n);
      for (std::size_t i = 0; i < c->args.size(); ++i) {
        if (i > 0) out += ' ';
        // Likewise, a nested pipe used as an argument would otherwise run into the outer one: "f
        // (.x | g)".
        if (c->args[i]->type == NodeType::Pipe) {
          out += '(';
          writeNode(out, c->args[i].get());
          out += ')';
        } else {
          writeNode(out, c->args[i].get());
        }
      }
      break;
    }
    case NodeType::Dot: out += '.'; break;
    case NodeType::Field: writeIdents(out, static_cast<const FieldNode*>(n)->ident, true); break;
    case NodeType::Identifier: out += static_cast<const IdentifierNode*>(n)->ident; break;
    case NodeType::If: writeBranch(out, "if", static_cast<const BranchNode*>(n)); break;
    case NodeType::Range: writeBranch(out, "range", static_cast<const BranchNode*>(n)); break;
    case NodeType::With: writeBranch(out, "with", static_cast<const BranchNode*>(n)); break;
    case NodeType::List:
      for (const auto& c : static_cast<const ListNode*>(n)->nodes) writeNode(out, c.get());
      break;
    case NodeType::Nil: out += "nil"; break;
    case NodeType::Number: out += static_cast<const NumberNode*>(n)->text; break;
    case NodeType::Pipe: writePipe(out, static_cast<const PipeNode*>(n)); break;
    case NodeType::String: out += static_cast<const StringNode*>(n)->quoted; break;
    case NodeType::Template: {
      auto t = static_cast<const TemplateNode*>(n);
      // The node keeps the bare name, so the quotes are made anew, unlike a string node, which
      // prints its text as written.
      out += "{{template " + gofmt::quote(t->name);
      if (t->pipe) {
        out += ' ';
        writePipe(out, t->pipe.get());
      }
      out += "}}";
      break;
    }
    case NodeType::Variable: writeIdents(out, static_cast<const VariableNode*>(n)->ident, false); break;
    case NodeType::Comment: break;
    case NodeType::Break: out += "{{break}}"; break;
    case NodeType::Continue: out += "{{continue}}"; break;
    case NodeType::End: out += "{{end}}"; break;
    case NodeType::Else: out += "{{else}}"; break;
  }
}

std::string nodeString(const Node* n) {
  std::string out;
  writeNode(out, n);
  return out;
}

// A null tree counts as empty, and a list is empty when all its children are. Any action makes the
// tree non-empty, even one that would output nothing, since nothing is evaluated here.
bool isEmptyTree(const Node* n) {
  if (n == nullptr) return true;
  switch (n->type) {
    case NodeType::Comment: return true;
    case NodeType::List:
      for (const auto& c : static_cast<const ListNode*>(n)->nodes)
        if (!isEmptyTree(c.get())) return false;
      return true;
    case NodeType::Text: return plinthor::trimSpace(static_cast<const TextNode*>(n)->text).empty();
    default: return false;
  }
}

}  // namespace gotmpl
