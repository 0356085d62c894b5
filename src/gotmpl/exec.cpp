// Execution of parse trees against a value. The evaluation order and the
// points where the "current node" changes follow Go's text/template, since
// its error texts name that node ("executing \"base\" at <.x.y>: ...").
//
// Values carry one extra bit here: whether Go would see them through an
// interface {} (map and list elements of interface type). Error texts print
// "interface {}" for those, and a nil inside one is an error where an absent
// value is not.
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/strings.h"
#include "gofmt/fmt.h"
#include "gofmt/quote.h"
#include "gotmpl/template.h"

namespace gotmpl {

using value::Kind;
using value::Value;

namespace {

struct ExecFailure {
  std::string message;
};

struct Val {
  Value v = Value::invalid();
  bool iface = false;
  bool nilError = false;  // a nil of Go's error interface: prints "<nil>"
};

enum class Flow : std::uint8_t { Normal, Break, Continue };

const Param& reflectParam() {
  static const Param p("reflect.Value");
  return p;
}

std::string typeOf(const Val& x) {
  if (x.v.isNil() || x.iface) return "interface {}";
  return x.v.typeName();
}

// Go's zero value of an element type, as missingkey=zero and index produce it.
Val zeroOf(const std::string& type) {
  const Param p(type);
  switch (p.cls) {
    case ParamClass::Any: return {Value::nil(), true};
    case ParamClass::Bool: return {Value::boolean(false)};
    case ParamClass::Int: return {Value::signedOf(p.kind, 0)};
    case ParamClass::Uint: return {Value::unsignedOf(p.kind, 0)};
    case ParamClass::Float: return {p.kind == Kind::Float32 ? Value::float32(0) : Value::float64(0)};
    case ParamClass::Complex: return {Value::complex128({})};
    case ParamClass::String: return {Value::string("")};
    default: break;
  }
  if (type.starts_with("[]")) return {Value::newList(type.substr(2))};
  if (type.starts_with("map[string]")) {
    Value m = Value::newMap(type.substr(11));
    m.asMap()->isNil = true;
    return {m};
  }
  return {Value::nil(), true};
}

bool canBeNil(const Param& p) {
  return p.cls == ParamClass::Any || p.cls == ParamClass::Reflect || p.cls == ParamClass::Nillable;
}

// v.typeName() == name, without building the name of a list or map type.
bool typeNameIs(const Value& v, std::string_view name) {
  auto prefixed = [name](std::string_view prefix, const std::string& elem) {
    return name.size() == prefix.size() + elem.size() && name.starts_with(prefix) && name.ends_with(elem);
  };
  if (v.isList()) return prefixed("[]", v.asList()->elemType);
  if (v.isMap()) return prefixed("map[string]", v.asMap()->elemType);
  return v.typeName() == name;
}

bool assignable(const Value& v, const Param& p) {
  switch (p.cls) {
    case ParamClass::Any:
    case ParamClass::Reflect: return true;
    default: break;
  }
  if (v.isNil() || v.isInvalid()) return false;
  if (p.name == "error") return v.isObject() && v.asObject()->isError();
  return typeNameIs(v, p.name);
}

// reflect's conversion between integer kinds (truncating like Go).
Value convertInt(const Value& v, Kind to) {
  const bool fromSigned = v.isSignedInt();
  const std::uint64_t bits = fromSigned ? static_cast<std::uint64_t>(v.asInt()) : v.asUint();
  const Value probe = Value::signedOf(to, 0);
  auto width = [](Kind k) -> int {
    switch (k) {
      case Kind::Int8: case Kind::Uint8: return 8;
      case Kind::Int16: case Kind::Uint16: return 16;
      case Kind::Int32: case Kind::Uint32: return 32;
      default: return 64;
    }
  };
  const int w = width(to);
  std::uint64_t mask = w == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << w) - 1);
  std::uint64_t t = bits & mask;
  if (probe.isSignedInt() || (to >= Kind::Int && to <= Kind::Int64)) {
    std::int64_t s = static_cast<std::int64_t>(t);
    if (w < 64 && (t >> (w - 1)) & 1) s = static_cast<std::int64_t>(t | ~mask);
    return Value::signedOf(to, s);
  }
  return Value::unsignedOf(to, t);
}

// Unwraps a nil interface to "no value", as reflect's Elem of one does.
Value indirectInterface(const Value& v) { return v.isNil() ? Value::invalid() : v; }

