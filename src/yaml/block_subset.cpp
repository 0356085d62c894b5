// A quick reader for block YAML as values templates render it: maps nested
// by indentation, "- " lists, one-line scalars (plain, or quoted without
// escapes), "[a, b]" lists of simple words, "{}" and "[]", comments. It
// reads the same tree as libyaml and the decoder for what it accepts, and
// gives up on everything else (anything YAML might read differently, and
// every malformed text, so that errors keep libyaml's words).
#include <string>
#include <vector>

#include "yaml/paths.h"
#include "yaml/resolve.h"

namespace yaml::detail {

namespace {

using value::Value;

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

struct Line {
  std::size_t indent;
  std::string_view text;  // after the indentation
};

class BlockReader {
 public:
  explicit BlockReader(std::string_view s) : s_(s) {}

  std::optional<Value> read() {
    if (!split() || lines_.empty() || lines_[0].indent != 0 || isItem(lines_[0].text)) return std::nullopt;
    Value root;
    if (!mapping(0, root, 0) || at_ != lines_.size()) return std::nullopt;
    return root;
  }

 private:
  // Deeper documents, and their errors, are left to libyaml.
  static constexpr int kMaxDepth = 200;
  // Well inside YAML's limit on the length of a simple key.
  static constexpr std::size_t kMaxKey = 1000;

  // Lines with content; only printable ASCII and line feeds, no document
  // markers or directives.
  bool split() {
    for (std::size_t pos = 0; pos < s_.size();) {
      std::size_t end = s_.find('\n', pos);
      if (end == std::string_view::npos) end = s_.size();
      const std::string_view line = s_.substr(pos, end - pos);
      pos = end + 1;
      for (const char c : line) {
        if (c < 0x20 || c > 0x7E) return false;
      }
      std::size_t indent = 0;
      while (indent < line.size() && line[indent] == ' ') ++indent;
      const std::string_view text = line.substr(indent);
      if (text.empty() || text[0] == '#') continue;
      if (indent == 0 && (text.starts_with("---") || text.starts_with("...") || text[0] == '%')) return false;
      lines_.push_back({indent, text});
    }
    return true;
  }

  static bool isItem(std::string_view t) { return t[0] == '-' && (t.size() == 1 || t[1] == ' '); }

  static std::size_t skipSpaces(std::string_view t, std::size_t i) {
    while (i < t.size() && t[i] == ' ') ++i;
    return i;
  }

  // Nothing but spaces and a comment from i on.
  static bool restIsBlank(std::string_view t, std::size_t i) {
    const std::size_t j = skipSpaces(t, i);
    return j == t.size() || (t[j] == '#' && j > i);
  }

  // A key of simple characters followed by ":" and a space or the end;
  // its length, or 0.
  static std::size_t keyLength(std::string_view t) {
    if (t.empty() || !(isAlnum(t[0]) || t[0] == '_')) return 0;
    std::size_t i = 1;
    while (i < t.size() && (isAlnum(t[i]) || t[i] == '_' || t[i] == '-' || t[i] == '.' || t[i] == '/')) ++i;
    if (i >= t.size() || t[i] != ':' || (i + 1 < t.size() && t[i + 1] != ' ') || i > kMaxKey) return 0;
    return i;
  }

  static Value plainValue(std::string_view text) {
    auto r = yamlres::resolvePlain(text);
    // Timestamps stay texts in an untyped tree.
    if (r.tag == yamlres::Tag::Timestamp) return Value::string(std::string(text));
    return std::move(r.value);
  }

  // A quoted scalar from t[i] to its closing quote, with no escapes.
  static bool quoted(std::string_view t, std::size_t& i, Value& out) {
    const char q = t[i];
    const std::size_t close = t.find(q, i + 1);
    if (close == std::string_view::npos) return false;
    const std::string_view body = t.substr(i + 1, close - i - 1);
    if (q == '"' && body.find('\\') != std::string_view::npos) return false;
    if (q == '\'' && close + 1 < t.size() && t[close + 1] == '\'') return false;
    out = Value::string(std::string(body));
    i = close + 1;
    return true;
  }

  // "[a, 1, \"b\"]" of simple words and quoted texts, or "[]".
  static bool flowList(std::string_view t, std::size_t& i, Value& out) {
    out = Value::newList();
    auto& items = out.asList()->items;
    i = skipSpaces(t, i + 1);
    if (i < t.size() && t[i] == ']') {
      ++i;
      return true;
    }
    for (;;) {
      if (i >= t.size()) return false;
      Value item;
      if (t[i] == '"' || t[i] == '\'') {
        if (!quoted(t, i, item)) return false;
      } else {
        const std::size_t from = i;
        while (i < t.size() && (isAlnum(t[i]) || t[i] == '_' || t[i] == '.' || t[i] == '/' ||
                                (t[i] == '-' && i > from))) {
          ++i;
        }
        if (i == from) return false;
        item = plainValue(t.substr(from, i - from));
      }
      items.push_back(std::move(item));
      i = skipSpaces(t, i);
      if (i >= t.size()) return false;
      if (t[i] == ']') {
        ++i;
        return true;
      }
      if (t[i] != ',') return false;
      i = skipSpaces(t, i + 1);
    }
  }

