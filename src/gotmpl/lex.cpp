/*
 * Cuts template text into items on demand: nextItem() runs step() until something is queued, and
 * step() runs the function for the current state, which moves pos_ forward, emits the bytes from
 * start_ to pos_ and picks the next state. Text, delimiters and comments have their own states;
 * InsideAction is the hub that looks at one rune and sends control to the state for spaces, names,
 * numbers or quotes, which then return to it. Item text is a view of the input, so the input must
 * outlive the items. An error queues one last item and stops the machine.
 */
#include "gotmpl/lex.h"

#include <algorithm>
#include <cstdio>

#include "core/utf8.h"
#include "gofmt/quote.h"

namespace gotmpl {

namespace {

// "%#U" of a rune: U+0041 'A'.
std::string runeDesc(char32_t r) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(r));
  std::string out = buf;
  if (gofmt::isPrint(r)) {
    out += " '";
    plinthor::appendRune(out, r);
    out += "'";
  }
  return out;
}

bool isSpace(char32_t r) { return r == ' ' || r == '\t' || r == '\r' || r == '\n'; }

// unicode.IsLetter / IsDigit without tables: ASCII exactly, and above it
// everything except the blocks of punctuation, symbols and specials.
bool isAlphaNumeric(char32_t r) {
  if (r < 0x80) return r == '_' || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9');
  // kEof is above this limit too, so the loops that read names stop at the end of the input
  // without a test of their own.
  if (r > 0x10FFFF) return false;
  if (r < 0xC0) return r == 0xAA || r == 0xB5 || r == 0xBA || (r >= 0xB2 && r <= 0xB3) || r == 0xB9;
  if (r == 0xD7 || r == 0xF7) return false;
  if (r >= 0x2000 && r <= 0x2BFF) return false;
  if (r >= 0x3000 && r <= 0x303F) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;
  if (r >= 0xFE00 && r <= 0xFE4F) return false;
  if (r >= 0xFF00 && r <= 0xFF0F) return false;
  if (r >= 0xFFF0 && r <= 0xFFFF) return false;
  if (r >= 0x1F000 && r <= 0x1FAFF) return false;
  return true;
}

constexpr std::string_view kLeftDelim = "{{";
constexpr std::string_view kRightDelim = "}}";
constexpr std::string_view kLeftComment = "/*";
constexpr std::string_view kRightComment = "*/";
// Lies outside Unicode, so no character of the input can be mistaken for it. Test for it before
// narrowing a rune to char.
constexpr char32_t kEof = 0xFFFFFFFF;

}  // namespace

// "%q", and "%.10q..." for long values, as Go's text/template prints tokens.
std::string itemString(const Item& i) {
  if (i.type == It::Eof) return "EOF";
  if (i.type == It::Error) return std::string(i.val);
  if (i.type > It::Keyword) return "<" + std::string(i.val) + ">";
  // Finds the byte offset where the eleventh rune starts, so a multibyte character is never split.
  // "abcdefghijkl" gives "abcdefghij" and the dots; text of exactly ten runes leaves cut at the
  // full size and is printed whole.
  std::size_t runes = 0, cut = i.val.size();
  for (std::size_t k = 0, w = 0; k < i.val.size(); k += w) {
    if (runes == 10) {
      cut = k;
      break;
    }
    plinthor::decodeRune(i.val, k, w);
    ++runes;
  }
  if (cut < i.val.size()) return gofmt::quote(i.val.substr(0, cut)) + "...";
  return gofmt::quote(i.val);
}

// The queue is emptied only once every item in it has been taken. The loop is needed because a
// step may only change the state and emit nothing, while another may emit two items, such as the
// last text and Eof.
Item Lexer::nextItem() {
  if (head_ == items_.size()) {
    items_.clear();
    head_ = 0;
  }
  while (items_.empty()) {
    if (state_ == State::Done) return Item{It::Eof, pos_, "", lineAt(pos_)};
    step();
  }
  return items_[head_++];
}

char32_t Lexer::next() {
  if (pos_ >= static_cast<int>(in_.size())) {
    // A zero width makes a backup() after the end of the input do nothing, so callers need not
    // treat that case apart.
    width_ = 0;
    return kEof;
  }
  if (const auto c = static_cast<unsigned char>(in_[static_cast<std::size_t>(pos_)]); c < 0x80) {
    width_ = 1;
    ++pos_;
    return c;
  }
  std::size_t w;
  char32_t r = plinthor::decodeRune(in_, static_cast<std::size_t>(pos_), w);
  width_ = static_cast<int>(w);
  pos_ += width_;
  return r;
}

// Leaves width_ set to the size of the rune it looked at. A backup() after a peek() therefore
// moves back before the current position instead of undoing an earlier next().
char32_t Lexer::peek() {
  char32_t r = next();
  pos_ -= width_;
  return r;
}