std::string quote(std::string_view s) { return gofmt::quote(s); }

}  // namespace

// ---------------------------------------------------------------------------
// The state of one execution.

class Exec {
 public:
  Exec(const Template& t, std::string& out) : tmpl_(t), out_(out) {}

  void run(const Value& data) {
    Val dot{data.isNil() ? Value::invalid() : data};
    TreePtr root = tmpl_.lookup(tmpl_.name());
    name_ = tmpl_.name();
    if (!root || !root->root) errorf(quote(tmpl_.name()) + " is an incomplete or empty template");
    vars_.push_back({"$", dot});
    walk(dot, root->root.get());
  }

  [[noreturn]] void errorf(const std::string& msg) {
    if (node_ == nullptr) throw ExecFailure{"template: " + name_ + ": " + msg};
    const std::string& text = node_->src->text;
    const auto pos = static_cast<std::size_t>(node_->pos);
    std::string_view before = std::string_view(text).substr(0, pos);
    auto nl = before.rfind('\n');
    std::size_t col = nl == std::string_view::npos ? pos : pos - (nl + 1);
    std::size_t line = 1;
    for (char c : before) line += c == '\n';
    throw ExecFailure{"template: " + node_->src->name + ":" + std::to_string(line) + ":" + std::to_string(col) +
                      ": executing " + quote(name_) + " at <" + nodeString(node_) + ">: " + msg};
  }

 private:
  struct Var {
    std::string_view name;
    Val value;
  };

  void at(const Node* n) { node_ = n; }

  // ---- statements

  Flow walk(const Val& dot, const Node* node) {
    at(node);
    switch (node->type) {
      case NodeType::Action: {
        auto a = static_cast<const ActionNode*>(node);
        Val v = evalPipeline(dot, a->pipe.get());
        if (a->pipe->decl.empty()) printValue(node, v);
        return Flow::Normal;
      }
      case NodeType::Break: return Flow::Break;
      case NodeType::Continue: return Flow::Continue;
      case NodeType::Comment: return Flow::Normal;
      case NodeType::If:
      case NodeType::With: return walkIfOrWith(dot, static_cast<const BranchNode*>(node));
      case NodeType::List:
        for (const auto& n : static_cast<const ListNode*>(node)->nodes) {
          Flow f = walk(dot, n.get());
          if (f != Flow::Normal) return f;
        }
        return Flow::Normal;
      case NodeType::Range: walkRange(dot, static_cast<const BranchNode*>(node)); return Flow::Normal;
      case NodeType::Template: walkTemplate(dot, static_cast<const TemplateNode*>(node)); return Flow::Normal;
      case NodeType::Text: out_ += static_cast<const TextNode*>(node)->text; return Flow::Normal;
      default: errorf("unknown node: " + nodeString(node));
    }
  }

  // Counts nested blocks, template calls and parenthesised pipelines of the
  // whole execution (template calls multiply the nesting one parse allows).
  struct Nest {
    explicit Nest(Exec& e) : e_(e) {
      if (++e_.nesting_ > kMaxExecNesting)
        e_.errorf("exceeded maximum nesting depth (" + std::to_string(kMaxExecNesting) + ")");
    }
    ~Nest() { --e_.nesting_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    Exec& e_;
  };

  Flow walkIfOrWith(const Val& dot, const BranchNode* b) {
    Nest guard(*this);
    const std::size_t mark = vars_.size();
    Val val = evalPipeline(dot, b->pipe.get());
    Flow f = Flow::Normal;
    if (isTrue(indirectInterface(val.v))) {
      f = walk(b->type == NodeType::With ? val : dot, b->list.get());
    } else if (b->elseList) {
      f = walk(dot, b->elseList.get());
    }
    vars_.resize(mark);
    return f;
  }

