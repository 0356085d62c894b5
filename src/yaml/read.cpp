// YAML reading: libyaml turns the text into events; we compose nodes, then
// decode them with YAML 1.1 typing into a tree whose map keys are texts.
#include <yaml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/utf8.h"
#include "gofmt/quote.h"
#include "json/json.h"
#include "gofmt/float_text.h"
#include "yaml/go_compat.h"
#include "yaml/paths.h"
#include "yaml/yaml.h"
#include "yaml/resolve.h"

namespace yaml {

namespace {

using value::Kind;
using value::Value;
using yamlres::Tag;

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

[[noreturn]] void failf(std::string message) { throw Failure{"yaml: " + std::move(message)}; }

std::string errorText(const yaml_parser_t& p) {
  std::size_t line = 0;
  if (p.problem_mark.line != 0) {
    line = p.problem_mark.line;
    // Scanner marks point at the line before the one the problem is on.
    if (p.error == YAML_SCANNER_ERROR) ++line;
  } else if (p.context_mark.line != 0) {
    line = p.context_mark.line;
  }
  std::string where = line != 0 ? "line " + std::to_string(line) + ": " : "";
  return where + (p.problem != nullptr ? p.problem : "unknown problem parsing YAML content");
}

// Go-syntax (%#v) form of a decoded value, as Go's YAML library prints it in
// its error messages.
std::string goSyntax(const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: return "interface {}(nil)";
    case Kind::Bool: return v.asBool() ? "true" : "false";
    case Kind::String: return gofmt::quote(v.asString());
    case Kind::Float64: return gofmt::goFormatFloat(v.asFloat(), 'g');
    case Kind::Uint64: {
      static constexpr char kHex[] = "0123456789abcdef";
      std::string digits;
      for (auto u = v.asUint(); u != 0; u >>= 4) digits.insert(digits.begin(), kHex[u & 0xF]);
      return "0x" + (digits.empty() ? "0" : digits);
    }
    case Kind::List: {
      std::string out = "[]interface {}{";
      bool first = true;
      for (const auto& item : v.asList()->items) {
        if (!first) out += ", ";
        first = false;
        out += goSyntax(item);
      }
      return out + "}";
    }
    case Kind::Map: {
      std::string out = "map[interface {}]interface {}{";
      bool first = true;
      for (const auto& [k, item] : v.asMap()->items) {
        if (!first) out += ", ";
        first = false;
        out += gofmt::quote(k) + ":" + goSyntax(item);
      }
      return out + "}";
    }
    default: return v.isSignedInt() ? std::to_string(v.asInt()) : std::to_string(v.asUint());
  }
}

class Decoder {
 public:
  Value decode(Node* n, int depth) {
    if (depth > kMaxDepth) failf("exceeded max depth of " + std::to_string(kMaxDepth));
    count();
    switch (n->type) {
      case Node::Alias: return decodeAlias(n, depth);
      case Node::Scalar: return scalar(n);
      case Node::Sequence: {
        Value out = Value::newList();
        auto& items = out.asList()->items;
        items.reserve(n->size);
        for (Node* c = n->first; c != nullptr; c = c->next) items.push_back(decode(c, depth + 1));
        return out;
      }
      case Node::Mapping: {
        Value out = Value::newMap();
        mappingInto(n, *out.asMap(), depth);
        return out;
      }
    }
    return Value();
  }

  // The first key-conversion problem; reported only when decoding succeeds.
  std::string keyError;
  // A !!binary scalar decoded to bytes that are not UTF-8.
  bool sawBadUtf8 = false;

  static bool isMerge(const Node* n) {
    return n->type == Node::Scalar && n->value == "<<" &&
           (n->plainImplicit || yamlres::tagOf(n->tag) == Tag::Merge);
  }

  [[noreturn]] static void failWantMap() { failf("map merge requires map or sequence of maps as the value"); }

 private:
  void count() {
    ++decodeCount_;
    if (aliasDepth_ > 0) ++aliasCount_;
    if (aliasCount_ > 100 && decodeCount_ > 1000 &&
        static_cast<double>(aliasCount_) / static_cast<double>(decodeCount_) > allowedAliasRatio()) {
      failf("document contains excessive aliasing");
    }
  }

  // Aliases may make up most of a small document, ever less of a large one.
  double allowedAliasRatio() const {
    constexpr double kLow = 400000, kHigh = 4000000;
    const auto n = static_cast<double>(decodeCount_);
    if (n <= kLow) return 0.99;
    if (n >= kHigh) return 0.10;
    return 0.99 - 0.89 * ((n - kLow) / (kHigh - kLow));
  }

  template <class Fn>
  auto throughAlias(Node* n, Fn fn) {
    if (expanding_.count(n) != 0) failf("anchor '" + std::string(n->value) + "' value contains itself");
    expanding_.insert(n);
    ++aliasDepth_;
    auto result = fn(n->target);
    --aliasDepth_;
    expanding_.erase(n);
    return result;
  }

  Value decodeAlias(Node* n, int depth) {
    return throughAlias(n, [&](Node* t) { return decode(t, depth + 1); });
  }

  void mappingInto(Node* n, value::Map& out, int depth) {
    for (Node* keyNode = n->first; keyNode != nullptr && keyNode->next != nullptr;
         keyNode = keyNode->next->next) {
      Node* valNode = keyNode->next;
      if (isMerge(keyNode)) {
        merge(valNode, out, depth);
        continue;
      }
      Value key = decode(keyNode, depth + 1);
      if (key.isMap() || key.isList()) failf("invalid map key: " + goSyntax(key));
      Value val = decode(valNode, depth + 1);
      std::string text;
      if (keyText(key, val, text)) out.items.insert_or_assign(std::move(text), std::move(val));
    }
  }

  // Into an existing map: mapping nodes set their keys over what is there.
  void mergeOne(Node* n, value::Map& out, int depth) {
    count();
    if (n->type == Node::Alias) {
      if (n->target->type != Node::Mapping) failWantMap();
      throughAlias(n, [&](Node* t) {
        count();
        mappingInto(t, out, depth + 1);
        return 0;
      });
      return;
    }
    mappingInto(n, out, depth);
  }

