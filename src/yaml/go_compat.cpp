// Text rewrites that bring libyaml's tokens in line with Go's scanner.
#include "yaml/go_compat.h"

#include <yaml.h>

#include <array>
#include <cctype>

#include "core/utf8.h"
#include "yaml/node.h"

namespace yaml::detail {

namespace {

// Finds and rewrites the places where libyaml and Go's scanner split YAML text into different
// tokens. TokenLexer makes one forward pass and returns byte offsets of escapes and tags that need
// a rewrite; escapeTags, replaceQuoteEscapes and hideFlowColons change the text at offsets they
// are given. freshStandIn and spareEscapeLetter choose replacements the text does not use itself.
// escapeTags and hideFlowColons lengthen the text, so byte offsets taken before them do not fit
// the result. versionDirectiveError stands apart: it runs a libyaml scan of its own over the
// leading directives.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The characters Go's scanner reads as part of a tag.
bool isGoTagChar(char c) {
  return isAsciiAlnum(c) || std::string_view("-_;/?:@&=+$,.!~*'()[]%").find(c) != std::string_view::npos;
}

bool endsWord(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

// A character a plain scalar may hold right before a ':'.
bool plainWordChar(char c) {
  return isAsciiAlnum(c) || static_cast<unsigned char>(c) >= 0x80 ||
         std::string_view("-_./~+=@$%^()<>;|\\").find(c) != std::string_view::npos;
}

bool isFlowStop(char c) {
  return c == ',' || c == '?' || c == '[' || c == ']' || c == '{' || c == '}';
}

// Byte offset of libyaml's character index (counted after a leading mark).
std::size_t byteOfIndex(std::string_view text, std::size_t index) {
  std::size_t b = text.starts_with(kBom) ? kBom.size() : 0;
  for (; index > 0 && b < text.size(); --index) {
    // One lead byte, then its continuation bytes: in "é:x" index 2 gives byte 3.
    ++b;
    while (b < text.size() && (static_cast<unsigned char>(text[b]) & 0xC0) == 0x80) ++b;
  }
  return b;
}

}  // namespace

std::string freshStandIn(std::string_view text, std::string_view taken) {
  for (char32_t c = 0xE000; c <= 0xF8FF; ++c) {
    std::string seq;
    plinthor::appendRune(seq, c);
    if (text.find(seq) == std::string_view::npos && taken.find(seq) == std::string_view::npos) return seq;
  }
  return {};
}

bool tagNeedsEscapes(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '!' || (at + 1 < text.size() && text[at + 1] == '<')) return false;
  const std::size_t end = goTagEnd(text, at);
  return text.substr(at, end - at).find_first_of(",[]") != std::string_view::npos;
}

std::size_t goTagEnd(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '!') return at;
  std::size_t end = at + 1;
  while (end < text.size() && isGoTagChar(text[end])) ++end;
  return end;
}

namespace {

class TokenLexer {
 public:
  TokenLexer(std::string_view text, std::size_t from, int flowDepth) : t_(text), i_(from), flow_(flowDepth) {
    // Looks back for the start of the line so that columns are right when the scan begins in
    // mid-line. At 0, from - 1 would wrap around and search the whole text.
    const auto brk = from == 0 ? std::string_view::npos : t_.find_last_of("\r\n", from - 1);
    lineStart_ = brk == std::string_view::npos ? 0 : brk + 1;
  }

  TokenGuesses run(bool inDoubleQuoted) {
    if (inDoubleQuoted) doubleQuoted();
    while (i_ < t_.size()) {
      const char c = t_[i_];
      if (isBreak(c)) {
        // Of a "\r\n" the '\n' is met as a break of its own, which only moves lineStart_ on by
        // one.
        newLine(i_ + 1);
        continue;
      }
      if (c == ' ' || c == '\t') {
        ++i_;
        continue;
      }
      const long col = static_cast<long>(i_ - lineStart_);
      if (c == '#' || (col == 0 && c == '%')) {
        toLineEnd();
        continue;
      }
      // Inside brackets indentation means nothing, so only block lines enter indents_.
      if (lastTokenCol_ < 0 && flow_ == 0) openLine(col);
      if (col == 0 && docMarker(i_)) {
        indents_.clear();
        i_ += 3;
      } else if (c == '"') {
        ++i_;
        doubleQuoted();
      } else if (c == '\'') {
        singleQuoted();
      } else if (c == '!') {
        tag();
      } else if (c == '&' || c == '*') {
        for (++i_; i_ < t_.size() && !blankz(i_) && !isFlowIndicator(t_[i_]);) ++i_;
      } else if (c == '[' || c == '{') {
        ++flow_, ++i_;
      } else if (c == ']' || c == '}') {
        if (flow_ > 0) --flow_;
        ++i_;
      } else if (c == ',') {
        ++i_;
      } else if ((c == '-' || c == '?') && blankz(i_ + 1)) {
        if (flow_ == 0) parentCol_ = col;
        ++i_;
      } else if (c == ':' && (blankz(i_ + 1) || flow_ > 0)) {
        // In "- a: |" this gives 2, the column of the key, so body lines need three spaces or
        // more; a ':' that begins its line gives its own column.
        if (flow_ == 0) parentCol_ = lastTokenCol_ >= 0 ? lastTokenCol_ : col;
        ++i_;
      } else if ((c == '|' || c == '>') && flow_ == 0) {
        blockScalar();
      } else {
        // Set before the call: plain() may stop at the start of a new line, and the -1 set there
        // must stay.
        lastTokenCol_ = col;
        plain();
        continue;
      }
      lastTokenCol_ = col;
    }
    return std::move(out_);
  }

