// Reading libyaml's events into nodes, or straight into a tree, with Go's
// nesting limit and the checks every scalar gets.
#include "yaml/compose.h"

#include <cstring>

#include "yaml/go_compat.h"
#include "yaml/go_syntax.h"

namespace yaml::detail {

using value::Value;

// Leaves the parser ready at the start of the text, so compose or stream can follow directly.
// text_ stays a view of the caller's bytes until a rewrite copies them into owned_, so those bytes
// must outlive the reading.
Composer::Composer(std::string_view text) : text_(text) {
  // Go's reader takes a byte-order mark after the first character for
  // text, where libyaml drops one that starts a line. Such marks are read
  // as a private-use character the input does not hold, and turned back
  // in every scalar.
  const bool twoMarks = text_.starts_with(kTwoBoms);
  // Bytes of leading marks that stay as they are: 0 without a mark, 3 for one, 6 for two.
  const std::size_t lead = twoMarks ? kTwoBoms.size() : text_.starts_with(kBom) ? kBom.size() : 0;
  if (text_.find(kBom, lead) != std::string_view::npos) hideMarks(lead);
  if (twoMarks) skipLineStarts();
  startParser();
}

// libyaml reads the bytes of text_ in place, so they must not move or change while this parser is
// in use. A rewrite therefore has to be followed by restart.
void Composer::startParser() {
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

// The old parser is deleted first because startParser initializes the same parser_ again. Anchors
// go because they point at nodes of the abandoned read, and the cursor because its offsets belong
// to the old text. standIns_ stays: the rewritten text still holds those characters, and keep must
// turn them back.
void Composer::restart() {
  yaml_parser_delete(&parser_);
  startParser();
  anchors_.clear();
  shape_.clear();
  flowDepth_ = blockDepth_ = 0;
  cursorChar_ = cursorByte_ = 0;
  checkedTo_ = 0;
}

void Composer::checkDirectives() const {
  if (auto error = detail::versionDirectiveError(text_)) failf(*error);
}

Composer::Track Composer::nextEvent(yaml_event_t& ev) {
  if (!yaml_parser_parse(&parser_, &ev)) failParse();
  // The callers set up their EventGuard only after this returns, so an event that track rejects
  // has to be freed here.
  try {
    return track(ev);
  } catch (...) {
    yaml_event_delete(&ev);
    throw;
  }
}

// Each node is attached to its parent when its start event arrives, and its children follow while
// it is on top of the stack. Reading stops at the end of the first document, so later documents
// are not parsed.
Node* Composer::compose() {
  std::vector<Node*> stack;  // the open collections
  Node* root = nullptr;
  for (;;) {
    yaml_event_t ev;
    const Track seen = nextEvent(ev);
    EventGuard guard{&ev};
    switch (ev.type) {
      case YAML_STREAM_END_EVENT: return root;
      case YAML_DOCUMENT_START_EVENT: checkVersion(ev); break;
      case YAML_DOCUMENT_END_EVENT: return root;
      case YAML_ALIAS_EVENT: {
        Node* n = make(Node::Alias, nullptr, nullptr);
        const auto* anchor = reinterpret_cast<const char*>(ev.data.alias.anchor);
        // The target is fixed here, while reading. In "[&x 1, *x, &x 2]" the alias keeps the node
        // of 1, because make only replaces the map entry when the name comes up again. The node's
        // value views the key in anchors_, so it holds until restart clears the map.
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
        Node* n = isSeq ? make(Node::Sequence, ev.data.sequence_start.anchor, ev.data.sequence_start.tag)
                        : make(Node::Mapping, ev.data.mapping_start.anchor, ev.data.mapping_start.tag);
        // Attaching comes before the push; the other way round the node would become its own
        // parent.
        attach(stack, root, n);
        stack.push_back(n);
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        // The collection on top of the stack is returned rather than root, since the two differ
        // when the empty collection is a key: in "{}: 1" libyaml has already opened a block map
        // around the "{}".
        if (seen == Track::EmptyRoot) return stack.back();
        stack.pop_back();
        break;
      default: break;
    }
  }
}

// Keeps one frame per open collection and hands each finished value to the frame below it.
// Decoder::count is not called: its limit needs nodes reached through aliases, and there are none
// here.
Composer::Value Composer::stream(Decoder& d) {
  struct Frame {
    Value container;
    bool haveKey = false;
    bool mergeKey = false;
    Value key;
  };
  std::vector<Frame> stack;
  Value root;
  std::optional<std::string> deferred;
  // Only the first decoding failure is kept, and once there is one no more values are decoded.
  // Events are still read to the end of the document, so a syntax error further on is reported
  // instead of it.
  auto attempt = [&](auto&& fn) {
    if (deferred) return;
    try {
      fn();
    } catch (const Failure& f) {
      deferred = f.message;
    }
  };
  auto deliver = [&](Value v) {
    // The stack size is the depth of the value being delivered, counted as in Decoder::decode: 0
    // for the root, 1 for its items. A finished collection is popped before it is delivered, so it
    // counts at its own depth, not its children's.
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
    // In a map, deliveries alternate: the first is held as the key and the next completes the
    // entry.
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
    // A repeated key takes the later value, and merged entries follow the same order: "a: 1" and
    // then "<<: {a: 2}" gives 2, the reverse order gives 1. When keyText refuses the key, the
    // entry is dropped and the reading goes on.
    if (d.keyText(f.key, v, text)) out.insert_or_assign(std::move(text), std::move(v));
  };
  for (;;) {
    yaml_event_t ev;
    const Track seen = nextEvent(ev);
    EventGuard guard{&ev};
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
          // "<<" merges only where a key is due. In a list or as a value it is decoded like other
          // scalars.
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
        stack.push_back({ev.type == YAML_SEQUENCE_START_EVENT ? Value::newList() : Value::newMap()});
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        if (seen == Track::EmptyRoot) return std::move(stack.back().container);
        // The pop stays outside attempt, so the stack still matches the events after a failure has
        // been deferred.
        Frame f = std::move(stack.back());
        stack.pop_back();
        attempt([&] { deliver(std::move(f.container)); });
        break;
      }
      default: break;
    }
  }
}

// Errs towards false: an '&' inside a quoted text or a comment also rules out the direct path,
// which costs time but does not change what is read.
bool Composer::plainTree() const {
  // Two scans for one character each: a scan for either of two tests
  // every byte against the set one call at a time.
  return text_.find('&') == std::string_view::npos && text_.find('*') == std::string_view::npos;
}

void Composer::mergeInto(const Value& v, std::map<std::string, Value>& out) {
  if (v.isMap()) {
    for (const auto& [k, item] : v.asMap()->items) out.insert_or_assign(k, item);
    return;
  }
  if (!v.isList()) Decoder::failWantMap();
  const auto& items = v.asList()->items;
  // Going backwards lets the earlier maps overwrite the later ones: for [{a: 1}, {a: 2}] the 2
  // goes in first and the 1 replaces it. An empty list adds nothing.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!it->isMap()) Decoder::failWantMap();
    for (const auto& [k, item] : it->asMap()->items) out.insert_or_assign(k, item);
  }
}