  void merge(Node* n, value::Map& out, int depth) {
    switch (n->type) {
      case Node::Mapping:
      case Node::Alias:
        if (n->type == Node::Alias && n->target->type != Node::Mapping) failWantMap();
        mergeOne(n, out, depth);
        return;
      case Node::Sequence: {
        // Earlier maps take precedence, so the later ones go in first.
        std::vector<Node*> items;
        for (Node* c = n->first; c != nullptr; c = c->next) items.push_back(c);
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
          Node* c = *it;
          const Node* m = c->type == Node::Alias ? c->target : c;
          if (m->type != Node::Mapping) failWantMap();
          mergeOne(c, out, depth + 1);
        }
        return;
      }
      default: failWantMap();
    }
  }

  static std::string floatKey(double f) {
    if (std::isnan(f)) return ".nan";
    if (std::isinf(f)) return f > 0 ? ".inf" : "-.inf";
    return gofmt::goFormatFloat(f, 'g', 32);
  }

  // Map keys become texts; keys with no text form are noted, not fatal yet.
 public:
  bool keyText(const Value& key, const Value& val, std::string& out) {
    switch (key.kind()) {
      case Kind::String: out = key.asString(); return true;
      case Kind::Bool: out = key.asBool() ? "true" : "false"; return true;
      case Kind::Int: out = std::to_string(key.asInt()); return true;
      case Kind::Float64: out = floatKey(key.asFloat()); return true;
      default: break;
    }
    if (keyError.empty()) {
      keyError = key.isNil() ? "Unsupported map key of type: %!s(<nil>), key: <nil>"
                             : "Unsupported map key of type: uint64, key: " + goSyntax(key);
      keyError += ", value: " + (val.isNil() ? std::string("<nil>") : goSyntax(val));
    }
    return false;
  }

  Value scalar(const Node* n) {
    const Tag tag = n->tag.empty() ? Tag::Other : yamlres::tagOf(n->tag);
    if (n->tag.empty() && !n->plainImplicit) return Value::string(std::string(n->value));
    if (n->tag.empty()) return resolved(yamlres::resolvePlain(n->value), n);
    switch (tag) {
      case Tag::Str:
      case Tag::Merge:
      case Tag::Other: return Value::string(std::string(n->value));
      case Tag::Binary: {
        auto bytes = plinthor::base64Decode(n->value);
        if (!bytes) failf("!!binary value contains invalid base64 data");
        if (!sawBadUtf8 && !json::isValidUtf8(*bytes)) sawBadUtf8 = true;
        return Value::string(std::move(*bytes));
      }
      default: break;
    }
    yamlres::Resolved r = yamlres::resolvePlain(n->value, tag == Tag::Timestamp);
    if (r.tag == tag) return resolved(std::move(r), n);
    if (tag == Tag::Float && r.tag == Tag::Int) {
      const Value& v = r.value;
      return Value::float64(v.isSignedInt() ? static_cast<double>(v.asInt()) : static_cast<double>(v.asUint()));
    }
    failf("cannot decode " + yamlres::shortTag(r.tag) + " `" + std::string(n->value) + "` as a " + yamlres::shortTag(tag));
  }

  static Value resolved(yamlres::Resolved r, const Node* n) {
    // Timestamps stay texts in an untyped tree.
    if (r.tag == Tag::Timestamp) return Value::string(std::string(n->value));
    return std::move(r.value);
  }

 private:
  long decodeCount_ = 0;
  long aliasCount_ = 0;
  int aliasDepth_ = 0;
  std::set<const Node*> expanding_;
};

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kTwoBoms = "\xEF\xBB\xBF\xEF\xBB\xBF";

// Nodes and their texts live in blocks freed together with the composer;
// one allocation per node would dominate the time spent on large files.
class Arena {
 public:
  Node* node() {
    if (used_ == kNodesPerBlock) {
      nodes_.push_back(std::make_unique<Node[]>(kNodesPerBlock));
      used_ = 0;
    }
    return &nodes_.back()[used_++];
  }

  std::string_view text(const char* p, std::size_t n) {
    if (n == 0) return {};
    if (n > kTextBlock / 4) {
      big_.push_back(std::make_unique<char[]>(n));
      std::memcpy(big_.back().get(), p, n);
      return {big_.back().get(), n};
    }
    if (textUsed_ + n > kTextBlock) {
      texts_.push_back(std::make_unique<char[]>(kTextBlock));
      textUsed_ = 0;
    }
    char* dst = texts_.back().get() + textUsed_;
    std::memcpy(dst, p, n);
    textUsed_ += n;
    return {dst, n};
  }

 private:
  static constexpr std::size_t kNodesPerBlock = 1024;
  static constexpr std::size_t kTextBlock = 64 * 1024;
  std::vector<std::unique_ptr<Node[]>> nodes_;
  std::size_t used_ = kNodesPerBlock;
  std::vector<std::unique_ptr<char[]>> texts_;
  std::size_t textUsed_ = kTextBlock;
  std::vector<std::unique_ptr<char[]>> big_;
};

class Composer {
 public:
  // What an event means beyond libyaml's reading of it.
  enum class Track : std::uint8_t {
    Same,       // nothing more
    EmptyRoot,  // this empty collection is the whole document, as Go reads it
  };