  void walkRange(const Val& dot, const BranchNode* r) {
    Nest guard(*this);
    at(r);
    const std::size_t outer = vars_.size();
    Val val = evalPipeline(dot, r->pipe.get());
    const std::size_t mark = vars_.size();
    const std::size_t ndecl = r->pipe->decl.size();
    // Returns false when the body broke out of the loop.
    auto iteration = [&](Val index, const Val& elem) {
      if (ndecl > 0) vars_[mark - 1].value = elem;
      if (ndecl > 1) vars_[mark - 2].value = std::move(index);
      Flow f = walk(elem, r->list.get());
      vars_.resize(mark);
      return f != Flow::Break;
    };
    bool empty = true;
    switch (val.v.kind()) {
      case Kind::List: {
        const Value::ListPtr list = val.v.asList();  // keeps it alive if the body replaces it
        const bool iface = list->elemType == "interface {}";
        empty = list->items.empty();
        for (std::size_t i = 0; i < list->items.size(); ++i)
          if (!iteration(Val{Value::integer(static_cast<std::int64_t>(i))}, Val{list->items[i], iface})) break;
        break;
      }
      case Kind::Map: {
        const Value::MapPtr map = val.v.asMap();
        const bool iface = map->elemType == "interface {}";
        empty = map->items.empty();
        for (const auto& [k, v] : map->items)
          if (!iteration(Val{Value::string(k)}, Val{v, iface})) break;
        break;
      }
      case Kind::Invalid: break;
      default: errorf("range can't iterate over " + gofmt::sprint(val.v));
    }
    if (empty && r->elseList) walk(dot, r->elseList.get());
    vars_.resize(outer);
  }

  void walkTemplate(const Val& dot, const TemplateNode* t) {
    Nest guard(*this);
    at(t);
    TreePtr tree = tmpl_.lookup(t->name);
    if (!tree) errorf("template " + quote(t->name) + " not defined");
    if (depth_ == kMaxExecDepth) errorf("exceeded maximum template depth (" + std::to_string(kMaxExecDepth) + ")");
    Val newDot = evalPipeline(dot, t->pipe.get());
    std::vector<Var> saved;
    saved.swap(vars_);
    vars_.push_back({"$", newDot});
    std::string savedName = std::move(name_);
    name_ = t->name;
    const Node* savedNode = node_;
    ++depth_;
    walk(newDot, tree->root.get());
    --depth_;
    name_ = std::move(savedName);
    vars_.swap(saved);
    node_ = savedNode;
  }

  void printValue(const Node* n, const Val& v) {
    at(n);
    if (v.v.isInvalid()) {
      out_ += "<no value>";
      return;
    }
    if (v.v.isObject()) {
      const auto& o = *v.v.asObject();
      const std::string k = o.kindName();
      if ((k == "func" || k == "chan") && !o.isError())
        errorf("can't print " + nodeString(n) + " of type " + o.typeName());
    }
    out_ += gofmt::sprint(v.v);
  }

  // ---- expressions

  Val evalPipeline(const Val& dot, const PipeNode* pipe) {
    if (pipe == nullptr) return {};
    Nest guard(*this);
    at(pipe);
    Val value{Value::invalid()};
    bool first = true;
    for (const auto& cmd : pipe->cmds) {
      value = evalCommand(dot, cmd.get(), first ? nullptr : &value);
      first = false;
      // What Go sees through an empty interface is the value inside it.
      if (value.v.isNil() && !value.nilError) value.v = Value::invalid();
      value.iface = false;
    }
    for (const auto& var : pipe->decl) {
      if (pipe->isAssign) {
        setVar(var->ident[0], value);
      } else {
        vars_.push_back({var->ident[0], value});
      }
    }
    return value;
  }

  void notAFunction(const std::vector<NodePtr>* args, const Val* final) {
    if ((args && args->size() > 1) || final) errorf("can't give argument to non-function " + nodeString((*args)[0].get()));
  }

  Val evalCommand(const Val& dot, const CommandNode* cmd, const Val* final) {
    const Node* first = cmd->args[0].get();
    switch (first->type) {
      case NodeType::Field: return evalFieldNode(dot, static_cast<const FieldNode*>(first), &cmd->args, final);
      case NodeType::Chain: return evalChainNode(dot, static_cast<const ChainNode*>(first), &cmd->args, final);
      case NodeType::Identifier:
        return evalFunction(dot, static_cast<const IdentifierNode*>(first), cmd, &cmd->args, final);
      case NodeType::Pipe:
        notAFunction(&cmd->args, final);
        return evalPipeline(dot, static_cast<const PipeNode*>(first));
      case NodeType::Variable:
        return evalVariableNode(dot, static_cast<const VariableNode*>(first), &cmd->args, final);
      default: break;
    }
    at(first);
    notAFunction(&cmd->args, final);
    switch (first->type) {
      case NodeType::Bool: return {Value::boolean(static_cast<const BoolNode*>(first)->value)};
      case NodeType::Dot: return dot;
      case NodeType::Nil: errorf("nil is not a command");
      case NodeType::Number: return idealConstant(static_cast<const NumberNode*>(first));
      case NodeType::String: return {Value::string(static_cast<const StringNode*>(first)->text)};
      default: break;
    }
    errorf("can't evaluate command " + quote(nodeString(first)));
  }

