// Recursive-descent parser over the lexer's items. The structure (three
// tokens of look-back) follows Go's text/template so that error messages
// name the same token on the same line.
#include "gotmpl/parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/utf8.h"
#include "gofmt/quote.h"
#include "gotmpl/lex.h"
#include "gotmpl/numbers.h"

namespace gotmpl {

namespace {

// Thrown inside the parser, caught at its boundary.
struct ParseFailure {
  std::string message;
};

// One Parser builds one named tree. A {{define}} or {{block}} body gets its own Parser, which
// shares the lexer, Source and TreeSet but starts with fresh variables and a range depth of zero.
// Because the lexer is shared, lookahead must be handed over when a nested parser starts and
// handed back when it finishes, or input would be lost or read twice.
class Parser {
 public:
  Parser(std::string name, std::shared_ptr<const Source> src, Lexer* lex, TreeSet* set, const FuncCheck* funcs,
         int depth)
      : name_(std::move(name)), src_(std::move(src)), lex_(lex), set_(set), funcs_(funcs), depth_(depth) {
    // "$" is defined from the start, so term() accepts it without a declaration.
    vars_.push_back("$");
  }

  void parseTop() {
    root_ = newList(peek().pos);
    while (peek().type != It::Eof) {
      if (peek().type == It::LeftDelim) {
        // Copied, not referenced: the next read overwrites the buffer slot, and backup2() needs
        // the delimiter if this is no definition.
        Item delim = next();
        if (nextNonSpace().type == It::Define) {
          // {{define}} is recognized only at this level. Inside another body the keyword reaches
          // pipeline() through action() and is rejected there.
          Parser sub("definition", src_, lex_, set_, funcs_, depth_ + 1);
          sub.token_ = token_;
          sub.peekCount_ = 0;
          sub.parseDefinition();
          // The nested parser stops right after the closing delimiter of {{end}} with nothing
          // pending, so the last token is all that has to come back; errorf() takes its line
          // number from it.
          token_[0] = sub.token_[0];
          continue;
        }
        backup2(delim);
      }
      NodePtr n = textOrAction();
      if (n->type == NodeType::End || n->type == NodeType::Else) errorf("unexpected " + nodeString(n.get()));
      root_->nodes.push_back(std::move(n));
    }
    add();
  }

 private:
  // The line is that of the token most recently stored in token_[0], normally the last one lexed.
  // An extra peek before a failure can therefore change the reported line.
  [[noreturn]] void errorf(const std::string& msg) {
    throw ParseFailure{"template: " + src_->name + ":" + std::to_string(token_[0].line) + ": " + msg};
  }
  [[noreturn]] void unexpected(const Item& tok, const std::string& context) {
    if (tok.type == It::Error) {
      std::string extra;
      // Lexer errors may surface lines after the action opened, so the opening line is added when
      // it differs. If the message already ends in " action", the leading " in action" is cut,
      // giving for example "... action started at base:3".
      if (actionLine_ != 0 && actionLine_ != tok.line) {
        extra = " in action started at " + src_->name + ":" + std::to_string(actionLine_);
        if (tok.val.ends_with(" action")) extra = extra.substr(std::string_view(" in action").size());
      }
      errorf(itemString(tok) + extra);
    }
    errorf("unexpected " + itemString(tok) + " in " + context);
  }
  // Counts first and compares after, so level 1000 is accepted and 1001 fails. Callers lower
  // depth_ themselves on success; on failure the exception abandons the whole parse, so no
  // unwinding of the counter is needed.
  void enter() {
    if (++depth_ > kMaxParseDepth) errorf("exceeded maximum nesting depth (" + std::to_string(kMaxParseDepth) + ")");
  }