void Lexer::backup() { pos_ -= width_; }

bool Lexer::accept(std::string_view valid) {
  char32_t r = next();
  if (r != kEof && r < 0x80 && valid.find(static_cast<char>(r)) != std::string_view::npos) return true;
  backup();
  return false;
}

// Stops at the first rune outside the set and gives that one back; matching nothing is fine.
void Lexer::acceptRun(std::string_view valid) {
  for (;;) {
    char32_t r = next();
    if (r == kEof || r >= 0x80 || valid.find(static_cast<char>(r)) == std::string_view::npos) break;
  }
  backup();
}

int Lexer::lineAt(int p) {
  if (counted_ < p) {
    countedLine_ += static_cast<int>(std::count(in_.begin() + counted_, in_.begin() + p, '\n'));
    counted_ = p;
  }
  return countedLine_;
}

void Lexer::emit(It t) {
  items_.push_back(Item{t, start_, in_.substr(start_, pos_ - start_), lineAt(start_)});
  start_ = pos_;
}

void Lexer::ignore() { start_ = pos_; }

// errors_ is a deque because the item's val views the stored string, and push_back on a deque does
// not move the elements already there. Setting Done overrides whatever state the caller had
// chosen.
void Lexer::errorf(std::string msg) {
  errors_.push_back(std::move(msg));
  items_.push_back(Item{It::Error, start_, errors_.back(), lineAt(start_)});
  state_ = State::Done;
}

// substr throws when its start is past the end, and callers pass offsets such as pos_ + 2 that can
// be, so those get an empty view.
std::string_view Lexer::rest(int p) const { return p >= static_cast<int>(in_.size()) ? std::string_view() : in_.substr(p); }

// The space after the dash is required: "{{- 3}}" trims the text before it, while "{{-3}}" holds
// the number -3.
bool Lexer::hasLeftTrim(std::string_view s) { return s.size() >= 2 && s[0] == '-' && isSpace(static_cast<unsigned char>(s[1])); }

bool Lexer::hasRightTrim(std::string_view s) { return s.size() >= 2 && isSpace(static_cast<unsigned char>(s[0])) && s[1] == '-'; }

// The first result says that a closing delimiter starts here, the second that a trim marker stands
// before it. Nothing is consumed.
std::pair<bool, bool> Lexer::atRightDelim() {
  if (hasRightTrim(rest(pos_)) && rest(pos_ + 2).starts_with(kRightDelim)) return {true, true};
  if (rest(pos_).starts_with(kRightDelim)) return {true, false};
  return {false, false};
}

// Tells whether a name may end here, so that "x+" is refused instead of being split in two. It
// peeks, which overwrites width_, so any pending backup() must come first.
bool Lexer::atTerminator() {
  char32_t r = peek();
  if (isSpace(r)) return true;
  switch (r) {
    case kEof: case '.': case ',': case '|': case ':': case ')': case '(': return true;
    default: break;
  }
  return rest(pos_).starts_with(kRightDelim);
}

void Lexer::step() {
  switch (state_) {
    case State::Text: lexText(); break;
    case State::LeftDelim: lexLeftDelim(); break;
    case State::Comment: lexComment(); break;
    case State::RightDelim: lexRightDelim(); break;
    case State::InsideAction: lexInsideAction(); break;
    case State::Space: lexSpace(); break;
    case State::Identifier: lexIdentifier(); break;
    case State::Field: lexFieldOrVariable(It::Field); break;
    case State::Variable:
      if (atTerminator()) {
        emit(It::Variable);
        state_ = State::InsideAction;
      } else {
        lexFieldOrVariable(It::Variable);
      }
      break;
    case State::Char: lexQuoted('\'', It::CharConstant, "unterminated character constant"); break;
    case State::Number: lexNumber(); break;
    case State::Quote: lexQuoted('"', It::String, "unterminated quoted string"); break;
    case State::RawQuote: lexRawQuote(); break;
    case State::Done: break;
  }
}

void Lexer::lexText() {
  auto x = in_.find(kLeftDelim, static_cast<std::size_t>(pos_));
  if (x != std::string_view::npos) {
    pos_ = static_cast<int>(x);
    int trim = 0;
    // For "a \n{{- x}}" the text before the delimiter is "a \n", keep is 0 and trim is 2, so only
    // "a" is emitted. If that text is all blank, trim covers all of it and no Text item appears.
    if (hasLeftTrim(rest(pos_ + 2))) {
      std::string_view before = in_.substr(start_, pos_ - start_);
      std::size_t keep = before.find_last_not_of(" \t\r\n");
      trim = static_cast<int>(keep == std::string_view::npos ? before.size() : before.size() - keep - 1);
    }
    pos_ -= trim;
    if (pos_ > start_) emit(It::Text);
    // Returns to the delimiter, then drops the trimmed blanks so they don't become part of the
    // next item.
    pos_ += trim;
    ignore();
    state_ = State::LeftDelim;
    return;
  }
  pos_ = static_cast<int>(in_.size());
  if (pos_ > start_) emit(It::Text);
  emit(It::Eof);
  state_ = State::Done;
}