  Val idealConstant(const NumberNode* n) {
    at(n);
    const std::string& t = n->text;
    const bool hexInt = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
                        t.find_first_of("pP") == std::string::npos;
    const bool runeInt = !t.empty() && t[0] == '\'';
    if (n->isComplex) return {Value::complex128(n->c128)};
    if (n->isFloat && !hexInt && !runeInt && t.find_first_of(".eEpP") != std::string::npos)
      return {Value::float64(n->f64)};
    if (n->isInt) return {Value::integer(n->i64)};
    if (n->isUint) errorf(t + " overflows int");
    return {};
  }

  Val evalFieldNode(const Val& dot, const FieldNode* f, const std::vector<NodePtr>* args, const Val* final) {
    at(f);
    return evalFieldChain(dot, dot, f, f->ident, 0, args, final);
  }

  Val evalChainNode(const Val& dot, const ChainNode* c, const std::vector<NodePtr>* args, const Val* final) {
    at(c);
    if (c->field.empty()) errorf("internal error: no fields in evalChainNode");
    if (c->node->type == NodeType::Nil) errorf("indirection through explicit nil in " + nodeString(c));
    Val pipe = evalArg(dot, nullptr, c->node.get());
    return evalFieldChain(dot, pipe, c, c->field, 0, args, final);
  }

  Val evalVariableNode(const Val& dot, const VariableNode* v, const std::vector<NodePtr>* args, const Val* final) {
    at(v);
    Val value = varValue(v->ident[0]);
    if (v->ident.size() == 1) {
      notAFunction(args, final);
      return value;
    }
    return evalFieldChain(dot, value, v, v->ident, 1, args, final);
  }

  Val evalFieldChain(const Val& dot, Val receiver, const Node* node, const std::vector<std::string>& ident,
                     std::size_t from, const std::vector<NodePtr>* args, const Val* final) {
    const std::size_t n = ident.size();
    for (std::size_t i = from; i + 1 < n; ++i) receiver = evalField(dot, ident[i], node, nullptr, nullptr, receiver);
    return evalField(dot, ident[n - 1], node, args, final, receiver);
  }

  Val evalField(const Val& dot, const std::string& fieldName, const Node* node, const std::vector<NodePtr>* args,
                const Val* final, const Val& receiver) {
    if (receiver.v.isInvalid()) {
      if (tmpl_.missingKey() == MissingKey::Error) errorf("nil data; no entry for key " + quote(fieldName));
      return {};
    }
    if (receiver.v.isNil()) errorf("nil pointer evaluating " + typeOf(receiver) + "." + fieldName);
    const bool hasArgs = (args && args->size() > 1) || final;
    if (receiver.v.isMap()) {
      if (hasArgs) errorf(fieldName + " is not a method but has arguments");
      const auto& m = *receiver.v.asMap();
      auto it = m.items.find(fieldName);
      if (it != m.items.end()) return {it->second, m.elemType == "interface {}"};
      switch (tmpl_.missingKey()) {
        case MissingKey::Default:
        case MissingKey::Invalid: return {};
        case MissingKey::Zero: return zeroOf(m.elemType);
        case MissingKey::Error: errorf("map has no entry for key " + quote(fieldName));
      }
      return {};
    }
    if (receiver.v.isObject()) {
      const auto& obj = *receiver.v.asObject();
      if (auto m = obj.method(fieldName)) {
        Function fn;
        fn.params.assign(m->params.begin(), m->params.end());
        fn.variadic = m->variadic;
        fn.unusableResults = m->unusableResults;
        fn.returnsError = m->returnsError;
        fn.fn = std::move(m->fn);
        // The receiver stays alive while the method runs, whatever the
        // arguments do to the variables holding it.
        const Val keep = receiver;
        return evalCall(dot, fn, false, node, fieldName, args, final);
      }
      if (obj.hasUnexportedField(fieldName)) errorf(fieldName + " is an unexported field of struct type " + typeOf(receiver));
      if (auto f = obj.field(fieldName)) {
        if (hasArgs) errorf(fieldName + " has arguments but cannot be invoked as function");
        return {std::move(*f)};
      }
    }
    errorf("can't evaluate field " + fieldName + " in type " + typeOf(receiver));
  }

