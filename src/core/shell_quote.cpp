/*
 * Quotes texts for shell scripts and reads such lines back into words. The quoting side leaves
 * plain text alone, single-quotes the rest, or builds a mixed word from pieces through MixedWord.
 * keptPieces() finds the references that stay live; shellWordKeeping() and expandKeptReferences()
 * both use it, so they agree on what the shell will replace. splitScriptWords() is a separate
 * left-to-right scanner that undoes quoting and substitutes values.
 */
#include "core/shell_quote.h"

#include <algorithm>
#include <utility>

namespace plinthor {

namespace {

// The two overloads let the templates below walk either a list of names or a map keyed by name.
std::string_view nameOf(const std::string& name) { return name; }
std::string_view nameOf(const std::pair<const std::string, std::string>& entry) { return entry.first; }

bool plainByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ',' || c == '/' || c == ':' || c == '=' || c == '@' || c == '%' || c == '+';
}

bool nameByte(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The end of the "$NAME" reference to one of `names` at text[i], or 0 when
// none starts there: the name must not run on into a longer one.
template <class Names>
std::size_t keptReferenceEnd(std::string_view text, std::size_t i, const Names& names) {
  if (text[i] != '$') return 0;
  for (const auto& entry : names) {
    const std::string_view name = nameOf(entry);
    const std::size_t end = i + 1 + name.size();
    // With the name REG, "$REG/x" matches and gives end 4, while "$REGX" does not, because X
    // continues the name. Testing for the end of the text first keeps text[end] in range. An end
    // is at least i + 1, so 0 is free to mean no match.
    if (text.substr(i + 1, name.size()) == name && (end == text.size() || !nameByte(text[end]))) return end;
  }
  return 0;
}

// The text cut into the "$NAME" references to one of `names` (fixed) and
// the non-empty values between them.
template <class Names>
std::vector<ShellPiece> keptPieces(std::string_view text, const Names& names) {
  // With REG kept, "a$REG/b" becomes "a", "$REG" (fixed) and "/b". The pieces are views, so the
  // text must outlive them.
  std::vector<ShellPiece> pieces;
  std::size_t start = 0;  // first byte of the current value
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t end = keptReferenceEnd(text, i, names);
    if (end == 0) {
      ++i;
      continue;
    }
    if (i > start) pieces.push_back({text.substr(start, i - start), false});
    pieces.push_back({text.substr(i, end - i), true});
    i = start = end;
  }
  if (start < text.size()) pieces.push_back({text.substr(start), false});
  return pieces;
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '\'';
  for (const char c : text) {
    // Nothing can be escaped inside single quotes, so the quoted run is closed, an escaped quote
    // added, and a new run opened.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
}

// Builds a word of double-quoted runs and single-quoted parts, abutted.
class MixedWord {
 public:
  // Collects text until a single-quoted part or the end arrives, so neighbouring pieces share one
  // pair of double quotes. Nothing is escaped here; callers pass only text that may stand inside
  // double quotes.
  void inDoubleQuotes(std::string_view text) { pending_ += text; }
  void singleQuoted(std::string_view text) {
    flush();
    appendQuoted(out_, text);
  }
  std::string finish() {
    flush();
    // A word without any content still needs its quotes, or the argument would vanish from the
    // command line.
    return out_.empty() ? "\"\"" : out_;
  }

 private:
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
  // Empty text does not count as plain, so it is tested separately; past this point at least one
  // unsafe byte exists, which stops both scans below inside the value.
  if (isPlainShellText(v) || v.empty()) {
    word.inDoubleQuotes(v);
    return;
  }
  std::size_t first = 0;
  while (plainByte(v[first])) ++first;
  std::size_t last = v.size() - 1;
  while (plainByte(v[last])) --last;
  // For "a/b c/d e/f" the first unsafe byte is at 3 and the last at 7, so start is 2 and end is 9.
  // The word becomes "a/"'b c/d e'"/f", three quoted parts with no blank between them.
  const std::size_t slashBefore = v.rfind('/', first);
  const std::size_t start = slashBefore == std::string_view::npos ? 0 : slashBefore + 1;
  // With no slash after the last unsafe byte, find() returns npos and min() turns that into the
  // end of the value.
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
  const std::vector<ShellPiece> pieces = keptPieces(text, variables);
  bool hasRef = false;
  bool plain = true;
  for (const ShellPiece& p : pieces) {
    if (p.fixed) hasRef = true;
    else plain = plain && isPlainShellText(p.text);
  }
  // Without a kept reference the text is quoted as a whole, so a "$HOME" that is not among the
  // variables becomes '$HOME' and stays literal. Empty text has no pieces and also leaves here.
  if (!hasRef) return shellWord(text);
  if (!plain) return shellDoubleQuoted(pieces);
  return std::string(text);
}

std::string expandKeptReferences(std::string_view text, const std::map<std::string, std::string>& values) {
  std::string out;
  for (const ShellPiece& p : keptPieces(text, values)) {
    // The piece was matched against the keys of this same map, so at() finds the name once the "$"
    // is cut off.
    if (p.fixed) out += values.at(std::string(p.text.substr(1)));
    else out += p.text;
  }
  return out;
}

Result<std::vector<std::string>> splitScriptWords(std::string_view line,
                                                  const std::map<std::string, std::string>& values) {
  std::vector<std::string> words;
  std::string word;
  // Tells an empty word from no word: '' sets it without adding a byte, and still yields an
  // argument.
  bool inWord = false;
  // "$NAME" or "${NAME}" at line[i]: appends its value and moves past it.
  const auto expand = [&](std::size_t& i) {
    // For "${REG}x" at 0 the name spans 2 to 5 and scanning resumes at 6. False means the closing
    // brace is missing.
    const std::size_t start = i + 1;
    std::size_t nameStart = start, nameEnd, next;
    if (start < line.size() && line[start] == '{') {
      nameStart = start + 1;
      nameEnd = line.find('}', nameStart);
      if (nameEnd == std::string_view::npos) return false;
      next = nameEnd + 1;
    } else {
      nameEnd = start;
      while (nameEnd < line.size() && nameByte(line[nameEnd])) ++nameEnd;
      next = nameEnd;
    }
    if (next == start) {
      word += '$';  // a lone "$" stands for itself
    } else if (const auto it = values.find(std::string(line.substr(nameStart, nameEnd - nameStart)));
               it != values.end()) {
      // The value joins the current word as it is, so blanks inside it do not split the word. An
      // unknown name adds nothing.
      word += it->second;
    }
    i = next;
    return true;
  };
  const auto unterminated = [&]() -> Result<std::vector<std::string>> {
    return fail("unterminated quote or reference in [" + std::string(line) + "]");
  };
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      // Taking the word with exchange leaves an empty string to collect the next one in.
      if (inWord) words.push_back(std::exchange(word, {}));
      inWord = false;
      ++i;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) return unterminated();
      word += line.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '"') {
      // A closing quote ends the quoted part, not the word: a"b c"d reads as the single word ab
      // cd.
      for (++i;; ) {
        if (i >= line.size()) return unterminated();
        const char d = line[i];
        if (d == '"') {
          ++i;
          break;
        }
        // A backslash before any other byte falls through to the last branch and is kept, so "\n"
        // inside the quotes stays two bytes.
        if (d == '\\' && i + 1 < line.size() && std::string_view("$`\"\\").find(line[i + 1]) != std::string_view::npos) {
          word += line[i + 1];
          i += 2;
        } else if (d == '$') {
          if (!expand(i)) return unterminated();
        } else {
          word += d;
          ++i;
        }
      }
    } else if (c == '\\') {
      if (i + 1 < line.size()) word += line[i + 1];
      // A backslash at the very end of the line adds nothing; i then passes the size, which ends
      // the loop.
      i += 2;
    } else if (c == '$') {
      if (!expand(i)) return unterminated();
    } else {
      word += c;
      ++i;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace plinthor
