// Composing libyaml's events into nodes, with Go's nesting limit, or
// decoding them straight into a tree when the text has no anchors. Where
// libyaml's reading parts from Go's, the composer rewrites the text (quote
// escapes, tag punctuation, flow colons, byte-order marks) and reads it
// again, or fails with Go's error. Hands nodes to the Decoder.
//
// The member functions live in one file per stage: compose.cpp (events into
// nodes or values), event_checks.cpp (the open collections and Go's parser
// errors), text_rewrites.cpp (libyaml's errors rewritten away, and the bulk
// rewrites checked as the reader meets them), byte_order_marks.cpp.
#pragma once

#include <yaml.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "value/value.h"
#include "yaml/arena.h"
#include "yaml/decode.h"
#include "yaml/go_compat.h"
#include "yaml/node.h"

namespace yaml::detail {

inline constexpr std::string_view kTwoBoms = "\xEF\xBB\xBF\xEF\xBB\xBF";

class Composer {
 public:
  using Value = value::Value;

  // What an event means beyond libyaml's reading of it.
  enum class Track : std::uint8_t {
    Same,       // nothing more
    EmptyRoot,  // this empty collection is the whole document, as Go reads it
  };

  explicit Composer(std::string_view text);
  ~Composer() { yaml_parser_delete(&parser_); }
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;

  // Thrown when the text was rewritten and must be read again.
  struct Retry {};

  // Reads the rewritten text again from its start.
  void restart();

  // At the end of a read, successful or not: whether the bulk rewrites
  // hold, as far as the reader got. When one it reached was not checked,
  // the unchecked ones are undone (keepCheckedGuesses) and the text must be
  // read again.
  bool guessesHold();

  // Go checks the %YAML directives one at a time as it reads them, before
  // it looks for the document start.
  void checkDirectives() const;

  // The root node of the first document, or null when there is none.
  Node* compose();

  // Decodes the first document straight from the events into d's tree,
  // with no nodes in between. Only for text without anchors or aliases.
  // Decoding problems wait until the document has parsed, as they do when
  // the nodes are composed first.
  Value stream(Decoder& d);

  // True when the text cannot hold an anchor or an alias.
  bool plainTree() const;

 private:
  // A new parser_ for text_, and the facts about text_ the reads use.
  void startParser();

  // A merge key's decoded value set over the map's entries: a map, or a
  // list of maps where earlier ones take precedence.
  static void mergeInto(const Value& v, std::map<std::string, Value>& out);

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
  // throws Retry, fails with Go's error (nesting past the limit of either
  // style, flow or block, among them), or tells the caller to stop.
  Track track(const yaml_event_t& ev);

  static void addChild(Shape& top, const yaml_mark_t& at);

  // Go's scanner hands out an empty "[]" or "{}" that starts a simple key
  // before it has seen the ':' after it, unless a simple key begun earlier
  // on the same line keeps it reading. The collection then stands on its
  // own, and the key and value that follow it are out of place.
  Track emptyKey(const Shape& e, const yaml_mark_t& end);

  // Whether a value follows the ':' of a simple key on its line, where no
  // other key may start (after a ':' that begins its line, one may).
  bool afterSimpleKey(const Shape& s);

  // Whether a flow collection opens with its bracket, rather than being the
  // one-entry map of a "key: value" inside a flow sequence.
  bool opensWithBracket(const Shape& s);

  // Go ends a plain scalar in a flow collection at a '?', which then reads
  // as a key indicator where a ',' or the closing bracket belongs. The
  // wrong closing bracket in its place gives libyaml's parser that error at
  // that spot.
  [[noreturn]] void endAtQuestionMark(const yaml_event_t& ev);

  // Go reads ',', '[' and ']' into a tag; a tag of the event starting at
  // mark (after its anchor, if any) gets them escaped.
  void checkTag(const yaml_mark_t& mark);

  // The byte of the tag of the event starting at mark.
  std::size_t tagStart(const yaml_mark_t& mark);

  // Escapes the tag at `at` and, in bulk, every later tag the lexical pass
  // finds that needs it; one read per tag would make the time quadratic.
  void retagAt(std::size_t at, int flowDepth);

  // Whether tags may be escaped in bulk: picks, the first time, the case of
  // hex letter the input writes in no escape of ',', '[' or ']' (lower
  // first), for the bulk escapes; false when it writes both.
  bool bulkTagCaseFree();

  // Bulk rewrites are told from the input's own text: the quote escape
  // letter is one the input never writes after a backslash, and tag
  // escapes are in a case the input never writes them in.
  std::string_view quoteMark() const { return {quoteMark_, 2}; }