  Val evalFunction(const Val& dot, const IdentifierNode* node, const Node* cmd, const std::vector<NodePtr>* args,
                   const Val* final) {
    at(node);
    // The functions of a template cannot change while it executes: each call
    // site looks its function up once.
    auto [hit, fresh] = resolved_.try_emplace(node);
    if (fresh) hit->second.fn = tmpl_.findFunction(node->ident, hit->second.builtin);
    const Function* fn = hit->second.fn;
    const bool builtin = hit->second.builtin;
    if (fn == nullptr) errorf(quote(node->ident) + " is not a defined function");
    return evalCall(dot, *fn, builtin, cmd, node->ident, args, final);
  }

  Val evalCall(const Val& dot, const Function& fn, bool builtin, const Node* node, const std::string& name,
               const std::vector<NodePtr>* argNodes, const Val* final) {
    const std::size_t nargs = argNodes ? argNodes->size() - 1 : 0;
    auto arg = [&](std::size_t i) { return (*argNodes)[i + 1].get(); };
    const std::size_t numIn = nargs + (final ? 1 : 0);
    const std::size_t nparams = fn.params.size();
    std::size_t numFixed = nargs;
    if (fn.variadic) {
      numFixed = nparams - 1;
      if (numIn < numFixed)
        errorf("wrong number of args for " + name + ": want at least " + std::to_string(nparams - 1) + " got " +
               std::to_string(nargs));
    } else if (numIn != nparams) {
      errorf("wrong number of args for " + name + ": want " + std::to_string(nparams) + " got " +
             std::to_string(numIn));
    }
    if (fn.unusableResults != 0)
      errorf("can't call method/function " + quote(name) + " with " + std::to_string(fn.unusableResults) +
             " results");

    if (builtin && (name == "and" || name == "or")) {
      const bool isOr = name == "or";
      Val v;
      for (std::size_t i = 0; i < nargs; ++i) {
        v = evalArg(dot, &reflectParam(), arg(i));
        if (isTrue(indirectInterface(v.v)) == isOr) return v;
      }
      if (final) v = validateType(*final, &reflectParam());
      return v;
    }

    std::vector<Value> argv;
    argv.reserve(numIn);
    std::size_t i = 0;
    for (; i < numFixed && i < nargs; ++i) argv.push_back(evalArg(dot, &fn.params[i], arg(i)).v);
    if (fn.variadic)
      for (; i < nargs; ++i) argv.push_back(evalArg(dot, &fn.params[nparams - 1], arg(i)).v);
    if (final) {
      const Param* t = &fn.params[nparams - 1];
      if (fn.variadic && numIn - 1 < numFixed) t = &fn.params[numIn - 1];
      argv.push_back(validateType(*final, t).v);
    }
    plinthor::Result<Value> r = callFunction(fn, argv);
    if (!r) {
      at(node);
      errorf("error calling " + name + ": " + r.error().message());
    }
    return {std::move(*r), fn.resultIsInterface, fn.returnsError && r->isNil()};
  }

  Val evalArg(const Val& dot, const Param* typ, const Node* n) {
    at(n);
    switch (n->type) {
      case NodeType::Dot: return validateType(dot, typ);
      case NodeType::Nil:
        if (canBeNil(*typ)) return typ->cls == ParamClass::Reflect ? Val{} : zeroOf(typ->name);
        errorf("cannot assign nil to " + typ->name);
      case NodeType::Field:
        return validateType(evalFieldNode(dot, static_cast<const FieldNode*>(n), nullptr, nullptr), typ);
      case NodeType::Variable:
        return validateType(evalVariableNode(dot, static_cast<const VariableNode*>(n), nullptr, nullptr), typ);
      case NodeType::Pipe: return validateType(evalPipeline(dot, static_cast<const PipeNode*>(n)), typ);
      case NodeType::Identifier: {
        auto id = static_cast<const IdentifierNode*>(n);
        return validateType(evalFunction(dot, id, id, nullptr, nullptr), typ);
      }
      case NodeType::Chain:
        return validateType(evalChainNode(dot, static_cast<const ChainNode*>(n), nullptr, nullptr), typ);
      default: break;
    }
    const auto num = n->type == NodeType::Number ? static_cast<const NumberNode*>(n) : nullptr;
    switch (typ->cls) {
      case ParamClass::Bool:
        if (n->type == NodeType::Bool) return {Value::boolean(static_cast<const BoolNode*>(n)->value)};
        errorf("expected bool; found " + nodeString(n));
      case ParamClass::Complex:
        if (num && num->isComplex) return {Value::complex128(num->c128)};
        errorf("expected complex; found " + nodeString(n));
      case ParamClass::Float:
        if (num && num->isFloat)
          return {typ->kind == Kind::Float32 ? Value::float32(static_cast<float>(num->f64)) : Value::float64(num->f64)};
        errorf("expected float; found " + nodeString(n));
      case ParamClass::Int:
        if (num && num->isInt) return {convertInt(Value::int64(num->i64), typ->kind)};
        errorf("expected integer; found " + nodeString(n));
      case ParamClass::Uint:
        if (num && num->isUint) return {convertInt(Value::unsignedOf(Kind::Uint64, num->u64), typ->kind)};
        errorf("expected unsigned integer; found " + nodeString(n));
      case ParamClass::String:
        if (n->type == NodeType::String) return {Value::string(static_cast<const StringNode*>(n)->text)};
        errorf("expected string; found " + nodeString(n));
      case ParamClass::Any:
      case ParamClass::Reflect: return evalEmptyInterface(dot, n);
      default: break;
    }
    errorf("can't handle " + nodeString(n) + " for arg of type " + typ->name);
  }

