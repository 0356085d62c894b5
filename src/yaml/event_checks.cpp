// The open collections the composer follows, and the readings of Go's
// parser that libyaml's events do not show: empty collections as simple
// keys, a '?' that ends a plain scalar in a flow collection.
#include "yaml/compose.h"

#include <cstring>

namespace yaml::detail {

// Follows libyaml's events with a stack of the open collections and acts where Go's parser would
// read the text differently. A start event counts itself as a child of the collection around it
// and pushes a Shape; the end event pops that Shape without a check, so events must come in the
// parser's order. The parity of children tells keys from values. An empty flow collection without
// tag or anchor goes on to emptyKey, which judges it by the text around it, and a '?' in a plain
// flow scalar makes endAtQuestionMark edit the text and throw Retry.
Composer::Track Composer::track(const yaml_event_t& ev) {
  switch (ev.type) {
    case YAML_SCALAR_EVENT: {
      const auto& sc = ev.data.scalar;
      if (sc.tag != nullptr) checkTag(ev.start_mark);
      if (guessing()) checkGuesses(ev, sc.tag != nullptr);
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
      if (guessing()) checkGuesses(ev, tag != nullptr);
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
        // children does not count this collection yet, so an odd count means a key is waiting for
        // its value: at the '[' of {a: []} it is 1. Both flags must be set before addChild changes
        // the count.
        s.flowValue = top.flow && !top.seq && top.children % 2 == 1;
        s.blockValue = !top.flow && !top.seq && top.children % 2 == 1;
        addChild(top, ev.start_mark);
      } else {
        s.keyless = docStartLine_ == static_cast<long>(s.line);
      }
      shape_.push_back(s);
      if (++(s.flow ? flowDepth_ : blockDepth_) > kMaxDepth) {
        failf(lineOf(ev.start_mark.line, true) + "exceeded max depth of " + std::to_string(kMaxDepth));
      }
      return Track::Same;
    }
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT: {
      const Shape s = shape_.back();
      shape_.pop_back();
      --(s.flow ? flowDepth_ : blockDepth_);
      if (s.flow && s.plain && s.children == 0 && !shape_.empty()) return emptyKey(s, ev.end_mark);
      return Track::Same;
    }
    default: return Track::Same;
  }
}

void Composer::addChild(Shape& top, const yaml_mark_t& at) {
  // A flow map whose first key starts where it does has no brace.
  if (top.children == 0 && top.flow && !top.seq && at.index == top.index) top.onePair = true;
  ++top.children;
}

Composer::Track Composer::emptyKey(const Shape& e, const yaml_mark_t& end) {
  Shape& p = shape_.back();
  // The parent counted this collection when it started, so an odd count marks it as a key: 1 in
  // {[]: x}, but 2 in {a: []}.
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
    // For "- []: x" the error names the '-' of the list around the mapping. With "k:" on the line
    // before, list and outer mapping share column 0, so it asks for a key instead.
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
  // A pair without braces, as in [ []: x ], is not what a bracket closes, so the collection around
  // it decides between ']' and '}'.
  const Shape& list = opensWithBracket(p) || shape_.size() < 2 ? p : shape_[shape_.size() - 2];
  failf(lineOf(e.line != 0 ? e.line : list.line, false) +
        (list.seq ? "did not find expected ',' or ']'" : "did not find expected ',' or '}'"));
}

// Walks back from s over blanks to a ':' and asks whether that line holds anything before it: true
// for "a: [", false for a ':' that begins its line, as after a "? a" line.
bool Composer::afterSimpleKey(const Shape& s) {
  std::size_t at = byteAt(s.index);
  while (at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t')) --at;
  if (at == 0 || text_[at - 1] != ':') return false;
  --at;
  while (at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t')) --at;
  return at > 0 && text_[at - 1] != '\n' && text_[at - 1] != '\r';
}

bool Composer::opensWithBracket(const Shape& s) {
  if (s.seq) return true;
  if (s.onePair) return false;
  // onePair is not set yet when endAtQuestionMark runs before the first child is counted; the byte
  // at the start decides then.
  const std::size_t at = byteAt(s.index);
  return at < text_.size() && text_[at] == '{';
}

void Composer::endAtQuestionMark(const yaml_event_t& ev) {
  const Shape& top = shape_.back();
  // A closing bracket that does not fit the open collection: it ends the plain scalar in libyaml
  // and cannot close what is open.
  const char wrong = !top.seq && opensWithBracket(top) ? ']' : '}';
  const std::size_t from = byteAt(ev.start_mark.index), to = byteAt(ev.end_mark.index);
  const std::size_t at = text_.find('?', from);
  if (at >= to) failf("unexpected '?' in a scalar");  // not reached: the scalar holds one
  own();
  // One byte replaces one, so offsets and lines in the text stay as they were.
  owned_[at] = wrong;
  text_ = owned_;
  throw Retry{};
}

}  // namespace yaml::detail