  // token_ is a small stack: peekCount_ tokens are pending, the next one sits at token_[peekCount_
  // - 1], and fresh input enters at index 0. The returned reference points into that stack, so
  // copy the item before reading further.
  Item& next() {
    if (peekCount_ > 0) {
      --peekCount_;
    } else {
      token_[0] = lex_->nextItem();
    }
    return token_[peekCount_];
  }
  // Makes the token that next() just returned pending again. It relies on the slot not having been
  // overwritten since.
  void backup() { ++peekCount_; }
  // Queues t1 ahead of the token still held in token_[0], which must be the one that followed it.
  void backup2(Item t1) {
    token_[1] = std::move(t1);
    peekCount_ = 2;
  }
  // The arguments are in reading order: t2 comes out first, then t1, then whatever token_[0]
  // already holds.
  void backup3(Item t2, Item t1) {
    token_[1] = std::move(t1);
    token_[2] = std::move(t2);
    peekCount_ = 3;
  }
  const Item& peek() {
    if (peekCount_ > 0) return token_[peekCount_ - 1];
    peekCount_ = 1;
    token_[0] = lex_->nextItem();
    return token_[0];
  }
  Item nextNonSpace() {
    for (;;) {
      Item& t = next();
      if (t.type != It::Space) return t;
    }
  }
  // Spaces skipped here are gone for good; only the token after them is put back. Code that cares
  // whether a space was present must call peek() first.
  Item peekNonSpace() {
    Item t = nextNonSpace();
    backup();
    return t;
  }
  Item expect(It expected, const std::string& context) {
    Item t = nextNonSpace();
    if (t.type != expected) unexpected(t, context);
    return t;
  }

  std::unique_ptr<ListNode> newList(int pos) { return std::make_unique<ListNode>(pos, src_.get()); }

  // An empty tree never displaces a filled one, and a filled one may replace an empty one. Two
  // filled trees of the same name are an error, whichever of {{define}}, {{block}} or the top
  // level made them.
  void add() {
    auto it = set_->find(name_);
    if (it == set_->end() || isEmptyTree(it->second->root.get())) {
      auto tree = std::make_shared<Tree>();
      tree->name = name_;
      // Nodes are built with a raw pointer to the Source, so each tree shares ownership of it to
      // keep that pointer valid after the parser is gone.
      tree->src = src_;
      tree->root = std::move(root_);
      (*set_)[name_] = std::move(tree);
      return;
    }
    if (!isEmptyTree(root_.get())) errorf("template: multiple definition of template " + gofmt::quote(name_));
  }

  std::string unquoteOrFail(const Item& tok) {
    auto s = unquote(tok.val);
    if (!s) errorf("invalid syntax");
    return *s;
  }

  // Entered with the define keyword already consumed. The literal that follows replaces the
  // placeholder name given to the constructor, and add() files the body under it.
  void parseDefinition() {
    const std::string context = "define clause";
    Item nameTok = nextNonSpace();
    if (nameTok.type != It::String && nameTok.type != It::RawString) unexpected(nameTok, context);
    name_ = unquoteOrFail(nameTok);
    expect(It::RightDelim, context);
    auto [list, end] = itemList();
    root_ = std::move(list);
    if (end->type != NodeType::End) errorf("unexpected " + nodeString(end.get()) + " in " + context);
    add();
  }

  // Collects nodes up to an {{end}} or {{else}}, which is returned separately instead of being
  // stored, so the caller decides whether that terminator is legal. End of input is an error,
  // because a body must be closed.
  std::pair<std::unique_ptr<ListNode>, NodePtr> itemList() {
    auto list = newList(peekNonSpace().pos);
    while (peekNonSpace().type != It::Eof) {
      NodePtr n = textOrAction();
      if (n->type == NodeType::End || n->type == NodeType::Else) return {std::move(list), std::move(n)};
      list->nodes.push_back(std::move(n));
    }
    errorf("unexpected EOF");
  }

  NodePtr textOrAction() {
    Item tok = nextNonSpace();
    switch (tok.type) {
      case It::Text: return std::make_unique<TextNode>(tok.pos, src_.get(), tok.val);
      case It::LeftDelim: {
        // Remembered for unexpected(), which names the line where an unfinished action began. An
        // action nested in a body overwrites it and leaves zero behind.
        actionLine_ = tok.line;
        NodePtr n = action();
        actionLine_ = 0;
        return n;
      }
      default: unexpected(tok, "input");
    }
  }