  Val evalEmptyInterface(const Val& dot, const Node* n) {
    at(n);
    switch (n->type) {
      case NodeType::Bool: return {Value::boolean(static_cast<const BoolNode*>(n)->value)};
      case NodeType::Number: return idealConstant(static_cast<const NumberNode*>(n));
      case NodeType::String: return {Value::string(static_cast<const StringNode*>(n)->text)};
      case NodeType::Dot: return dot;
      default: break;
    }
    errorf("can't handle assignment of " + nodeString(n) + " to empty interface argument");
  }

  // typ null: no expected type (the value is taken as it is).
  Val validateType(Val value, const Param* typ) {
    if (value.v.isInvalid()) {
      if (typ == nullptr) return value;
      if (canBeNil(*typ)) return typ->cls == ParamClass::Reflect ? Val{} : zeroOf(typ->name);
      errorf("invalid value; expected " + typ->name);
    }
    if (typ == nullptr || typ->cls == ParamClass::Reflect) return value;
    if (!assignable(value.v, *typ)) {
      errorf("wrong type for value; expected " + typ->name + "; got " +
             (value.v.isNil() ? std::string("interface {}") : value.v.typeName()));
    }
    return value;
  }

  Val varValue(std::string_view name) {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it)
      if (it->name == name) return it->value;
    errorf("undefined variable: " + std::string(name));
  }

  void setVar(std::string_view name, const Val& v) {
    for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
      if (it->name == name) {
        it->value = v;
        return;
      }
    }
    errorf("undefined variable: " + std::string(name));
  }

 public:
  static plinthor::Result<Value> callFunction(const Function& fn, std::span<const Value> argv) {
    try {
      return fn.fn(argv);
    } catch (const std::exception& e) {
      return plinthor::fail(e.what());
    }
  }

 private:
  const Template& tmpl_;
  std::string& out_;
  const Node* node_ = nullptr;
  std::string name_;
  std::vector<Var> vars_;
  struct Resolved {
    const Function* fn = nullptr;
    bool builtin = false;
  };
  std::unordered_map<const Node*, Resolved> resolved_;
  int depth_ = 0;
  int nesting_ = 0;
};

// ---------------------------------------------------------------------------

Template::Template(std::string name) : name_(std::move(name)) {}

Template& Template::funcs(const FuncMap& fm) {
  for (const auto& [k, v] : fm) funcs_[k] = v;
  return *this;
}

Template& Template::funcs(FuncMap&& fm) {
  if (funcs_.empty()) {
    funcs_ = std::move(fm);
  } else {
    for (auto& [k, v] : fm) funcs_[k] = std::move(v);
  }
  return *this;
}

plinthor::Status Template::option(std::string_view opt) {
  if (opt.empty()) return plinthor::fail("empty option string");
  auto eq = opt.find('=');
  if (eq != std::string_view::npos && opt.substr(0, eq) == "missingkey") {
    auto v = opt.substr(eq + 1);
    if (v == "invalid" || v == "default") {
      missingKey_ = MissingKey::Invalid;
      return plinthor::ok();
    }
    if (v == "zero") {
      missingKey_ = MissingKey::Zero;
      return plinthor::ok();
    }
    if (v == "error") {
      missingKey_ = MissingKey::Error;
      return plinthor::ok();
    }
  }
  return plinthor::fail("unrecognized option: " + std::string(opt));
}

