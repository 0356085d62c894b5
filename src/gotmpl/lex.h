// The lexer of the template engine: a state machine that cuts template text
// into items ("{{", identifiers, strings, text between actions, ...), one
// item at a time as the parser asks. Items record their line, so parse
// errors name the same token on the same line as Go's text/template.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gotmpl {

enum class It : std::uint8_t {
  Error,
  Bool,
  Char,
  CharConstant,
  Complex,
  Assign,
  Declare,
  Eof,
  Field,
  Identifier,
  LeftDelim,
  LeftParen,
  Number,
  Pipe,
  RawString,
  RightDelim,
  RightParen,
  Space,
  String,
  Text,
  Variable,
  Keyword,  // keywords follow
  Block,
  Break,
  Continue,
  Dot,
  Define,
  Else,
  End,
  If,
  Nil,
  Range,
  Template,
  With,
};

// val points into the source text (or, for errors, into the lexer).
struct Item {
  It type = It::Eof;
  int pos = 0;
  std::string_view val;
  int line = 1;
};


// How an item appears in a parse error: %q of its text (cut to ten runes and
// "..."), "<keyword>" for a keyword, the message of an error item, "EOF".
std::string itemString(const Item& i);

class Lexer {
 public:
  // `breakOK` and `continueOK` make those words keywords; otherwise they
  // are identifiers (a function of that name is installed).
  Lexer(std::string_view input, bool breakOK, bool continueOK)
      : in_(input), breakOK_(breakOK), continueOK_(continueOK) {}

  // The next item; after the input is used up or an error item, Eof for ever.
  Item nextItem();

 private:
  enum class State { Text, LeftDelim, Comment, RightDelim, InsideAction, Space, Identifier, Field, Variable, Char,
                     Number, Quote, RawQuote, Done };

  char32_t next();
  char32_t peek();
  void backup();
  bool accept(std::string_view valid);
  void acceptRun(std::string_view valid);
  // Lines are counted up to the start of each item, which only moves forward.
  int lineAt(int p);
  void emit(It t);
  void ignore();
  void errorf(std::string msg);
  std::string_view rest(int p) const;
  static bool hasLeftTrim(std::string_view s);
  static bool hasRightTrim(std::string_view s);
  std::pair<bool, bool> atRightDelim();
  bool atTerminator();
  void skipLeadingSpace();

  // One state of the machine; each emits items and picks the next state.
  void step();
  void lexText();
  void lexLeftDelim();
  void lexComment();
  void lexRightDelim();
  void lexInsideAction();
  void lexSpace();
  void lexIdentifier();
  static It keyword(std::string_view w);
  void lexFieldOrVariable(It typ);
  void lexQuoted(char32_t quote, It typ, const char* unterminated);
  void lexRawQuote();
  bool scanNumber();
  void lexNumber();

  std::string_view in_;
  bool breakOK_, continueOK_;
  int pos_ = 0, start_ = 0, width_ = 0, parenDepth_ = 0;
  int counted_ = 0, countedLine_ = 1;
  State state_ = State::Text;
  std::vector<Item> items_;  // emitted, not yet taken from head_ on
  std::size_t head_ = 0;
  std::deque<std::string> errors_;
};

}  // namespace gotmpl