void Lexer::lexLeftDelim() {
  pos_ += static_cast<int>(kLeftDelim.size());
  bool trim = hasLeftTrim(rest(pos_));
  int after = trim ? 2 : 0;
  if (rest(pos_ + after).starts_with(kLeftComment)) {
    pos_ += after;
    ignore();
    state_ = State::Comment;
    return;
  }
  emit(It::LeftDelim);
  pos_ += after;
  ignore();
  parenDepth_ = 0;
  state_ = State::InsideAction;
}

void Lexer::lexComment() {
  pos_ += static_cast<int>(kLeftComment.size());
  auto x = in_.find(kRightComment, static_cast<std::size_t>(pos_));
  if (x == std::string_view::npos) return errorf("unclosed comment");
  pos_ = static_cast<int>(x + kRightComment.size());
  auto [delim, trim] = atRightDelim();
  if (!delim) return errorf("comment ends before closing delimiter");
  if (trim) pos_ += 2;
  pos_ += static_cast<int>(kRightDelim.size());
  if (trim) skipLeadingSpace();
  ignore();
  state_ = State::Text;
}

void Lexer::skipLeadingSpace() {
  while (pos_ < static_cast<int>(in_.size()) && isSpace(static_cast<unsigned char>(in_[pos_]))) ++pos_;
}

// Entered once atRightDelim() has matched, so the delimiter is known to be there. The marker is
// dropped before the emit so that the item is just "}}", and the blanks after it are dropped
// before the next text starts.
void Lexer::lexRightDelim() {
  bool trim = hasRightTrim(rest(pos_));
  if (trim) {
    pos_ += 2;
    ignore();
  }
  pos_ += static_cast<int>(kRightDelim.size());
  emit(It::RightDelim);
  if (trim) {
    skipLeadingSpace();
    ignore();
  }
  state_ = State::Text;
}

void Lexer::lexInsideAction() {
  // Must come before a rune is read, because " -}}" starts with a space and would otherwise be
  // taken for one.
  auto [delim, trim] = atRightDelim();
  (void)trim;
  if (delim) {
    if (parenDepth_ == 0) {
      state_ = State::RightDelim;
      return;
    }
    return errorf("unclosed left paren");
  }
  char32_t r = next();
  if (r == kEof) return errorf("unclosed action");
  if (isSpace(r)) {
    backup();
    state_ = State::Space;
    return;
  }
  switch (r) {
    case '=': emit(It::Assign); return;
    case ':':
      if (next() != '=') return errorf("expected :=");
      emit(It::Declare);
      return;
    case '|': emit(It::Pipe); return;
    // The opening quote or sign is already consumed but start_ still points at it, so the finished
    // item includes it.
    case '"': state_ = State::Quote; return;
    case '`': state_ = State::RawQuote; return;
    case '$': state_ = State::Variable; return;
    case '\'': state_ = State::Char; return;
    case '(':
      emit(It::LeftParen);
      ++parenDepth_;
      return;
    case ')':
      emit(It::RightParen);
      // The parenthesis is queued before the error, so the parser receives both, in that order.
      if (--parenDepth_ < 0) return errorf("unexpected right paren " + runeDesc(r));
      return;
    default: break;
  }
  // A dot before a digit, as in ".5", starts a number; before anything else it starts a field or
  // stands alone.
  if (r == '.') {
    if (pos_ < static_cast<int>(in_.size())) {
      char c = in_[pos_];
      if (c < '0' || c > '9') {
        state_ = State::Field;
        return;
      }
    }
  }
  if (r == '.' || r == '+' || r == '-' || (r >= '0' && r <= '9')) {
    backup();
    state_ = State::Number;
    return;
  }
  if (isAlphaNumeric(r)) {
    backup();
    state_ = State::Identifier;
    return;
  }
  if (r < 0x80 && r >= 0x20 && r < 0x7F) {
    emit(It::Char);
    return;
  }
  errorf("unrecognized character in action: " + runeDesc(r));
}