bool Template::hasFunction(std::string_view name) const {
  bool b;
  return findFunction(name, b) != nullptr;
}

Template& Template::funcs(std::shared_ptr<const FuncSource> source) {
  source_ = std::move(source);
  return *this;
}

const Function* Template::findFunction(std::string_view name, bool& isBuiltin) const {
  const std::string key(name);
  isBuiltin = false;
  if (auto it = funcs_.find(key); it != funcs_.end()) return &it->second;
  if (source_) {
    if (const Function* f = source_->find(name)) return f;
  }
  // The builtin set is built on first use. Every parse asks whether break
  // and continue are functions, and no builtin has those names: that
  // question alone need not build it.
  if (name == "break" || name == "continue") return nullptr;
  const auto& b = builtins();
  if (auto it = b.find(key); it != b.end()) {
    isBuiltin = true;
    return &it->second;
  }
  return nullptr;
}


namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Large enough for the deepest execution the bounds allow (the caller's stack
// may be small, and sanitizers enlarge frames); reserved, touched only as used.
constexpr std::size_t kStack = std::size_t{256} << 20;

// Incremented in a forked child: the worker threads of the parent do not
// exist there, so a worker made before the fork is abandoned, not used.
std::atomic<unsigned> forkGeneration{0};

// A thread with a kStack stack that runs one job at a time for the thread
// that owns it, kept for the owner's life: a thread made per render costs a
// mapping, a clone and, under sanitizers, their bookkeeping each time. A job
// that renders a template itself hands it to the worker's own worker, so
// each level of nesting has its own stack.
class LargeStackWorker {
 public:
  ~LargeStackWorker() {
    if (!live()) return;
    {
      std::lock_guard<std::mutex> lock(state_->mu);
      state_->stop = true;
    }
    state_->wake.notify_one();
    pthread_join(state_->thread, nullptr);
    delete state_;
  }

  // Runs fn on the worker and waits for it; false when no worker can be made.
  bool run(const std::function<void()>& fn) {
    if (!live() && !start()) return false;
    State& st = *state_;
    std::unique_lock<std::mutex> lock(st.mu);
    st.job = &fn;
    st.wake.notify_one();
    st.done.wait(lock, [&st] { return st.job == nullptr; });
    return true;
  }

 private:
  // Whether a worker was made in this process (not before a fork).
  bool live() const { return state_ != nullptr && state_->generation == forkGeneration.load(); }

  // What the owner and its worker share. After a fork the copy may hold a
  // waiter or a lock of a thread that is gone, so it is left alone, not reused.
  struct State {
    pthread_t thread{};
    unsigned generation = 0;
    std::mutex mu;
    std::condition_variable wake, done;
    const std::function<void()>* job = nullptr;
    bool stop = false;
  };

  bool start() {
    static const bool registered = [] {
      ::pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); });
      return true;
    }();
    (void)registered;
    state_ = nullptr;
    auto st = std::make_unique<State>();
    st->generation = forkGeneration.load();
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const bool made = pthread_attr_setstacksize(&attr, kStack) == 0 &&
                      pthread_create(&st->thread, &attr, &LargeStackWorker::loop, st.get()) == 0;
    pthread_attr_destroy(&attr);
    if (!made) return false;
    state_ = st.release();
    return true;
  }

  static void* loop(void* arg) {
    State& st = *static_cast<State*>(arg);
    std::unique_lock<std::mutex> lock(st.mu);
    for (;;) {
      st.wake.wait(lock, [&st] { return st.job != nullptr || st.stop; });
      if (st.job == nullptr) return nullptr;
      const std::function<void()>* fn = st.job;
      lock.unlock();
      (*fn)();  // fn catches what it throws
      lock.lock();
      st.job = nullptr;
      st.done.notify_one();
    }
  }

  State* state_ = nullptr;
};

thread_local LargeStackWorker largeStackWorker;

// Runs fn on a thread with a kStack stack. Falls back to the calling thread
// when no thread can be made.
void onLargeStackThread(const std::function<void()>& fn) {
  if (!largeStackWorker.run(fn)) fn();
}

// The function the next switch runs; read by the trampoline as soon as it
// starts, so nested switches (a function that renders a template) do not
// disturb each other.
thread_local const std::function<void()>* pendingFn = nullptr;

void trampoline() {
  const std::function<void()>* fn = pendingFn;
  (*fn)();  // fn catches what it throws
}