  explicit Composer(std::string_view text) : text_(text) {
    // Go's reader takes a byte-order mark after the first character for
    // text, where libyaml drops one that starts a line. Such marks are read
    // as a private-use character the input does not hold, and turned back
    // in every scalar.
    const bool twoMarks = text_.starts_with(kTwoBoms);
    const std::size_t lead = twoMarks ? kTwoBoms.size() : text_.starts_with(kBom) ? kBom.size() : 0;
    if (text_.find(kBom, lead) != std::string_view::npos) hideMarks(lead);
    if (twoMarks) skipLineStarts();
    hasSlashEscape_ = text_.find("\\/") != std::string_view::npos;
    yaml_parser_initialize(&parser_);
    // An empty input reads as a blank line, like any document with no content.
    static const unsigned char kBlank[] = "\n";
    if (text_.empty()) {
      yaml_parser_set_input_string(&parser_, kBlank, 1);
    } else {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text_.data()),
                                   text_.size());
    }
  }
  ~Composer() { yaml_parser_delete(&parser_); }
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;

  // Thrown when the text was rewritten and must be read again.
  struct Retry {};

  // Reads the rewritten text again from its start.
  void restart() {
    yaml_parser_delete(&parser_);
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    hasSlashEscape_ = text_.find("\\/") != std::string_view::npos;
    anchors_.clear();
    shape_.clear();
    cursorChar_ = cursorByte_ = 0;
    checkedTo_ = 0;
  }

  // At the end of a read, successful or not: whether the bulk rewrites
  // hold, as far as the reader got. When one it reached is not where it
  // belongs, they are all dropped and the text must be read again.
  bool guessesHold() {
    if (!guessing_) return true;
    const auto reached = std::max({parser_.mark.index, parser_.problem_mark.index, parser_.context_mark.index});
    // libyaml looks a few characters past its mark.
    const std::size_t limit = std::min(text_.size(), byteAt(reached) + 16);
    if (checkedTo_ < limit && guessIn(checkedTo_, limit)) {
      dropGuesses();
      return false;
    }
    return true;
  }

  // Go checks the %YAML directives one at a time as it reads them, before
  // it looks for the document start.
  void checkDirectives() const {
    if (auto error = detail::versionDirectiveError(text_)) failf(*error);
  }

  // The root node of the first document, or null when there is none.
  Node* compose() {
    struct Open {
      Node* node;
      bool flow;
    };
    std::vector<Open> stack;
    Node* root = nullptr;
    int flowDepth = 0, blockDepth = 0;
    for (;;) {
      yaml_event_t ev;
      if (!yaml_parser_parse(&parser_, &ev)) failParse();
      EventGuard guard{&ev};
      const auto line = ev.start_mark.line;
      const Track seen = track(ev);
      switch (ev.type) {
        case YAML_STREAM_END_EVENT: return root;
        case YAML_DOCUMENT_START_EVENT: checkVersion(ev); break;
        case YAML_DOCUMENT_END_EVENT: return root;
        case YAML_ALIAS_EVENT: {
          Node* n = make(Node::Alias, nullptr, nullptr);
          const auto* anchor = reinterpret_cast<const char*>(ev.data.alias.anchor);
          auto it = anchors_.find(std::string_view(anchor));
          if (it == anchors_.end()) failf("unknown anchor '" + std::string(anchor) + "' referenced");
          n->value = it->first;
          n->target = it->second;
          attach(stack, root, n);
          break;
        }
        case YAML_SCALAR_EVENT: {
          const auto& sc = ev.data.scalar;
          if (hasSlashEscape_ && sc.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE) checkEscapes(ev);
          Node* n = make(Node::Scalar, sc.anchor, sc.tag);
          n->value = keep(reinterpret_cast<const char*>(sc.value), sc.length);
          n->plainImplicit = sc.plain_implicit != 0;
          attach(stack, root, n);
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          const bool isSeq = ev.type == YAML_SEQUENCE_START_EVENT;
          const bool flow = enterCollection(ev, line, flowDepth, blockDepth);
          Node* n = isSeq ? make(Node::Sequence, ev.data.sequence_start.anchor, ev.data.sequence_start.tag)
                          : make(Node::Mapping, ev.data.mapping_start.anchor, ev.data.mapping_start.tag);
          attach(stack, root, n);
          stack.push_back({n, flow});
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
          if (seen == Track::EmptyRoot) return stack.back().node;
          --(stack.back().flow ? flowDepth : blockDepth);
          stack.pop_back();
          break;
        default: break;
      }
    }
  }

  // Decodes the first document straight from the events into d's tree,
  // with no nodes in between. Only for text without anchors or aliases.
  // Decoding problems wait until the document has parsed, as they do when
  // the nodes are composed first.
  Value stream(Decoder& d) {
    struct Frame {
      Value container;
      bool flow = false;
      bool haveKey = false;
      bool mergeKey = false;
      Value key;
    };
    std::vector<Frame> stack;
    Value root;
    int flowDepth = 0, blockDepth = 0;
    std::optional<std::string> deferred;
    auto attempt = [&](auto&& fn) {
      if (deferred) return;
      try {
        fn();
      } catch (const Failure& f) {
        deferred = f.message;
      }
    };
    auto deliver = [&](Value v) {
      if (stack.size() > static_cast<std::size_t>(kMaxDepth)) failf("exceeded max depth of " + std::to_string(kMaxDepth));
      if (stack.empty()) {
        root = std::move(v);
        return;
      }
      Frame& f = stack.back();
      if (f.container.isList()) {
        f.container.asList()->items.push_back(std::move(v));
        return;
      }
      if (!f.haveKey) {
        if (v.isMap() || v.isList()) failf("invalid map key: " + goSyntax(v));
        f.haveKey = true;
        f.key = std::move(v);
        return;
      }
      f.haveKey = false;
      auto& out = f.container.asMap()->items;
      if (f.mergeKey) {
        f.mergeKey = false;
        mergeInto(v, out);
        return;
      }
      std::string text;
      if (d.keyText(f.key, v, text)) out.insert_or_assign(std::move(text), std::move(v));
    };
    for (;;) {
      yaml_event_t ev;
      if (!yaml_parser_parse(&parser_, &ev)) failParse();
      EventGuard guard{&ev};
      const auto line = ev.start_mark.line;
      const Track seen = track(ev);
      switch (ev.type) {
        case YAML_STREAM_END_EVENT:
        case YAML_DOCUMENT_END_EVENT:
          if (deferred) throw Failure{*deferred};
          return root;
        case YAML_DOCUMENT_START_EVENT: checkVersion(ev); break;
        case YAML_ALIAS_EVENT: failf("unknown anchor '" + std::string(reinterpret_cast<const char*>(ev.data.alias.anchor)) + "' referenced");
        case YAML_SCALAR_EVENT: {
          const auto& sc = ev.data.scalar;
          if (hasSlashEscape_ && sc.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE) checkEscapes(ev);
          Node n;
          n.type = Node::Scalar;
          n.plainImplicit = sc.plain_implicit != 0;
          if (sc.tag != nullptr) n.tag = reinterpret_cast<const char*>(sc.tag);
          n.value = standIns_.empty() ? std::string_view(reinterpret_cast<const char*>(sc.value), sc.length)
                                      : keep(reinterpret_cast<const char*>(sc.value), sc.length);
          attempt([&] {
            if (!stack.empty() && stack.back().container.isMap() && !stack.back().haveKey && Decoder::isMerge(&n)) {
              stack.back().haveKey = stack.back().mergeKey = true;
              return;
            }
            deliver(d.scalar(&n));
          });
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          const bool isSeq = ev.type == YAML_SEQUENCE_START_EVENT;
          const bool flow = enterCollection(ev, line, flowDepth, blockDepth);
          stack.push_back({isSeq ? Value::newList() : Value::newMap(), flow});
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          if (seen == Track::EmptyRoot) return std::move(stack.back().container);
          Frame f = std::move(stack.back());
          stack.pop_back();
          --(f.flow ? flowDepth : blockDepth);
          attempt([&] { deliver(std::move(f.container)); });
          break;
        }
        default: break;
      }
    }
  }

  // True when the text cannot hold an anchor or an alias.
  bool plainTree() const {
    // Two scans for one character each: a scan for either of two tests
    // every byte against the set one call at a time.
    return text_.find('&') == std::string_view::npos && text_.find('*') == std::string_view::npos;
  }

 private:
  // A merge key's decoded value set over the map's entries: a map, or a
  // list of maps where earlier ones take precedence.
  static void mergeInto(const Value& v, std::map<std::string, Value>& out) {
    if (v.isMap()) {
      for (const auto& [k, item] : v.asMap()->items) out.insert_or_assign(k, item);
      return;
    }
    if (!v.isList()) Decoder::failWantMap();
    const auto& items = v.asList()->items;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (!it->isMap()) Decoder::failWantMap();
      for (const auto& [k, item] : it->asMap()->items) out.insert_or_assign(k, item);
    }
  }

  // The open collections, as far as the checks below need them.
  struct Shape {
    bool seq = false;
    bool flow = false;
    bool plain = false;      // no anchor and no tag
    bool flowValue = false;  // the value of a flow mapping entry
    bool blockValue = false;  // the value of a block mapping entry
    bool keyless = false;    // on the line of "---", where no key may start
    bool onePair = false;    // the map of a "key: value" inside a flow sequence
    std::size_t line = 0, column = 0, index = 0;
    std::size_t children = 0;  // nodes so far (keys and values of a map)
  };

  // Follows the open collections and catches, before they are decoded, the
  // readings where Go's scanner and libyaml's part: rewrites the text and
  // throws Retry, fails with Go's error, or tells the caller to stop.
  Track track(const yaml_event_t& ev) {
    switch (ev.type) {
      case YAML_SCALAR_EVENT: {
        const auto& sc = ev.data.scalar;
        if (sc.tag != nullptr) checkTag(ev.start_mark);
        if (guessing_) checkGuesses(ev, sc.tag != nullptr);
        if (shape_.empty()) return Track::Same;
        Shape& top = shape_.back();
        if (top.flow && sc.style == YAML_PLAIN_SCALAR_STYLE && std::memchr(sc.value, '?', sc.length) != nullptr) {
          endAtQuestionMark(ev);
        }
        addChild(top, ev.start_mark);
        return Track::Same;
      }
      case YAML_ALIAS_EVENT:
        if (!shape_.empty()) addChild(shape_.back(), ev.start_mark);
        return Track::Same;
      case YAML_DOCUMENT_START_EVENT:
        docStartLine_ = ev.data.document_start.implicit != 0 ? -1 : static_cast<long>(ev.start_mark.line);
        return Track::Same;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool isSeq = ev.type == YAML_SEQUENCE_START_EVENT;
        const yaml_char_t* tag = isSeq ? ev.data.sequence_start.tag : ev.data.mapping_start.tag;
        const yaml_char_t* anchor = isSeq ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor;
        if (tag != nullptr) checkTag(ev.start_mark);
        if (guessing_) checkGuesses(ev, tag != nullptr);
        Shape s;
        s.seq = isSeq;
        s.flow = isSeq ? ev.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE
                       : ev.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
        s.plain = tag == nullptr && anchor == nullptr;
        s.line = ev.start_mark.line;
        s.column = ev.start_mark.column;
        s.index = ev.start_mark.index;
        if (!shape_.empty()) {
          Shape& top = shape_.back();
          s.flowValue = top.flow && !top.seq && top.children % 2 == 1;
          s.blockValue = !top.flow && !top.seq && top.children % 2 == 1;
          addChild(top, ev.start_mark);
        } else {
          s.keyless = docStartLine_ == static_cast<long>(s.line);
        }
        shape_.push_back(s);
        return Track::Same;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        const Shape s = shape_.back();
        shape_.pop_back();
        if (s.flow && s.plain && s.children == 0 && !shape_.empty()) return emptyKey(s, ev.end_mark);
        return Track::Same;
      }
      default: return Track::Same;
    }
  }

  static void addChild(Shape& top, const yaml_mark_t& at) {
    // A flow map whose first key starts where it does has no brace.
    if (top.children == 0 && top.flow && !top.seq && at.index == top.index) top.onePair = true;
    ++top.children;
  }

  // Go's scanner hands out an empty "[]" or "{}" that starts a simple key
  // before it has seen the ':' after it, unless a simple key begun earlier
  // on the same line keeps it reading. The collection then stands on its
  // own, and the key and value that follow it are out of place.
  Track emptyKey(const Shape& e, const yaml_mark_t& end) {
    Shape& p = shape_.back();
    if (p.seq || p.children % 2 == 0) return Track::Same;  // not a key
    const std::size_t from = byteAt(e.index), to = byteAt(end.index);
    std::size_t after = to;
    while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) ++after;
    std::size_t before = from;
    while (before > 0 && (text_[before - 1] == ' ' || text_[before - 1] == '\t')) --before;
    // Only a simple key: ':' after it on its line (and in a flow
    // collection no '?' before it).
    if (after >= text_.size() || text_[after] != ':') return Track::Same;
    if (!p.flow) {
      if (p.children > 1) failf(lineOf(e.line, false) + "did not find expected key");
      if (shape_.size() == 1) return Track::EmptyRoot;
      const Shape& owner = shape_[shape_.size() - 2];
      // A list at its key's indentation ends where the key turns up.
      const bool indentless = owner.seq && shape_.size() >= 3 && !shape_[shape_.size() - 3].seq &&
                              shape_[shape_.size() - 3].column == owner.column;
      failf(lineOf(e.line, false) +
            (owner.seq && !indentless ? "did not find expected '-' indicator" : "did not find expected key"));
    }
    if (before > 0 && text_[before - 1] == '?') return Track::Same;
    for (const Shape& s : shape_) {
      // An opening bracket earlier on the line, where a key may start.
      if (s.flow && s.line == e.line && !s.flowValue && !s.keyless && !(s.blockValue && afterSimpleKey(s)) &&
          opensWithBracket(s)) {
        return Track::Same;
      }
    }
    const Shape& list = opensWithBracket(p) || shape_.size() < 2 ? p : shape_[shape_.size() - 2];
    failf(lineOf(e.line != 0 ? e.line : list.line, false) +
          (list.seq ? "did not find expected ',' or ']'" : "did not find expected ',' or '}'"));
  }

  // Whether a value follows the ':' of a simple key on its line, where no
  // other key may start (after a ':' that begins its line, one may).
  bool afterSimpleKey(const Shape& s) {
    std::size_t at = byteAt(s.index);
    while (at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t')) --at;
    if (at == 0 || text_[at - 1] != ':') return false;
    --at;
    while (at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t')) --at;
    return at > 0 && text_[at - 1] != '\n' && text_[at - 1] != '\r';
  }

  // Whether a flow collection opens with its bracket, rather than being the
  // one-entry map of a "key: value" inside a flow sequence.
  bool opensWithBracket(const Shape& s) {
    if (s.seq) return true;
    if (s.onePair) return false;
    const std::size_t at = byteAt(s.index);
    return at < text_.size() && text_[at] == '{';
  }

  // Go ends a plain scalar in a flow collection at a '?', which then reads
  // as a key indicator where a ',' or the closing bracket belongs. The
  // wrong closing bracket in its place gives libyaml's parser that error at
  // that spot.
  [[noreturn]] void endAtQuestionMark(const yaml_event_t& ev) {
    const Shape& top = shape_.back();
    const char wrong = !top.seq && opensWithBracket(top) ? ']' : '}';
    const std::size_t from = byteAt(ev.start_mark.index), to = byteAt(ev.end_mark.index);
    const std::size_t at = text_.find('?', from);
    if (at >= to) failf("unexpected '?' in a scalar");  // not reached: the scalar holds one
    own();
    owned_[at] = wrong;
    text_ = owned_;
    throw Retry{};
  }

  // Go reads ',', '[' and ']' into a tag; a tag of the event starting at
  // mark (after its anchor, if any) gets them escaped.
  void checkTag(const yaml_mark_t& mark) {
    int flowDepth = 0;
    for (const Shape& s : shape_) flowDepth += s.flow ? 1 : 0;
    retagAt(tagStart(mark), flowDepth);
  }

  // The byte of the tag of the event starting at mark.
  std::size_t tagStart(const yaml_mark_t& mark) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t at = byteAt(mark.index);
    if (at < text_.size() && text_[at] == '&') {
      while (at < text_.size() && !blank(text_[at])) ++at;
      while (at < text_.size() && blank(text_[at])) ++at;
    }
    return at;
  }

  // Escapes the tag at `at` and, in bulk, every later tag the lexical pass
  // finds that needs it; one read per tag would make the time quadratic.
  void retagAt(std::size_t at, int flowDepth) {
    auto escaped = detail::escapeTagPunctuation(text_, at);
    if (!escaped) return;
    if (!noGuesses_ && (tagGuess_ || !hasLowerTagEscape())) {
      if (!guessing_) fallback_ = *escaped;
      guessing_ = tagGuess_ = true;
      owned_ = detail::escapeTagsLower(text_, detail::guessTokens(text_, at, flowDepth, false).tags);
    } else {
      owned_ = std::move(*escaped);
    }
    text_ = owned_;
    throw Retry{};
  }

  bool hasLowerTagEscape() const {
    for (auto at = text_.find('%'); at != std::string_view::npos; at = text_.find('%', at + 1)) {
      if (detail::isLowerTagEscape(text_, at)) return true;
    }
    return false;
  }

  // Bulk rewrites are told from the input's own text: the quote escape
  // letter is one the input never writes after a backslash, and tags get
  // lower-case escapes only when the input holds none.
  std::string_view quoteMark() const { return {quoteMark_, 2}; }

  // Whether [from, to) holds a bulk rewrite.
  bool guessIn(std::size_t from, std::size_t to) const {
    const std::string_view span = text_.substr(from, to - from);
    if (quoteGuess_ && span.find(quoteMark()) != std::string_view::npos) return true;
    if (tagGuess_) {
      for (auto at = span.find('%'); at != std::string_view::npos; at = span.find('%', at + 1)) {
        if (detail::isLowerTagEscape(text_, from + at)) return true;
      }
    }
    return false;
  }

  // Each bulk rewrite must sit in a tag, or be an escape of a
  // double-quoted scalar (one decoded stand-in for each); anything else
  // means the lexical pass misread the text.
  void checkGuesses(const yaml_event_t& ev, bool tagged) {
    std::size_t at = byteAt(ev.start_mark.index);
    if (at < checkedTo_) dropGuessesAndRetry();
    if (tagged) {
      at = tagStart(ev.start_mark);
      if (guessIn(checkedTo_, at)) dropGuessesAndRetry();
      checkedTo_ = detail::goTagEnd(text_, at);
    }
    if (ev.type != YAML_SCALAR_EVENT || ev.data.scalar.style != YAML_DOUBLE_QUOTED_SCALAR_STYLE) return;
    const std::size_t end = std::min(byteAt(ev.end_mark.index), text_.size());
    if (end < checkedTo_) dropGuessesAndRetry();
    const std::string_view raw = text_.substr(checkedTo_, end - checkedTo_);
    const bool holdsTag = tagGuess_ && [&] {
      const bool saved = quoteGuess_;
      quoteGuess_ = false;
      const bool found = guessIn(checkedTo_, end);
      quoteGuess_ = saved;
      return found;
    }();
    if (holdsTag || (quoteGuess_ && count(raw, quoteMark()) !=
                                        count({reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length},
                                              quoteDecoded_))) {
      dropGuessesAndRetry();
    }
    checkedTo_ = end;
  }

  static std::size_t count(std::string_view s, std::string_view what) {
    std::size_t n = 0;
    for (auto at = s.find(what); at != std::string_view::npos; at = s.find(what, at + what.size())) ++n;
    return n;
  }

  // Back to the text as it was before the first bulk rewrite, with only
  // the rewrite the reader asked for; no more bulk rewrites.
  void dropGuesses() {
    owned_ = std::move(fallback_);
    text_ = owned_;
    guessing_ = quoteGuess_ = tagGuess_ = false;
    noGuesses_ = true;
  }

  [[noreturn]] void dropGuessesAndRetry() {
    dropGuesses();
    throw Retry{};
  }

  // A libyaml error: rewritten and read again where Go reads on, else the
  // reader's error.
  [[noreturn]] void failParse() {
    const std::string_view problem = parser_.problem != nullptr ? parser_.problem : "";
    const std::string_view context = parser_.context != nullptr ? parser_.context : "";
    if (problem == "found unexpected ':'") {
      const std::size_t at = byteAt(parser_.problem_mark.index);
      if (at < text_.size() && text_[at] == ':') {
        if (colonStandIn_.empty()) colonStandIn_ = standIn();
        if (!colonStandIn_.empty()) {
          if (standIns_.empty() || standIns_.back().first != colonStandIn_) standIns_.push_back({colonStandIn_, ":"});
          own();
          detail::hideFlowColons(owned_, at, colonStandIn_);
          text_ = owned_;
          throw Retry{};
        }
      }
    } else if (problem == "found unknown escape character") {
      const std::size_t at = byteAt(parser_.problem_mark.index);
      if (at + 1 < text_.size() && text_[at] == '\\' && text_[at + 1] == '\'') {
        if (quoteLetter_ == 0) {
          std::string decoded;
          if (auto letter = detail::spareEscapeLetter(text_, decoded)) {
            quoteLetter_ = *letter;
            quoteMark_[1] = quoteLetter_;
            quoteDecoded_ = decoded;
            standIns_.push_back({decoded, "'"});
          }
        }
        if (quoteLetter_ != 0) {
          own();
          if (noGuesses_) {
            detail::replaceQuoteEscapes(owned_, at, quoteLetter_);
          } else {
            // Every later escape the lexical pass finds goes too: one read
            // per scalar would make the time quadratic.
            if (!guessing_) {
              fallback_ = owned_;
              detail::replaceQuoteEscapes(fallback_, at, quoteLetter_);
            }
            guessing_ = quoteGuess_ = true;
            for (const std::size_t b : detail::guessTokens(text_, at, parser_.flow_level, true).quoteEscapes) {
              owned_[b + 1] = quoteLetter_;
            }
          }
          text_ = owned_;
          throw Retry{};
        }
      }
    } else if (context == "while scanning a tag" && problem == "did not find expected whitespace or line break") {
      retagAt(byteAt(parser_.context_mark.index), parser_.flow_level);
    }
    failf(errorText(parser_));
  }

  // A stand-in character the text and the other stand-ins do not hold.
  std::string standIn() const {
    std::string taken;
    for (const auto& [s, original] : standIns_) taken += s;
    return detail::freshStandIn(text_, taken);
  }

  void own() {
    if (text_.data() == owned_.data() && text_.size() == owned_.size()) return;
    owned_.assign(text_);
    text_ = owned_;
  }

  struct EventGuard {
    yaml_event_t* ev;
    ~EventGuard() { yaml_event_delete(ev); }
  };

  // Counts one more open sequence or mapping of its style (flow or block)
  // and fails past the nesting limit; returns whether it is a flow one.
  static bool enterCollection(const yaml_event_t& ev, std::size_t line, int& flowDepth, int& blockDepth) {
    const bool flow = ev.type == YAML_SEQUENCE_START_EVENT ? ev.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE
                                                           : ev.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
    if (++(flow ? flowDepth : blockDepth) > kMaxDepth) {
      failf(lineOf(line, true) + "exceeded max depth of " + std::to_string(kMaxDepth));
    }
    return flow;
  }

  // Only YAML 1.1 documents (or ones that name no version) are read.
  static void checkVersion(const yaml_event_t& ev) {
    const auto* vd = ev.data.document_start.version_directive;
    if (vd != nullptr && (vd->major != 1 || vd->minor != 1)) {
      failf(lineOf(ev.start_mark.line, false) + "found incompatible YAML document");
    }
  }

  static std::string lineOf(std::size_t line, bool scanner) {
    if (line == 0) return "";
    return "line " + std::to_string(scanner ? line + 1 : line) + ": ";
  }

  // Go's scanner tests for a byte-order mark at the start of its buffer, not
  // at the read position. When the text begins with two marks, the buffer
  // begins with the second one for as long as it holds the first block of
  // input, and every time the scanner looks for the next token at the start
  // of a line it drops that line's first character. libyaml drops a mark
  // found there, so each such character becomes a mark. A character that a
  // scalar spans, or a space (dropping it or skipping it as blank ends at
  // the same column), is left alone.
  void skipLineStarts() {
    // Bytes of input in Go's first block, the leading mark included.
    constexpr std::size_t kFirstBlock = 512;
    if (owned_.empty()) {
      owned_.assign(text_);
      text_ = owned_;
    }
    std::size_t from = kTwoBoms.size();
    std::ptrdiff_t grown = 0;  // bytes added by the replacements so far
    for (;;) {
      std::size_t at = owned_.find_first_of("\r\n", from);
      if (at == std::string::npos) return;
      std::size_t start = at + 1;
      if (owned_[at] == '\r' && start < owned_.size() && owned_[start] == '\n') ++start;
      if (start >= owned_.size() || static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) - grown) >= kFirstBlock) {
        return;
      }
      from = start;
      if (owned_[start] == ' ') continue;
      const char c = owned_[start];
      auto spanned = scalarSpans(start, c == '\n' || c == '\r' || c == '\t');
      if (!spanned) return;  // the scanner fails before this line
      if (*spanned > start) {
        from = *spanned - 1;  // every line start inside the scalar is spanned too
        continue;
      }
      if (*spanned == start) continue;
      std::size_t width = 1;
      if (owned_[start] != '\r' && owned_[start] != '\n') {
        while (start + width < owned_.size() && (static_cast<unsigned char>(owned_[start + width]) & 0xC0) == 0x80) {
          ++width;
        }
      }
      owned_.replace(start, width, kBom);
      text_ = owned_;
      grown += static_cast<std::ptrdiff_t>(kBom.size()) - static_cast<std::ptrdiff_t>(width);
      from = start + kBom.size();
    }
  }

  // Where a scalar token of owned_ that spans the byte offset `at` ends; `at`
  // itself when, for a blank character there, a plain or block scalar before
  // it reads on through blanks up to it; 0 when neither; nothing when the
  // scanner fails first.
  std::optional<std::size_t> scalarSpans(std::size_t at, bool blank) {
    std::size_t index = 0;  // libyaml's character index: after the leading mark
    std::vector<std::size_t> byteOf;  // byte offset of each character index
    for (std::size_t i = kBom.size(); i < at; ++i) {
      if ((static_cast<unsigned char>(owned_[i]) & 0xC0) != 0x80) {
        byteOf.push_back(i);
        ++index;
      }
    }
    // Only blanks and line breaks from character `from` up to `at`.
    auto blanksUpTo = [&](std::size_t from) {
      if (from >= byteOf.size()) return true;
      return owned_.find_first_not_of(" \t\r\n", byteOf[from]) >= at;
    };
    bool readsOn = false;  // the last token is a plain or block scalar
    yaml_parser_t p;
    yaml_parser_initialize(&p);
    yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(owned_.data()), owned_.size());
    std::optional<std::size_t> result;
    for (;;) {
      yaml_token_t tok;
      if (!yaml_parser_scan(&p, &tok)) break;
      const bool end = tok.type == YAML_STREAM_END_TOKEN;
      const auto first = tok.start_mark.index, last = tok.end_mark.index;
      const bool scalar = tok.type == YAML_SCALAR_TOKEN;
      const bool quoted = scalar && (tok.data.scalar.style == YAML_SINGLE_QUOTED_SCALAR_STYLE ||
                                     tok.data.scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE);
      yaml_token_delete(&tok);
      if (scalar && first < index && last > index) {
        // The byte after the token's last character.
        std::size_t b = at;
        for (auto n = last - index; n > 0 && b < owned_.size(); --n) {
          ++b;
          while (b < owned_.size() && (static_cast<unsigned char>(owned_[b]) & 0xC0) == 0x80) ++b;
        }
        result = std::max(b, at + 1);
        break;
      }
      if (end || first >= index) {
        result = 0;
        break;
      }
      readsOn = scalar && !quoted && blank && blanksUpTo(last);
    }
    if (result && *result == 0 && readsOn) result = at;
    yaml_parser_delete(&p);
    return result;
  }

  void hideMarks(std::size_t lead) {
    // A private-use character is three bytes like the mark, so offsets stay put.
    const std::string seq = detail::freshStandIn(text_);
    if (seq.empty()) return;
    owned_.assign(text_);
    for (auto at = owned_.find(kBom, lead); at != std::string::npos; at = owned_.find(kBom, at + 3)) {
      owned_.replace(at, 3, seq);
    }
    standIns_.push_back({seq, std::string(kBom)});
    text_ = owned_;
  }

  // A scalar's text in the arena, with every stand-in turned back.
  std::string_view keep(const char* p, std::size_t n) {
    std::string_view s(p, n);
    if (standIns_.empty()) return arena_.text(p, n);
    std::string restored;
    for (const auto& [standIn, original] : standIns_) {
      const std::string_view from = restored.empty() ? s : std::string_view(restored);
      auto at = from.find(standIn);
      if (at == std::string_view::npos) continue;
      std::string next(from.substr(0, at));
      for (; at != std::string_view::npos;) {
        next += original;
        const std::size_t after = at + standIn.size();
        at = from.find(standIn, after);
        next += from.substr(after, (at == std::string_view::npos ? from.size() : at) - after);
      }
      restored = std::move(next);
    }
    if (restored.empty()) return arena_.text(p, n);
    return arena_.text(restored.data(), restored.size());
  }

  // Byte offset of a character index (libyaml counts characters, after a
  // leading byte-order mark). Scalars arrive in order, so we walk forwards.
  std::size_t byteAt(std::size_t charIndex) {
    if (charIndex < cursorChar_) cursorChar_ = 0, cursorByte_ = 0;
    if (cursorChar_ == 0 && cursorByte_ == 0 && text_.starts_with(kBom)) cursorByte_ = kBom.size();
    while (cursorChar_ < charIndex && cursorByte_ < text_.size()) {
      ++cursorByte_;
      while (cursorByte_ < text_.size() && (static_cast<unsigned char>(text_[cursorByte_]) & 0xC0) == 0x80) {
        ++cursorByte_;
      }
      ++cursorChar_;
    }
    return cursorByte_;
  }

  // Go's YAML scanner knows no "\/" escape; libyaml does.
  void checkEscapes(const yaml_event_t& ev) {
    const std::size_t from = byteAt(ev.start_mark.index);
    const std::size_t to = std::min(byteAt(ev.end_mark.index), text_.size());
    std::size_t line = ev.start_mark.line;
    for (std::size_t i = from + 1; i + 1 < to; ++i) {
      const char c = text_[i];
      if (c == '\n') {
        ++line;
      } else if (c == '\r') {
        if (text_[i + 1] != '\n') ++line;
      } else if (c == '\\') {
        if (text_[i + 1] == '/') {
          // The message names the line of the backslash, counted from one;
          // on the first line it names none.
          failf((line != 0 ? "line " + std::to_string(line + 1) + ": " : std::string()) +
                "found unknown escape character");
        }
        if (text_[i + 1] == '\n' || text_[i + 1] == '\r') continue;
        ++i;
      }
    }
  }

  Node* make(Node::Type type, const yaml_char_t* anchor, const yaml_char_t* tag) {
    Node* n = arena_.node();
    n->type = type;
    if (tag != nullptr) n->tag = keep(reinterpret_cast<const char*>(tag), std::strlen(reinterpret_cast<const char*>(tag)));
    // An anchor names the node from its start, so an alias inside it sees it.
    if (anchor != nullptr) {
      const auto* a = reinterpret_cast<const char*>(anchor);
      anchors_.insert_or_assign(std::string(a), n);
    }
    return n;
  }

  template <class Stack>
  static void attach(Stack& stack, Node*& root, Node* n) {
    if (stack.empty()) {
      root = n;
      return;
    }
    Node* parent = stack.back().node;
    if (parent->last == nullptr) {
      parent->first = n;
    } else {
      parent->last->next = n;
    }
    parent->last = n;
    ++parent->size;
  }

  std::string_view text_;
  std::string owned_;  // the input as rewritten, when it is
  // Characters put in the text for others, and the texts they stand for.
  std::vector<std::pair<std::string, std::string>> standIns_;
  std::string colonStandIn_;
  char quoteLetter_ = 0;  // the escape letter written for "\'"
  char quoteMark_[2] = {'\\', 0};  // a backslash and quoteLetter_
  std::string quoteDecoded_;  // what that escape decodes to
  // Bulk rewrites made on a lexical guess, checked as the reader meets them.
  bool guessing_ = false, quoteGuess_ = false, tagGuess_ = false;
  bool noGuesses_ = false;  // a guess proved wrong: one rewrite per read
  std::string fallback_;    // the text with only the rewrites the reader asked for
  std::size_t checkedTo_ = 0;  // bulk rewrites before this byte are checked
  std::vector<Shape> shape_;
  long docStartLine_ = -1;  // the line of an explicit "---"
  bool hasSlashEscape_ = false;
  std::size_t cursorChar_ = 0, cursorByte_ = 0;
  yaml_parser_t parser_;
  Arena arena_;
  std::map<std::string, Node*, std::less<>> anchors_;
};