  NodePtr action() {
    Item tok = nextNonSpace();
    switch (tok.type) {
      case It::Block: return blockControl();
      case It::Break: return loopControl(tok, NodeType::Break, "{{break}}");
      case It::Continue: return loopControl(tok, NodeType::Continue, "{{continue}}");
      case It::Else: return elseControl();
      case It::End: return std::make_unique<Node>(NodeType::End, expect(It::RightDelim, "end").pos, src_.get());
      case It::If: return branch(NodeType::If, true, "if");
      case It::Range: return branch(NodeType::Range, false, "range");
      case It::Template: return templateControl();
      case It::With: return branch(NodeType::With, false, "with");
      default: break;
    }
    // No keyword, so the token belongs to a pipeline and is put back. Its position and line are
    // copied out before pipeline() refills the buffer that t refers to.
    backup();
    const Item& t = peek();
    int pos = t.pos, line = t.line;
    return std::make_unique<ActionNode>(pos, src_.get(), line, pipeline("command", It::RightDelim));
  }

  NodePtr loopControl(const Item& tok, NodeType type, const std::string& what) {
    Item t = nextNonSpace();
    if (t.type != It::RightDelim) unexpected(t, what);
    // A {{block}} body is parsed by its own Parser with a zero count, so a {{break}} there is
    // refused even when the block stands inside a {{range}}.
    if (rangeDepth_ == 0) errorf(what + " outside {{range}}");
    return std::make_unique<Node>(type, tok.pos, src_.get());
  }

  NodePtr elseControl() {
    Item p = peekNonSpace();
    // The if token stays pending for branch() to find. Where else-if is not allowed, as in
    // {{range}} and {{with}}, it is then met at the start of the else body and reported as
    // unexpected input.
    if (p.type == It::If) return std::make_unique<Node>(NodeType::Else, p.pos, src_.get());
    Item t = expect(It::RightDelim, "else");
    return std::make_unique<Node>(NodeType::Else, t.pos, src_.get());
  }

  NodePtr branch(NodeType type, bool allowElseIf, const std::string& context) {
    enter();
    std::size_t varMark = vars_.size();
    auto pipe = pipeline(context, It::RightDelim);
    // Raised only around the main body. The else body of a {{range}} is not part of the loop, so
    // {{break}} there needs an outer {{range}}.
    if (type == NodeType::Range) ++rangeDepth_;
    auto [list, next] = itemList();
    if (type == NodeType::Range) --rangeDepth_;
    std::unique_ptr<ListNode> elseList;
    if (next->type == NodeType::Else) {
      if (allowElseIf && peek().type == It::If) {
        // "{{else if x}}" reads as "{{else}}{{if x}}...{{end}}" sharing one {{end}}.
        this->next();
        // The recursive call consumes the shared {{end}}, so none is read for this level. Each
        // link of an else-if chain therefore also counts as one nesting level.
        elseList = newList(next->pos);
        elseList->nodes.push_back(branch(NodeType::If, true, "if"));
      } else {
        auto [el, end] = itemList();
        // Catches a second {{else}} in the same construct.
        if (end->type != NodeType::End) errorf("expected end; found " + nodeString(end.get()));
        elseList = std::move(el);
      }
    }
    // Variables from the pipeline stay visible in both bodies and go out of scope here, together
    // with those the bodies declared.
    vars_.resize(varMark);
    --depth_;
    auto n = std::make_unique<BranchNode>(type, pipe->pos, src_.get(), pipe->line);
    n->pipe = std::move(pipe);
    n->list = std::move(list);
    n->elseList = std::move(elseList);
    return n;
  }

  std::string templateName(const Item& tok, const std::string& context) {
    if (tok.type != It::String && tok.type != It::RawString) unexpected(tok, context);
    return unquoteOrFail(tok);
  }