 private:
  static bool isBreak(char c) { return c == '\n' || c == '\r'; }
  static bool isFlowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }
  bool blankz(std::size_t k) const { return k >= t_.size() || t_[k] == ' ' || t_[k] == '\t' || isBreak(t_[k]); }
  bool docMarker(std::size_t k) const {
    const auto m = t_.substr(k, 3);
    return (m == "---" || m == "...") && blankz(k + 3);
  }

  // The first token of a block line, at column col: the block nodes its
  // line closes are dropped, and it opens one of its own.
  void openLine(long col) {
    while (!indents_.empty() && indents_.back() >= col) indents_.pop_back();
    // With lines open at columns 0, 2 and 4, a new line at 2 drops 4 and 2 and adds 2 again, so
    // the enclosing column is 0.
    indents_.push_back(col);
  }

  // The column of the node a scalar starting its line belongs to, whose
  // lines it must be deeper than: the block line before it that is less
  // indented (libyaml's current block indentation).
  long enclosingCol() const { return indents_.size() >= 2 ? indents_[indents_.size() - 2] : -1; }

  void newLine(std::size_t start) {
    i_ = start;
    lineStart_ = start;
    // Both columns hold for one line only; -1 in lastTokenCol_ marks the next token as the first
    // of its line.
    parentCol_ = lastTokenCol_ = -1;
  }

  void toLineEnd() {
    while (i_ < t_.size() && !isBreak(t_[i_])) ++i_;
  }

  // Leading spaces of the line starting at s.
  std::size_t indentAt(std::size_t s) const {
    std::size_t k = s;
    while (k < t_.size() && t_[k] == ' ') ++k;
    return k - s;
  }

  // Past the closing quote; i_ is inside the scalar.
  void doubleQuoted() {
    while (i_ < t_.size()) {
      const char c = t_[i_];
      if (c == '\\') {
        if (i_ + 1 < t_.size() && t_[i_ + 1] == '\'') out_.quoteEscapes.push_back(i_);
        // Both bytes go at once, so the quote in "\"" does not close the scalar and the second
        // backslash of "\\" does not start another escape.
        i_ += 2;
      } else if (c == '"') {
        ++i_;
        return;
      } else {
        if (isBreak(c)) lineStart_ = i_ + 1;
        ++i_;
      }
    }
  }

  void singleQuoted() {
    for (++i_; i_ < t_.size(); ++i_) {
      if (isBreak(t_[i_])) lineStart_ = i_ + 1;
      if (t_[i_] != '\'') continue;
      // A doubled quote is a literal one: 'it''s' goes on past the middle.
      if (i_ + 1 < t_.size() && t_[i_ + 1] == '\'') {
        ++i_;
        continue;
      }
      ++i_;
      return;
    }
  }

  void tag() {
    if (i_ + 1 < t_.size() && t_[i_ + 1] == '<') {
      while (i_ < t_.size() && !blankz(i_) && t_[i_] != '>') ++i_;
      return;
    }
    const std::size_t end = goTagEnd(t_, i_);
    if (t_.substr(i_, end - i_).find_first_of(",[]") != std::string_view::npos) out_.tags.push_back(i_);
    i_ = end;
  }

  // Header and body of a block scalar: lines deeper than its parent, or blank.
  void blockScalar() {
    // With "a: |" the parent is column 0: a body line indented by two stays in, an unindented "b:
    // 1" ends it.
    const long parent = parentCol_ >= 0 ? parentCol_ : enclosingCol();
    toLineEnd();
    while (i_ < t_.size()) {
      std::size_t s = i_ + 1;
      if (t_[i_] == '\r' && s < t_.size() && t_[s] == '\n') ++s;
      const std::size_t k = indentAt(s);
      if (s + k >= t_.size()) {
        i_ = t_.size();
        return;
      }
      const bool blankLine = isBreak(t_[s + k]);
      // A top-level scalar has parent -1, so even unindented lines belong to it; the marker test
      // is what ends it before the next document.
      if (!blankLine && (static_cast<long>(k) <= parent || (k == 0 && docMarker(s)))) {
        newLine(s);
        return;
      }
      i_ = s;
      lineStart_ = s;
      toLineEnd();
    }
  }