void Lexer::lexSpace() {
  int n = 0;
  while (isSpace(peek())) {
    next();
    ++n;
  }
  state_ = State::InsideAction;
  // The last space belongs to a closing " -}}" and must be left for it. The peek() that ended the
  // loop read the dash, so width_ is 1 and backup() gives back exactly that space. With two
  // spaces, one becomes the Space item and the other stays with the marker.
  if (hasRightTrim(rest(pos_ - 1)) && rest(pos_ - 1 + 2).starts_with(kRightDelim)) {
    backup();
    if (n == 1) return;
  }
  emit(It::Space);
}

void Lexer::lexIdentifier() {
  char32_t r;
  while (isAlphaNumeric(r = next())) {
  }
  backup();
  std::string_view word = in_.substr(start_, pos_ - start_);
  // r still holds the rune that ended the name, which is the one the message has to show.
  if (!atTerminator()) return errorf("bad character " + runeDesc(r));
  state_ = State::InsideAction;
  It kw = keyword(word);
  if (kw != It::Eof) {
    if ((kw == It::Break && !breakOK_) || (kw == It::Continue && !continueOK_)) {
      emit(It::Identifier);
    } else {
      emit(kw);
    }
  } else if (word == "true" || word == "false") {
    emit(It::Bool);
  } else {
    emit(It::Identifier);
  }
}

It Lexer::keyword(std::string_view w) {
  if (w == ".") return It::Dot;
  if (w == "block") return It::Block;
  if (w == "break") return It::Break;
  if (w == "continue") return It::Continue;
  if (w == "define") return It::Define;
  if (w == "else") return It::Else;
  if (w == "end") return It::End;
  if (w == "if") return It::If;
  if (w == "range") return It::Range;
  if (w == "nil") return It::Nil;
  if (w == "template") return It::Template;
  if (w == "with") return It::With;
  return It::Eof;
}

void Lexer::lexFieldOrVariable(It typ) {
  // Set before the checks, since errorf() must be able to replace it with Done.
  state_ = State::InsideAction;
  if (atTerminator()) {
    emit(typ == It::Variable ? It::Variable : It::Dot);
    return;
  }
  char32_t r;
  // Stops at the next dot, so ".a.b" comes out as two Field items, ".a" and ".b".
  while (isAlphaNumeric(r = next())) {
  }
  backup();
  if (!atTerminator()) return errorf("bad character " + runeDesc(r));
  emit(typ);
}

void Lexer::lexQuoted(char32_t quote, It typ, const char* unterminated) {
  for (;;) {
    char32_t r = next();
    if (r == '\\') {
      // The rune after a backslash is skipped unseen, so an escaped quote does not end the
      // literal. Escapes are not decoded here, and a newline is refused even after a backslash.
      r = next();
      if (r != kEof && r != '\n') continue;
      return errorf(unterminated);
    }
    if (r == kEof || r == '\n') return errorf(unterminated);
    if (r == quote) break;
  }
  emit(typ);
  state_ = State::InsideAction;
}

void Lexer::lexRawQuote() {
  for (;;) {
    char32_t r = next();
    if (r == kEof) return errorf("unterminated raw quoted string");
    if (r == '`') break;
  }
  emit(It::RawString);
  state_ = State::InsideAction;
}

// Finds only how far a number reaches, not whether its digits are well formed: "1__2" passes.
bool Lexer::scanNumber() {
  accept("+-");
  std::string_view digits = "0123456789_";
  if (accept("0")) {
    if (accept("xX")) {
      digits = "0123456789abcdefABCDEF_";
    } else if (accept("oO")) {
      digits = "01234567_";
    } else if (accept("bB")) {
      digits = "01_";
    }
  }
  acceptRun(digits);
  if (accept(".")) acceptRun(digits);
  // The size of the digit set tells the base: 11 characters for decimal, 23 for hexadecimal. An
  // "e" exponent thus needs decimal and a "p" exponent hexadecimal; changing a set means changing
  // these sizes.
  if (digits.size() == 11 && accept("eE")) {
    accept("+-");
    acceptRun("0123456789_");
  }
  if (digits.size() == 23 && accept("pP")) {
    accept("+-");
    acceptRun("0123456789_");
  }
  accept("i");
  if (isAlphaNumeric(peek())) {
    // Takes in the offending rune so that the error quotes it: "3k", not "3".
    next();
    return false;
  }
  return true;
}

void Lexer::lexNumber() {
  auto bad = [&] { errorf("bad number syntax: " + gofmt::quote(in_.substr(start_, pos_ - start_))); };
  if (!scanNumber()) return bad();
  char32_t sign = peek();
  if (sign == '+' || sign == '-') {
    // A second signed number is allowed only as an imaginary part: "1+2i" becomes one Complex
    // item, "1+2" is an error.
    if (!scanNumber() || in_[pos_ - 1] != 'i') return bad();
    emit(It::Complex);
  } else {
    emit(It::Number);
  }
  state_ = State::InsideAction;
}

}  // namespace gotmpl
