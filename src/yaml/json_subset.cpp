// A quick reader for the JSON that the tool itself writes before turning it
// into YAML. Read as YAML, such JSON is a flow collection of double-quoted
// keys and texts and plain numbers, true, false and null, so it can be
// decoded without the YAML scanner. Anything that YAML might read
// differently (escapes beyond the simple ones, bytes outside printable
// ASCII, tabs, line breaks inside a key/value pair, very long keys, deep
// nesting, malformed text) is left to the full YAML reader.
#include "yaml/json_subset.h"

#include <vector>

#include "yaml/resolve.h"

namespace yaml {

namespace {

using value::Value;

constexpr std::size_t kMaxNesting = 1000;
// A YAML simple key must end within 1024 characters of its start.
constexpr std::size_t kMaxKey = 1000;

class SubsetReader {
 public:
  explicit SubsetReader(std::string_view s) : s_(s) {}

  std::optional<Value> read() {
    Value v;
    if (!value(v, 0)) return std::nullopt;
    skipSpace();
    if (pos_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void skipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }

  // Spaces only: the rest of a key/value pair stays on its line.
  void skipBlanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }

  bool string(std::string& out) {
    ++pos_;  // opening quote
    const std::size_t start = pos_;
    for (;;) {
      if (pos_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') break;
      if (c < 0x20 || c >= 0x7F) return false;
      if (c == '\\') return escaped(start, out);
      ++pos_;
    }
    out.assign(s_.data() + start, pos_ - start);
    ++pos_;
    return true;
  }

  // The rest of a string that holds escapes, from its start.
  bool escaped(std::size_t start, std::string& out) {
    out.assign(s_.data() + start, pos_ - start);
    for (;;) {
      if (pos_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') break;
      if (c < 0x20 || c >= 0x7F) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      if (pos_ + 1 >= s_.size()) return false;
      switch (s_[pos_ + 1]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        default: return false;  // \u and \/ read differently as YAML
      }
      pos_ += 2;
    }
    ++pos_;
    return true;
  }

  // A plain scalar: a JSON number or literal, typed as YAML types it.
  bool plain(Value& out) {
    const std::size_t start = pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' || c == '.' || c == 'E') {
        ++pos_;
      } else {
        break;
      }
    }
    const std::string_view text = s_.substr(start, pos_ - start);
    if (!validJsonWord(text)) return false;
    auto r = yamlres::resolvePlain(text, false);
    out = std::move(r.value);
    return true;
  }

  static bool validJsonWord(std::string_view t) {
    if (t == "true" || t == "false" || t == "null") return true;
    std::size_t i = 0;
    auto digits = [&] {
      const std::size_t from = i;
      while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
      return i > from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '0') {
      ++i;
    } else if (!digits()) {
      return false;
    }
    if (i < t.size() && t[i] == '.') {
      ++i;
      if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (!digits()) return false;
    }
    return i == t.size();
  }

  bool value(Value& out, std::size_t depth) {
    skipSpace();
    if (pos_ >= s_.size()) return false;
    const char c = s_[pos_];
    if (c == '"') {
      std::string text;
      if (!string(text)) return false;
      out = Value::string(std::move(text));
      return true;
    }
    if (c == '[' || c == '{') {
      if (depth >= kMaxNesting) return false;
      ++pos_;
      return c == '[' ? list(out, depth + 1) : map(out, depth + 1);
    }
    return plain(out);
  }

  bool list(Value& out, std::size_t depth) {
    out = Value::newList();
    auto& items = out.asList()->items;
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      Value item;
      if (!value(item, depth)) return false;
      items.push_back(std::move(item));
      skipSpace();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      if (s_[pos_] != ',') return false;
      ++pos_;
    }
  }

  bool map(Value& out, std::size_t depth) {
    out = Value::newMap();
    auto& items = out.asMap()->items;
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skipSpace();
      if (pos_ >= s_.size() || s_[pos_] != '"') return false;
      const std::size_t keyStart = pos_;
      std::string key;
      if (!string(key)) return false;
      skipBlanks();
      if (pos_ >= s_.size() || s_[pos_] != ':' || pos_ - keyStart > kMaxKey) return false;
      ++pos_;
      skipBlanks();
      if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r') return false;
      Value item;
      if (!value(item, depth)) return false;
      items.insert_or_assign(std::move(key), std::move(item));
      skipSpace();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      if (s_[pos_] != ',') return false;
      ++pos_;
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<value::Value> readJsonSubset(std::string_view json) { return SubsetReader(json).read(); }

}  // namespace yaml