  // A plain scalar: over its continuation lines in block
  // context (deeper than its parent), up to a ": ", " #" or flow indicator.
  void plain() {
    const long parent = parentCol_ >= 0 ? parentCol_ : enclosingCol();
    while (i_ < t_.size()) {
      const char c = t_[i_];
      if (c == ':' && (blankz(i_ + 1) || (flow_ > 0 && isFlowIndicator(t_[i_ + 1])))) return;
      if (flow_ > 0 && isFlowIndicator(c)) return;
      // A '#' opens a comment only after a blank; "a#b" stays one scalar.
      if ((c == ' ' || c == '\t') && i_ + 1 < t_.size() && t_[i_ + 1] == '#') return;
      if (!isBreak(c)) {
        ++i_;
        continue;
      }
      // A line break: find the next line with content.
      std::size_t s = i_;
      for (;;) {
        ++s;
        if (s < t_.size() && t_[s - 1] == '\r' && t_[s] == '\n') ++s;
        std::size_t k = s;
        while (k < t_.size() && (t_[k] == ' ' || t_[k] == '\t')) ++k;
        if (k >= t_.size()) {
          i_ = t_.size();
          return;
        }
        if (isBreak(t_[k])) {
          s = k;
          continue;
        }
        // After "a: b" the parent is column 0, so a line indented by two goes on and "c: d" in
        // column 0 does not. In a flow collection indentation is ignored, and only a '#' or a
        // document marker stops the scalar here.
        const bool goesOn = t_[k] != '#' && !(k == s && docMarker(s)) &&
                            (flow_ > 0 || static_cast<long>(indentAt(s)) > parent);
        if (!goesOn) {
          i_ = s;
          newLine(s);
          return;
        }
        // parentCol_ stays as it is, since the next line is still part of the same scalar.
        lineStart_ = s;
        i_ = k;
        break;
      }
    }
  }

  std::string_view t_;
  std::size_t i_;
  int flow_;
  std::size_t lineStart_ = 0;
  long parentCol_ = -1;     // column of the node the current line's block content belongs to
  long lastTokenCol_ = -1;  // column of the last token started on this line
  std::vector<long> indents_;  // first-token columns of the open block lines, rising
  TokenGuesses out_;
};

}  // namespace

TokenGuesses guessTokens(std::string_view text, std::size_t from, int flowDepth, bool inDoubleQuoted) {
  return TokenLexer(text, from, flowDepth).run(inDoubleQuoted);
}

bool isTagEscape(std::string_view text, std::size_t at, bool upper) {
  // Near the end m is shorter than three bytes and matches nothing; an `at` beyond the end makes
  // substr throw.
  const auto m = text.substr(at, 3);
  return upper ? m == "%2C" || m == "%5B" || m == "%5D" : m == "%2c" || m == "%5b" || m == "%5d";
}

std::string escapeTags(std::string_view text, const std::vector<std::size_t>& tags, bool upper) {
  std::string out;
  out.reserve(text.size() + 4 * tags.size());
  std::size_t done = 0;
  for (const std::size_t at : tags) {
    const std::size_t end = goTagEnd(text, at);
    // The offsets in tags must rise and belong to this very text, or at - done wraps around. For
    // {0} and upper-case, "!a[b] c" becomes "!a%5Bb%5D c".
    out += text.substr(done, at - done);
    for (std::size_t i = at; i < end; ++i) {
      const char c = text[i];
      if (c == ',') {
        out += upper ? "%2C" : "%2c";
      } else if (c == '[') {
        out += upper ? "%5B" : "%5b";
      } else if (c == ']') {
        out += upper ? "%5D" : "%5d";
      } else {
        out += c;
      }
    }
    done = end;
  }
  out += text.substr(done);
  return out;
}