// NaN and infinities have no JSON form; the converted tree must not hold them.
plinthor::Status checkFinite(const Value& v, int depth = 0) {
  if (depth > kMaxDepth) return plinthor::ok();
  if (v.kind() == Kind::Float64 && (std::isnan(v.asFloat()) || std::isinf(v.asFloat()))) {
    return plinthor::fail("json: unsupported value: " + gofmt::goFormatFloat(v.asFloat(), 'g'));
  }
  if (v.isList()) {
    for (const auto& item : v.asList()->items) {
      if (auto st = checkFinite(item, depth + 1); !st) return st;
    }
  } else if (v.isMap()) {
    for (const auto& [k, item] : v.asMap()->items) {
      if (auto st = checkFinite(item, depth + 1); !st) return st;
    }
  }
  return plinthor::ok();
}

// Numbers of the typed tree as float64, as a JSON round trip leaves them.
void toFloatTree(Value& v) {
  switch (v.kind()) {
    case Kind::Int: v = Value::float64(static_cast<double>(v.asInt())); return;
    case Kind::Uint64: v = Value::float64(static_cast<double>(v.asUint())); return;
    case Kind::List:
      for (auto& item : v.asList()->items) toFloatTree(item);
      return;
    case Kind::Map:
      for (auto& [k, item] : v.asMap()->items) toFloatTree(item);
      return;
    default: return;
  }
}