  // Whether any bulk rewrite was made in this text.
  bool guessing() const { return quoteGuess_ || tagGuess_; }

  // Whether [from, to) holds a bulk rewrite, of either kind or of a tag.
  bool guessIn(std::size_t from, std::size_t to) const;
  bool tagGuessIn(std::size_t from, std::size_t to) const;

  // Each bulk rewrite must sit in a tag, or be an escape of a
  // double-quoted scalar (one decoded stand-in for each); anything else
  // means the lexical pass misread the text.
  void checkGuesses(const yaml_event_t& ev, bool tagged);

  static std::size_t count(std::string_view s, std::string_view what);

  // Undoes every bulk rewrite from byte `from` on, keeping those before it,
  // which the reader has checked: the text then holds only rewrites that
  // are certain, as if each had been made on its own when the reader asked
  // for it. The rewrites the reader asks for up to the line of byte
  // `wrongBefore` (where a guess was wrong or unchecked) are made one at a
  // time, later ones in bulk again. That line only grows, so the reads
  // stay few (three for an error after any number of bulk rewrites).
  void keepCheckedGuesses(std::size_t from, std::size_t wrongBefore);

  [[noreturn]] void keepCheckedGuessesAndRetry(std::size_t from, std::size_t wrongBefore);

  // The line of a byte of the text, counted from zero ('\n' only: the
  // count serves the threshold above and is the same in every read).
  std::size_t lineOfByte(std::size_t at) const;

  // A libyaml error: rewritten and read again where Go reads on, else the
  // reader's error.
  [[noreturn]] void failParse();

  // A stand-in character the text and the other stand-ins do not hold.
  std::string standIn() const;

  void own();

  // The next event into ev, followed in the open collections (track);
  // throws Failure or Retry, with ev freed, when it cannot be read as Go reads it.
  Track nextEvent(yaml_event_t& ev);

  struct EventGuard {
    yaml_event_t* ev;
    ~EventGuard() { yaml_event_delete(ev); }
  };

  // Only YAML 1.1 documents (or ones that name no version) are read.
  static void checkVersion(const yaml_event_t& ev);

  // Go's scanner tests for a byte-order mark at the start of its buffer, not
  // at the read position. When the text begins with two marks, the buffer
  // begins with the second one for as long as it holds the first block of
  // input, and every time the scanner looks for the next token at the start
  // of a line it drops that line's first character. libyaml drops a mark
  // found there, so each such character becomes a mark. A character that a
  // scalar spans, or a space (dropping it or skipping it as blank ends at
  // the same column), is left alone.
  void skipLineStarts();

  // Where a scalar token of owned_ that spans the byte offset `at` ends; `at`
  // itself when, for a blank character there, a plain or block scalar before
  // it reads on through blanks up to it; 0 when neither; nothing when the
  // scanner fails first.
  std::optional<std::size_t> scalarSpans(std::size_t at, bool blank);

  void hideMarks(std::size_t lead);

  // A scalar's text in the arena, with every stand-in turned back.
  std::string_view keep(const char* p, std::size_t n);

  // Byte offset of a character index (libyaml counts characters, after a
  // leading byte-order mark). Scalars arrive in order, so we walk forwards.
  std::size_t byteAt(std::size_t charIndex);

  // Go's YAML scanner knows no "\/" escape; libyaml does.
  void checkEscapes(const yaml_event_t& ev);

  Node* make(Node::Type type, const yaml_char_t* anchor, const yaml_char_t* tag);

  static void attach(const std::vector<Node*>& stack, Node*& root, Node* n) {
    if (stack.empty()) {
      root = n;
      return;
    }
    Node* parent = stack.back();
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
  bool quoteGuess_ = false, tagGuess_ = false;
  std::size_t guessFromLine_ = 0;  // rewrites asked for before this line are made one at a time
  // The case of the bulk tag escapes (a single rewrite writes upper-case).
  enum class TagCase : std::uint8_t { Unpicked, Lower, Upper, None } tagCase_ = TagCase::Unpicked;
  std::size_t checkedTo_ = 0;  // bulk rewrites before this byte are checked
  std::vector<Shape> shape_;
  int flowDepth_ = 0, blockDepth_ = 0;  // the open collections of shape_ of each style
  long docStartLine_ = -1;  // the line of an explicit "---"
  bool hasSlashEscape_ = false;
  std::size_t cursorChar_ = 0, cursorByte_ = 0;
  yaml_parser_t parser_;
  Arena arena_;
  std::map<std::string, Node*, std::less<>> anchors_;
};

}  // namespace yaml::detail