std::optional<char> spareEscapeLetter(std::string_view text, std::string& decoded) {
  struct Candidate {
    char letter;
    std::string_view value;  // UTF-8
    std::string_view hex;    // the code point as eight hex digits
  };
  // hex is lower-case because spells lowers only the text. The NUL needs its length given, as a
  // bare literal would make an empty view.
  static constexpr std::array<Candidate, 7> kCandidates{{{'a', "\x07", "00000007"},
                                                         {'e', "\x1B", "0000001b"},
                                                         {'v', "\x0B", "0000000b"},
                                                         {'f', "\x0C", "0000000c"},
                                                         {'b', "\x08", "00000008"},
                                                         {'0', std::string_view("\0", 1), "00000000"},
                                                         {'_', "\xC2\xA0", "000000a0"}}};
  // Whether text[i..] spells the last n digits of hex, in either case.
  auto spells = [&](std::size_t i, std::string_view hex, std::size_t n) {
    if (i + n > text.size()) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (std::tolower(static_cast<unsigned char>(text[i + k])) != hex[hex.size() - n + k]) return false;
    }
    return true;
  };
  for (const auto& c : kCandidates) {
    // A character that may stand in the text as it is is no stand-in.
    bool used = c.value.size() > 1 && text.find(c.value) != std::string_view::npos;
    for (auto i = text.find('\\'); i != std::string_view::npos && !used; i = text.find('\\', i + 1)) {
      if (i + 1 >= text.size()) break;
      const char n = text[i + 1];
      used = n == c.letter || (n == 'x' && spells(i + 2, c.hex, 2)) || (n == 'u' && spells(i + 2, c.hex, 4)) ||
             (n == 'U' && spells(i + 2, c.hex, 8));
    }
    if (!used) {
      decoded = c.value;
      return c.letter;
    }
  }
  return std::nullopt;
}

void replaceQuoteEscapes(std::string& text, std::size_t at, char letter) {
  for (std::size_t i = at; i + 1 < text.size();) {
    if (text[i] == '"') return;
    if (text[i] == '\\') {
      if (text[i + 1] == '\'') text[i + 1] = letter;
      // Goes past both bytes, so in "\\'" the quote after an escaped backslash is left alone.
      i += 2;
      continue;
    }
    ++i;
  }
}

void hideFlowColons(std::string& text, std::size_t at, std::string_view standIn) {
  std::string out;
  out.reserve(text.size() + 64);
  std::size_t wordStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tracked from the start of the text, since the word holding a ':' after `at` may begin before
    // it.
    if (endsWord(c)) wordStart = i + 1;
    // The ':' at `at` is replaced without tests. In "{a:, b:}" with `at` 2, the ':' at 6 follows
    // 'b' and precedes '}', so it is hidden as well; in "*b:}" it stays, because the word begins
    // with '*'. The test i > wordStart also keeps text[i - 1] inside the text.
    const bool hide = i == at || (i > at && c == ':' && i + 1 < text.size() && isFlowStop(text[i + 1]) &&
                                  i > wordStart && plainWordChar(text[i - 1]) &&
                                  std::string_view("&*!\"'").find(text[wordStart]) == std::string_view::npos);
    if (hide) {
      out += standIn;
    } else {
      out += c;
    }
  }
  text = std::move(out);
}

std::optional<std::string> versionDirectiveError(std::string_view text) {
  // Only a text whose first line with content is a directive has any.
  std::size_t i = text.starts_with(kBom) ? kBom.size() : 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '#') {
      i = text.find_first_of("\r\n", i);
      if (i == std::string_view::npos) return std::nullopt;
    } else {
      break;
    }
  }
  if (i >= text.size() || text[i] != '%') return std::nullopt;

  yaml_parser_t p;
  yaml_parser_initialize(&p);
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::optional<std::string> error;
  bool seen = false;
  for (bool more = true; more && !error;) {
    yaml_token_t tok;
    // A token is filled only on success, so the break skips its deletion.
    if (!yaml_parser_scan(&p, &tok)) break;
    const auto line = tok.start_mark.line;
    switch (tok.type) {
      case YAML_STREAM_START_TOKEN:
      case YAML_TAG_DIRECTIVE_TOKEN: break;
      case YAML_VERSION_DIRECTIVE_TOKEN: {
        // "%YAML", blanks, then the two numbers as written.
        std::size_t b = byteOfIndex(text, tok.start_mark.index) + 5;
        while (b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
        // Digits are counted as written because the token holds only the numbers: "1.001" has a
        // minor of 1 but three digits, and gets the length error.
        std::size_t major = 0, minor = 0;
        while (b < text.size() && std::isdigit(static_cast<unsigned char>(text[b])) != 0) ++b, ++major;
        if (b < text.size() && text[b] == '.') ++b;
        while (b < text.size() && std::isdigit(static_cast<unsigned char>(text[b])) != 0) ++b, ++minor;
        if (major > 2 || minor > 2) {
          error = lineOf(line, true) + "found extremely long version number";
        } else if (seen) {
          // Tested before the version, so a second "%YAML 1.2" is a duplicate, not an incompatible
          // document.
          error = lineOf(line, false) + "found duplicate %YAML directive";
        } else if (tok.data.version_directive.major != 1 || tok.data.version_directive.minor != 1) {
          error = lineOf(line, false) + "found incompatible YAML document";
        }
        seen = true;
        break;
      }
      // Directives come before the content of a document, so the first token of another type ends
      // the search.
      default: more = false;
    }
    yaml_token_delete(&tok);
  }
  // No return lies between the parser's set-up and here, so every way out of the loop frees it.
  yaml_parser_delete(&p);
  return error;
}

}  // namespace yaml::detail