  // A one-line value after "key: " or "- ".
  static bool inlineValue(std::string_view t, Value& out) {
    std::size_t i = 0;
    const char c = t[0];
    if (c == '"' || c == '\'') {
      if (!quoted(t, i, out)) return false;
      return restIsBlank(t, i);
    }
    if (c == '[') {
      if (!flowList(t, i, out)) return false;
      return restIsBlank(t, i);
    }
    if (c == '{') {
      if (t.size() < 2 || t[1] != '}') return false;
      out = Value::newMap();
      return restIsBlank(t, 2);
    }
    const bool startOk = isAlnum(c) || c == '_' || c == '.' || c == '/' || c == '~' || c == '+' || c == '$' ||
                         c == '=' || c == '(' || (c == '-' && t.size() > 1 && t[1] != ' ');
    if (!startOk) return false;
    std::size_t end = t.size();
    for (std::size_t k = 1; k < t.size(); ++k) {
      const char d = t[k];
      if (d == '#' && t[k - 1] == ' ') {
        end = k;
        break;
      }
      if (d == ':' && (k + 1 == t.size() || t[k + 1] == ' ')) return false;
      const bool ok = isAlnum(d) || d == ' ' || d == '-' || d == '.' || d == '_' || d == '/' || d == '~' ||
                      d == '+' || d == '$' || d == '=' || d == '(' || d == ')' || d == ':' || d == '@' ||
                      d == ',' || d == '%' || d == '^';
      if (!ok) return false;
    }
    while (end > 0 && t[end - 1] == ' ') --end;
    out = plainValue(t.substr(0, end));
    return true;
  }

  // The block under a line that ends after "key:" (or nothing: null).
  bool nested(std::size_t indent, Value& out, int depth) {
    if (at_ < lines_.size() && lines_[at_].indent > indent) {
      const std::size_t inner = lines_[at_].indent;
      return isItem(lines_[at_].text) ? sequence(inner, false, out, depth + 1) : mapping(inner, out, depth + 1);
    }
    // A list may stand at its key's indentation.
    if (at_ < lines_.size() && lines_[at_].indent == indent && isItem(lines_[at_].text)) {
      return sequence(indent, true, out, depth + 1);
    }
    out = Value();
    return true;
  }

  // One "key: ..." entry at lines_[at_].
  bool entry(std::size_t indent, value::Map& into, int depth) {
    const std::string_view t = lines_[at_].text;
    const std::size_t n = keyLength(t);
    if (n == 0) return false;
    const std::string_view key = t.substr(0, n);
    if (!yamlres::textByFirstChar(key) && yamlres::resolvePlain(key).tag != yamlres::Tag::Str) return false;
    Value val;
    const std::size_t rest = skipSpaces(t, n + 1);
    ++at_;
    if (restIsBlank(t, n + 1)) {
      if (!nested(indent, val, depth)) return false;
    } else {
      if (!inlineValue(t.substr(rest), val)) return false;
      // A more indented line would continue the scalar or be an error.
      if (at_ < lines_.size() && lines_[at_].indent > indent) return false;
    }
    into.items.insert_or_assign(std::string(key), std::move(val));
    return true;
  }

  bool mapping(std::size_t indent, Value& out, int depth) {
    if (depth > kMaxDepth) return false;
    out = Value::newMap();
    auto& m = *out.asMap();
    while (at_ < lines_.size() && lines_[at_].indent == indent && !isItem(lines_[at_].text)) {
      if (!entry(indent, m, depth)) return false;
    }
    // What follows belongs to an enclosing block, or is an error.
    return at_ == lines_.size() || lines_[at_].indent < indent;
  }

  // indentless: the list stands at the indentation of the key it belongs
  // to, and that map's next key may follow it.
  bool sequence(std::size_t indent, bool indentless, Value& out, int depth) {
    if (depth > kMaxDepth) return false;
    out = Value::newList();
    auto& items = out.asList()->items;
    while (at_ < lines_.size() && lines_[at_].indent == indent && isItem(lines_[at_].text)) {
      const std::string_view t = lines_[at_].text;
      const std::size_t from = skipSpaces(t, 1);
      if (from == t.size() || t[from] == '#' || isItem(t.substr(from))) return false;
      const std::string_view rest = t.substr(from);
      Value item;
      if (keyLength(rest) != 0) {
        // "- key: value": a map whose keys stand where this one does.
        lines_[at_] = {indent + from, rest};
        if (!mapping(indent + from, item, depth + 1)) return false;
      } else {
        if (!inlineValue(rest, item)) return false;
        ++at_;
        if (at_ < lines_.size() && lines_[at_].indent > indent) return false;
      }
      items.push_back(std::move(item));
    }
    return at_ == lines_.size() || lines_[at_].indent < indent || (indentless && lines_[at_].indent == indent);
  }

  std::string_view s_;
  std::vector<Line> lines_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<value::Value> quickBlockRead(std::string_view text) { return BlockReader(text).read(); }

}  // namespace yaml::detail
