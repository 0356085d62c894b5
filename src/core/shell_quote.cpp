/*
 * Builds shell words in layers: appendQuoted single-quotes a text, MixedWord abuts double-quoted
 * and single-quoted parts, and the public functions choose between bare and quoted forms.
 * shellWordKeeping splits a text into references and values; if a value is not plain, the pieces
 * go on to shellDoubleQuoted, which hands such values to addValue. Pieces are views, so the texts
 * behind them must outlive the call.
 */
#include "core/shell_quote.h"

#include <algorithm>

namespace plinthor {

namespace {

bool plainByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ',' || c == '/' || c == ':' || c == '=' || c == '@' || c == '%' || c == '+';
}

bool nameByte(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void appendQuoted(std::string& out, std::string_view text) {
  out += '\'';
  for (const char c : text) {
    // A single quote cannot be escaped inside single quotes, so close them, add \' outside and
    // reopen.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
}

// Builds a word of double-quoted runs and single-quoted parts, abutted.
class MixedWord {
 public:
  void inDoubleQuotes(std::string_view text) { pending_ += text; }
  void singleQuoted(std::string_view text) {
    flush();
    appendQuoted(out_, text);
  }
  std::string finish() {
    flush();
    return out_.empty() ? "\"\"" : out_;
  }

 private:
  // Runs before each single-quoted part and at the end, which keeps the parts in order; an empty
  // run writes no stray "" pair.
  void flush() {
    if (pending_.empty()) return;
    out_ += '"' + pending_ + '"';
    pending_.clear();
  }
  std::string out_;
  std::string pending_;
};

// A value that is not plain: the "/"-separated components before the first
// and after the last unsafe byte stay in double quotes, the stretch between
// is one single-quoted part.
void addValue(MixedWord& word, std::string_view v) {
  if (isPlainShellText(v) || v.empty()) {
    word.inDoubleQuotes(v);
    return;
  }
  // Both scans stop because the value holds at least one unsafe byte. For "/srv/my dir/x" first
  // and last are 7, start is 5 and end is 11, giving "/srv/"'my dir'"/x".
  std::size_t first = 0;
  while (plainByte(v[first])) ++first;
  std::size_t last = v.size() - 1;
  while (plainByte(v[last])) --last;
  const std::size_t slashBefore = v.rfind('/', first);
  const std::size_t start = slashBefore == std::string_view::npos ? 0 : slashBefore + 1;
  const std::size_t end = std::min(v.find('/', last), v.size());
  word.inDoubleQuotes(v.substr(0, start));
  word.singleQuoted(v.substr(start, end - start));
  word.inDoubleQuotes(v.substr(end));
}

}  // namespace

bool isPlainShellText(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!plainByte(c)) return false;
  }
  return true;
}

std::string shellQuote(std::string_view text) {
  std::string out;
  appendQuoted(out, text);
  return out;
}

std::string shellWord(std::string_view text) { return isPlainShellText(text) ? std::string(text) : shellQuote(text); }

std::string shellCommandWord(std::string_view text) {
  // Both characters count as plain, so shellWord alone would leave them bare.
  if (text.find('=') != std::string_view::npos || (!text.empty() && text.front() == '%')) return shellQuote(text);
  return shellWord(text);
}

std::string shellDoubleQuoted(const std::vector<ShellPiece>& pieces) {
  bool plain = true;
  for (const auto& p : pieces) plain = plain && (p.fixed || p.text.empty() || isPlainShellText(p.text));
  MixedWord word;
  for (const auto& p : pieces) {
    if (p.fixed || plain) word.inDoubleQuotes(p.text);
    else addValue(word, p.text);
  }
  return word.finish();
}

std::string shellWordKeeping(std::string_view text, const std::vector<std::string>& variables) {
  // Cut the text into references and the values between them.
  std::vector<ShellPiece> pieces;
  bool hasRef = false;
  bool plain = true;
  std::size_t start = 0;  // first byte of the current value
  std::size_t i = 0;
  const auto endValue = [&](std::size_t end) {
    if (end == start) return;
    const std::string_view v = text.substr(start, end - start);
    plain = plain && isPlainShellText(v);
    pieces.push_back({v, false});
  };
  while (i < text.size()) {
    std::size_t refEnd = 0;
    if (text[i] == '$') {
      for (const auto& name : variables) {
        const std::size_t end = i + 1 + name.size();
        // The byte after the name must end it: with only REG listed, "$REGION" is no match and its
        // "$" stays in the value, which then needs quoting.
        if (text.substr(i + 1, name.size()) == name && (end == text.size() || !nameByte(text[end]))) {
          refEnd = end;
          break;
        }
      }
    }
    if (refEnd == 0) {
      ++i;
      continue;
    }
    endValue(i);
    pieces.push_back({text.substr(i, refEnd - i), true});
    hasRef = true;
    i = start = refEnd;
  }
  endValue(text.size());
  // With no reference found the whole text is one value; this also turns empty text into ''.
  if (!hasRef) return shellWord(text);
  // For REG and the text $REG/a b the pieces are $REG and /a b, giving "$REG/"'a b'.
  if (!plain) return shellDoubleQuoted(pieces);
  return std::string(text);
}

}  // namespace plinthor