plinthor::Result<Value> libyamlDecode(std::string_view text, bool withKeyErrors, bool* badUtf8) {
  try {
    Composer composer(text);
    composer.checkDirectives();
    for (;;) {
      try {
        Decoder d;
        Value v;
        if (composer.plainTree()) {
          v = composer.stream(d);
        } else {
          Node* root = composer.compose();
          if (root != nullptr) v = d.decode(root, 0);
        }
        if (!composer.guessesHold()) throw Composer::Retry{};
        if (withKeyErrors && !d.keyError.empty()) return plinthor::fail(d.keyError);
        if (badUtf8 != nullptr) *badUtf8 = d.sawBadUtf8;
        return v;
      } catch (const Composer::Retry&) {
        composer.restart();
      } catch (const Failure&) {
        if (composer.guessesHold()) throw;
        composer.restart();
      }
    }
  } catch (const Failure& f) {
    return plinthor::fail(f.message);
  } catch (const std::exception& e) {
    return plinthor::fail(std::string("yaml: ") + e.what());
  }
}

plinthor::Result<Value> decodeTyped(std::string_view text, bool withKeyErrors, bool* badUtf8 = nullptr) {
  if (auto quick = detail::quickBlockRead(text)) {
    if (badUtf8 != nullptr) *badUtf8 = false;
    return std::move(*quick);
  }
  return libyamlDecode(text, withKeyErrors, badUtf8);
}

}  // namespace

namespace detail {

plinthor::Result<value::Value> libyamlDecodeTyped(std::string_view text, bool strictKeys) {
  return libyamlDecode(text, strictKeys, nullptr);
}

}  // namespace detail

plinthor::Result<value::Value> yamlDecodeTyped(std::string_view text, bool strictKeys) {
  return decodeTyped(text, strictKeys);
}

plinthor::Result<std::string> yamlToJson(std::string_view text) {
  auto typed = decodeTyped(text, true);
  if (!typed) return plinthor::fail(typed.error());
  return json::marshalJson(*typed);
}

plinthor::Result<value::Value> yamlToTree(std::string_view text) {
  bool badUtf8 = false;
  auto typed = decodeTyped(text, true, &badUtf8);
  if (!typed) return plinthor::fail(typed.error());
  if (auto st = checkFinite(*typed); !st) return plinthor::fail(st.error());
  toFloatTree(*typed);
  // JSON text holds no bad UTF-8: those bytes come back as U+FFFD.
  if (badUtf8) json::coerceTreeUtf8(*typed);
  return typed;
}

}  // namespace yaml