  // A block is a definition and a call in one: the body is registered as a tree under its name,
  // and the returned node invokes that name with the pipeline's value. Unlike {{template}}, the
  // pipeline is required here.
  NodePtr blockControl() {
    const std::string context = "block clause";
    enter();
    Item tok = nextNonSpace();
    std::string name = templateName(tok, context);
    auto pipe = pipeline(context, It::RightDelim);
    Parser block(name, src_, lex_, set_, funcs_, depth_);
    // The pending count travels with the tokens in both directions, since the body parser may
    // start or stop with lookahead in the buffer.
    block.token_ = token_;
    block.peekCount_ = peekCount_;
    auto [list, end] = block.itemList();
    if (end->type != NodeType::End) errorf("unexpected " + nodeString(end.get()) + " in " + context);
    block.root_ = std::move(list);
    block.add();
    token_ = block.token_;
    peekCount_ = block.peekCount_;
    --depth_;
    return std::make_unique<TemplateNode>(tok.pos, src_.get(), tok.line, name, std::move(pipe));
  }

  NodePtr templateControl() {
    const std::string context = "template clause";
    Item tok = nextNonSpace();
    std::string name = templateName(tok, context);
    // Stays null when the clause is only a name, which is how a call without an argument is told
    // apart.
    std::unique_ptr<PipeNode> pipe;
    if (nextNonSpace().type != It::RightDelim) {
      backup();
      pipe = pipeline(context, It::RightDelim);
    }
    return std::make_unique<TemplateNode>(tok.pos, src_.get(), tok.line, name, std::move(pipe));
  }