// Part of the top of a stack that stays resident between runs: what a
// shallow execution touches. Pages below it are handed back after a run
// that reached them.
constexpr std::size_t kKeepResident = std::size_t{1} << 20;

// kStack stacks of one thread, mapped on first use and kept for the life of
// the thread: one per level of nested switching (a function that renders a
// template runs it one level down), so a nested run never reuses a stack
// that is still in use.
class StackPool {
 public:
  ~StackPool() {
    for (void* s : stacks_) ::munmap(s, kStack);
  }
  // The stack for the next level, or nullptr when none can be mapped.
  void* acquire() {
    if (depth_ == stacks_.size()) {
      void* const s = map();
      if (s == nullptr) return nullptr;
      stacks_.push_back(s);
    }
    return stacks_[depth_++];
  }
  // Ends the current level's run; gives back pages a deep run touched.
  void release() {
    char* const s = static_cast<char*>(stacks_[--depth_]);
    const auto page = pageSize();
    char* const probe = s + kStack - kKeepResident - page;
    unsigned char resident = 0;
    if (::mincore(probe, page, &resident) == 0 && (resident & 1) != 0)
      ::madvise(s + page, kStack - kKeepResident - page, MADV_DONTNEED);
  }

 private:
  static std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
  // A reserved mapping with a guard page at its low end.
  static void* map() {
    void* const s = ::mmap(nullptr, kStack, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (s == MAP_FAILED) return nullptr;
    if (::mprotect(s, pageSize(), PROT_NONE) != 0) {
      ::munmap(s, kStack);
      return nullptr;
    }
    return s;
  }

  std::vector<void*> stacks_;
  std::size_t depth_ = 0;
};

thread_local StackPool stackPool;

// Runs fn on a kStack stack on the calling thread, switched to and back with
// swapcontext. The stack is mapped once per thread and nesting level and
// reused, so a render costs a context switch, not a mapping and its page
// faults; a thread would cost several times more. Sanitizers do not follow
// stack switches, so their builds hand the run to a worker thread.
void onLargeStackUnguarded(const std::function<void()>& fn) {
  if (kSanitized) return onLargeStackThread(fn);
  void* const stack = stackPool.acquire();
  if (stack == nullptr) return onLargeStackThread(fn);
  ucontext_t back, run;
  if (::getcontext(&run) != 0) {
    stackPool.release();
    return onLargeStackThread(fn);
  }
  run.uc_stack.ss_sp = stack;
  run.uc_stack.ss_size = kStack;
  run.uc_link = &back;
  ::makecontext(&run, trampoline, 0);
  pendingFn = &fn;
  ::swapcontext(&back, &run);
  stackPool.release();
}

// The same, with what fn throws thrown again on the caller's stack: an
// exception cannot unwind across the switch.
void onLargeStack(const std::function<void()>& fn) {
  std::exception_ptr thrown;
  onLargeStackUnguarded([&] {
    try {
      fn();
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace

plinthor::Status Template::parse(std::string text) {
  // The parser recurses as deep as its bound allows; how much stack that
  // takes depends on the build, so it runs on the large stack too.
  std::optional<plinthor::Result<TreeSet>> parsed;
  onLargeStack([&] {
    parsed.emplace(gotmpl::parse(name_, std::move(text), [this](std::string_view n) { return hasFunction(n); }));
  });
  auto& set = *parsed;
  if (!set) return plinthor::fail(set.error());
  for (auto& [name, tree] : *set) {
    auto it = trees_.find(name);
    // A blank body does not replace an existing definition.
    if (it != trees_.end() && isEmptyTree(tree->root.get())) continue;
    trees_[name] = tree;
  }
  return plinthor::ok();
}

plinthor::Status Template::execute(std::string& out, const Value& data) const {
  plinthor::Status result = plinthor::ok();
  onLargeStack([&] {
    Exec e(*this, out);
    try {
      e.run(data);
    } catch (const ExecFailure& f) {
      result = plinthor::fail(f.message);
    } catch (const std::bad_alloc&) {
      result = plinthor::fail("template: " + name_ + ": out of memory");
    } catch (const std::exception& ex) {
      result = plinthor::fail("template: " + name_ + ": " + ex.what());
    }
  });
  return result;
}

plinthor::Result<std::string> Template::execute(const Value& data) const {
  std::string out;
  if (auto st = execute(out, data); !st) return plinthor::fail(st.error());
  return out;
}

}  // namespace gotmpl