std::string Composer::standIn() const {
  std::string taken;
  for (const auto& [s, original] : standIns_) taken += s;
  return detail::freshStandIn(text_, taken);
}

// Makes text_ a view of owned_, copying only when it is not one yet. Code that then edits owned_
// must set text_ again, since a change of length can move the buffer.
void Composer::own() {
  if (text_.data() == owned_.data() && text_.size() == owned_.size()) return;
  owned_.assign(text_);
  text_ = owned_;
}

void Composer::checkVersion(const yaml_event_t& ev) {
  const auto* vd = ev.data.document_start.version_directive;
  if (vd != nullptr && (vd->major != 1 || vd->minor != 1)) {
    failf(lineOf(ev.start_mark.line, false) + "found incompatible YAML document");
  }
}

std::string_view Composer::keep(const char* p, std::size_t n) {
  std::string_view s(p, n);
  if (standIns_.empty()) return arena_.text(p, n);
  std::string restored;
  for (const auto& [standIn, original] : standIns_) {
    const std::string_view from = restored.empty() ? s : std::string_view(restored);
    auto at = from.find(standIn);
    if (at == std::string_view::npos) continue;
    // from may view restored, so the new text is built apart and moved in only when from is no
    // longer read.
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

// Returns the size of the text for an index past its end. With a leading mark followed by "éa",
// index 1 is byte 5: three bytes for the mark and two for "é". An index behind the cursor starts
// the walk over.
std::size_t Composer::byteAt(std::size_t charIndex) {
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

// Works on the source text because the decoded value no longer shows how a '/' was written.
void Composer::checkEscapes(const yaml_event_t& ev) {
  const std::size_t from = byteAt(ev.start_mark.index);
  const std::size_t to = std::min(byteAt(ev.end_mark.index), text_.size());
  std::size_t line = ev.start_mark.line;
  for (std::size_t i = from + 1; i + 1 < to; ++i) {
    const char c = text_[i];
    if (c == '\n') {
      ++line;
    } else if (c == '\r') {
      // In "\r\n" the '\n' does the counting, so the pair is one line.
      if (text_[i + 1] != '\n') ++line;
    } else if (c == '\\') {
      if (text_[i + 1] == '/') {
        // The message names the line of the backslash, as the scanner does.
        failf(lineOf(line, true) + "found unknown escape character");
      }
      // The line break is left for the next round, which counts it.
      if (text_[i + 1] == '\n' || text_[i + 1] == '\r') continue;
      // Skipping the escaped character keeps the second backslash of "\\/" from being taken for
      // the start of a "\/" escape.
      ++i;
    }
  }
}

Node* Composer::make(Node::Type type, const yaml_char_t* anchor, const yaml_char_t* tag) {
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

}  // namespace yaml::detail