  // Splits at dots and keeps the dollar sign in the first part: "$x.A.B" becomes "$x", "A", "B".
  // term() looks up that first part among the known variables.
  std::unique_ptr<VariableNode> newVariable(int pos, std::string_view text) {
    auto v = std::make_unique<VariableNode>(pos, src_.get());
    std::size_t start = 0;
    for (;;) {
      auto dot = text.find('.', start);
      v->ident.emplace_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    return v;
  }

  // Reads optional declarations, then commands separated by pipes, and consumes the end token. The
  // context is more than message text: the value "range" is what permits two declared variables.
  std::unique_ptr<PipeNode> pipeline(const std::string& context, It end) {
    Item first = peekNonSpace();
    auto pipe = std::make_unique<PipeNode>(first.pos, src_.get(), first.line);
  decls:
    if (Item v = peekNonSpace(); v.type == It::Variable) {
      next();
      // Taken before peekNonSpace(), which would discard a space. A leading variable may turn out
      // to be an argument, and command() needs that space to separate it from the next one.
      Item after = peek();
      Item nx = peekNonSpace();
      if (nx.type == It::Assign || nx.type == It::Declare) {
        pipe->isAssign = nx.type == It::Assign;
        nextNonSpace();
        pipe->decl.push_back(newVariable(v.pos, v.val));
        // Recorded before the value is parsed, so from here on term() accepts the name, including
        // in the value itself.
        vars_.push_back(v.val);
      } else if (nx.type == It::Char && nx.val == ",") {
        nextNonSpace();
        pipe->decl.push_back(newVariable(v.pos, v.val));
        vars_.push_back(v.val);
        // After "$i," one more round is allowed, so "$i, $v :=" ends with two entries. A comma
        // after the second finds the size already 2 and falls to the error below.
        if (context == "range" && pipe->decl.size() < 2) {
          It t = peekNonSpace().type;
          if (t == It::Variable || t == It::RightDelim || t == It::RightParen) goto decls;
          errorf("range can only initialize variables");
        }
        errorf("too many declarations in " + context);
      } else if (after.type == It::Space) {
        // Restores the exact sequence: the variable, the space, then the token after it, which is
        // still in token_[0].
        backup3(v, after);
      } else {
        backup2(v);
      }
    }
    for (;;) {
      Item tok = nextNonSpace();
      if (tok.type == end) {
        if (pipe->cmds.empty()) errorf("missing value for " + context);
        // Later stages receive the previous result and so must be callable: "1 | 2" fails at i =
        // 1, reported as stage 2. The first stage may be a plain value. Indexing args[0] is valid
        // because command() refuses an empty command.
        for (std::size_t i = 1; i < pipe->cmds.size(); ++i) {
          switch (pipe->cmds[i]->args[0]->type) {
            case NodeType::Bool: case NodeType::Dot: case NodeType::Nil: case NodeType::Number: case NodeType::String:
              errorf("non executable command in pipeline stage " + std::to_string(i + 1));
            default: break;
          }
        }
        return pipe;
      }
      switch (tok.type) {
        case It::Bool: case It::CharConstant: case It::Complex: case It::Dot: case It::Field: case It::Identifier:
        case It::Number: case It::Nil: case It::RawString: case It::String: case It::Variable: case It::LeftParen:
          backup();
          pipe->cmds.push_back(command());
          break;
        default: unexpected(tok, context);
      }
    }
  }

  // Operands must be separated by spaces. A pipe is consumed as the end of the command, while a
  // closing delimiter or parenthesis is put back, because pipeline() needs it to recognize its own
  // end.
  std::unique_ptr<CommandNode> command() {
    auto cmd = std::make_unique<CommandNode>(peekNonSpace().pos, src_.get());
    for (;;) {
      peekNonSpace();
      // Null means the next token starts no operand, as after a trailing space; the token is still
      // pending and is judged below.
      if (NodePtr op = operand()) cmd->args.push_back(std::move(op));
      Item& tok = next();
      if (tok.type == It::Space) continue;
      if (tok.type == It::RightDelim || tok.type == It::RightParen) {
        backup();
      } else if (tok.type != It::Pipe) {
        unexpected(tok, "operand");
      }
      break;
    }
    if (cmd->args.empty()) errorf("empty command");
    return cmd;
  }

  NodePtr operand() {
    NodePtr node = term();
    if (!node) return nullptr;
    // peek() does not skip spaces, so only fields written directly against the term attach to it;
    // ".A .B" stays two arguments.
    if (peek().type == It::Field) {
      auto chain = std::make_unique<ChainNode>(peek().pos, src_.get(), nullptr);
      while (peek().type == It::Field) chain->field.emplace_back(next().val.substr(1));
      // Fields and variables absorb the extra names into one flat list, so "$x" followed by ".A"
      // yields "$x", "A". Other terms, such as a parenthesized pipeline, are wrapped in the chain
      // node, while literals, nil and dot have no fields to select.
      switch (node->type) {
        case NodeType::Field: {
          auto f = static_cast<FieldNode*>(node.get());
          auto out = std::make_unique<FieldNode>(chain->pos, src_.get());
          out->ident = std::move(f->ident);
          for (auto& s : chain->field) out->ident.push_back(std::move(s));
          return out;
        }
        case NodeType::Variable: {
          auto v = static_cast<VariableNode*>(node.get());
          auto out = std::make_unique<VariableNode>(chain->pos, src_.get());
          out->ident = std::move(v->ident);
          for (auto& s : chain->field) out->ident.push_back(std::move(s));
          return out;
        }
        case NodeType::Bool: case NodeType::String: case NodeType::Number: case NodeType::Nil: case NodeType::Dot:
          errorf("unexpected . after term " + gofmt::quote(nodeString(node.get())));
        default:
          chain->node = std::move(node);
          return chain;
      }
    }
    return node;
  }

  NodePtr term() {
    Item tok = nextNonSpace();
    switch (tok.type) {
      case It::Identifier:
        if (!(*funcs_)(tok.val)) errorf("function " + gofmt::quote(tok.val) + " not defined");
        return std::make_unique<IdentifierNode>(tok.pos, src_.get(), std::string(tok.val));
      case It::Dot: return std::make_unique<Node>(NodeType::Dot, tok.pos, src_.get());
      case It::Nil: return std::make_unique<Node>(NodeType::Nil, tok.pos, src_.get());
      case It::Variable: {
        auto v = newVariable(tok.pos, tok.val);
        for (const auto& name : vars_)
          if (name == v->ident[0]) return v;
        errorf("undefined variable " + gofmt::quote(v->ident[0]));
      }
      case It::Field: {
        auto f = std::make_unique<FieldNode>(tok.pos, src_.get());
        // Starts at 1 to skip the leading dot.
        std::size_t start = 1;
        for (;;) {
          auto dot = tok.val.find('.', start);
          f->ident.emplace_back(tok.val.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
          if (dot == std::string_view::npos) break;
          start = dot + 1;
        }
        return f;
      }
      case It::Bool: return std::make_unique<BoolNode>(tok.pos, src_.get(), tok.val == "true");
      case It::CharConstant: case It::Complex: case It::Number: {
        auto n = std::make_unique<NumberNode>(tok.pos, src_.get(), std::string(tok.val));
        std::string err = parseNumber(*n, tok.type == It::CharConstant, tok.type == It::Complex);
        if (!err.empty()) errorf(err);
        return n;
      }
      case It::LeftParen: {
        enter();
        auto p = pipeline("parenthesized pipeline", It::RightParen);
        --depth_;
        return p;
      }
      case It::String: case It::RawString:
        return std::make_unique<StringNode>(tok.pos, src_.get(), std::string(tok.val), unquoteOrFail(tok));
      default: break;
    }
    // Not an error at this level: the token goes back and command() decides whether it may end the
    // operands.
    backup();
    return nullptr;
  }

  // Fills a number literal's readings (int, uint, float, complex); returns
  // the error text for a malformed one.
  static std::string parseNumber(NumberNode& n, bool isChar, bool isComplex) {
    const std::string& text = n.text;
    if (isChar) {
      std::string_view body(text);
      body.remove_prefix(1);
      auto r = unquoteChar(body, '\'');
      if (!r) return "invalid syntax";
      // One character has been consumed, so exactly the closing quote must remain. For 'ab' the
      // rest is "b'" and the literal is refused.
      if (body != "'") return "malformed character constant: " + text;
      n.i64 = r->first;
      n.u64 = static_cast<std::uint64_t>(r->first);
      n.f64 = static_cast<double>(r->first);
      n.isInt = n.isUint = n.isFloat = true;
      return "";
    }
    if (isComplex) {
      // The real part ends where the sign of the imaginary part starts.
      std::size_t split = 1;
      while (split < text.size() && !((text[split] == '+' || text[split] == '-') &&
                                      text[split - 1] != 'e' && text[split - 1] != 'E' &&
                                      text[split - 1] != 'p' && text[split - 1] != 'P'))
        ++split;
      auto re = parseFloat(std::string_view(text).substr(0, split));
      auto im = parseFloat(std::string_view(text).substr(split, text.size() - split - 1));
      if (!re || !im) return "expected integer";
      n.isComplex = true;
      n.c128 = {*re, *im};
      simplifyComplex(n);
      return "";
    }
    if (!text.empty() && text.back() == 'i') {
      if (auto f = parseFloat(std::string_view(text).substr(0, text.size() - 1))) {
        n.isComplex = true;
        n.c128 = {0, *f};
        simplifyComplex(n);
        return "";
      }
    }
    auto u = parseUint(text);
    if (u) {
      n.isUint = true;
      n.u64 = *u;
    }
    if (auto i = parseInt(text)) {
      n.isInt = true;
      n.i64 = *i;
      // "-0" reaches here without an unsigned reading, since parseUint accepts no sign, yet zero
      // fits that type as well.
      if (*i == 0) {
        n.isUint = true;
        n.u64 = u.value_or(0);
      }
    }
    if (n.isInt) {
      n.isFloat = true;
      n.f64 = static_cast<double>(n.i64);
    } else if (n.isUint) {
      n.isFloat = true;
      n.f64 = static_cast<double>(n.u64);
    } else if (auto f = parseFloat(text)) {
      // Both integer parsers refused the text, but it reads as a number without a point or
      // exponent letter, as 18446744073709551616 does. Reporting overflow avoids silently turning
      // it into a rounded float.
      if (text.find_first_of(".eEpP") == std::string::npos) return "integer overflow: " + gofmt::quote(text);
      n.isFloat = true;
      n.f64 = *f;
      // A float spelling with a whole value also counts as an integer: "1e3" gets all three
      // readings as 1000, while "1.5" stays a float only.
      if (auto i = exactInt64(*f)) {
        n.isInt = true;
        n.i64 = *i;
      }
      if (auto x = exactUint64(*f)) {
        n.isUint = true;
        n.u64 = *x;
      }
    }
    if (!n.isInt && !n.isUint && !n.isFloat) return "illegal number syntax: " + gofmt::quote(text);
    return "";
  }

  // A zero imaginary part lets the literal serve as a real number too: "2+0i" also reads as float,
  // int and uint 2, while "3i" stays complex only.
  static void simplifyComplex(NumberNode& n) {
    n.isFloat = n.c128.imag() == 0;
    if (!n.isFloat) return;
    n.f64 = n.c128.real();
    if (auto i = exactInt64(n.f64)) {
      n.isInt = true;
      n.i64 = *i;
    }
    if (auto u = exactUint64(n.f64)) {
      n.isUint = true;
      n.u64 = *u;
    }
  }

 public:
  // Key under which add() files the tree.
  std::string name_;
  std::shared_ptr<const Source> src_;
  Lexer* lex_;
  TreeSet* set_;
  const FuncCheck* funcs_;
  // Passed on to nested parsers, so the limit covers the whole input and not each body separately.
  int depth_;
  std::array<Item, 3> token_;
  int peekCount_ = 0;
  // Names in scope, in order of declaration, so leaving a scope is a truncation to an earlier
  // size. These are views, so the text behind them must outlive the parser.
  std::vector<std::string_view> vars_;
  int rangeDepth_ = 0;
  int actionLine_ = 0;
  std::unique_ptr<ListNode> root_;
};

}  // namespace

std::optional<std::string> unquote(std::string_view q) {
  // With fewer than two characters, one quote would count as both the opening and the closing one.
  if (q.size() < 2) return std::nullopt;
  char quote = q.front();
  if (quote != q.back()) return std::nullopt;
  q = q.substr(1, q.size() - 2);
  if (quote == '`') {
    if (q.find('`') != std::string_view::npos) return std::nullopt;
    std::string out;
    // Raw strings know no escapes, but carriage returns are dropped, so CRLF and LF sources give
    // the same value.
    for (char c : q)
      if (c != '\r') out += c;
    return out;
  }
  if (quote != '"') return std::nullopt;
  std::string out;
  while (!q.empty()) {
    if (q[0] == '\n') return std::nullopt;
    bool raw = static_cast<unsigned char>(q[0]) != '\\' && static_cast<unsigned char>(q[0]) < 0x80;
    auto r = unquoteChar(q, '"');
    if (!r) return std::nullopt;
    if (raw || !r->second) {
      out += static_cast<char>(r->first);
    } else {
      plinthor::appendRune(out, static_cast<char32_t>(r->first));
    }
  }
  return out;
}

// Trees are collected in a local set that is returned only on success, so a failure yields the
// message and no partial result.
plinthor::Result<TreeSet> parse(const std::string& name, std::string text, const FuncCheck& hasFunc) {
  auto src = std::make_shared<Source>();
  src->name = name;
  src->text = std::move(text);
  // The text has been moved into the Source by now, so the lexer works on the copy that the trees
  // keep alive. The flags are false when the caller has a function named break or continue.
  Lexer lex(src->text, !hasFunc("break"), !hasFunc("continue"));
  TreeSet set;
  const NodeArena::Scope nodes(&src->arena);
  try {
    Parser p(name, src, &lex, &set, &hasFunc, 0);
    p.parseTop();
  } catch (const ParseFailure& f) {
    return plinthor::fail(f.message);
  } catch (const std::exception& e) {
    return plinthor::fail(std::string("template: ") + name + ": " + e.what());
  }
  return set;
}

}  // namespace gotmpl
