// JSON decoding with Go's encoding/json results and error texts; iterative,
// so deep input is refused (exceeded max depth) instead of overflowing.
#include "json/json.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "gofmt/quote.h"
#include "json/unmarshal_error.h"

namespace json {

namespace {

using value::Value;

// Counts containers open at the same time: with 10000 frames on the stack one more '[' or '{' is
// refused, while containers already closed no longer count.
constexpr std::size_t kMaxDepth = 10000;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15 for a digit in either letter case, or -1, which hex4 turns into a syntax error.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Carries the error text from wherever parsing stops up to parseJson, which catches it, so the
// parse methods need no error returns.
struct SyntaxError {
  std::string message;
};

// Reads one JSON document in a single pass over s_, with pos_ at the next unread byte. It keeps
// only a view, so the text must outlive the parser, and pos_ is not rewound between calls, so a
// parser serves one parse.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Runs a loop with two states: needValue true means a value must start here, false means one has
  // just ended and a comma, a closing bracket or the end of the text must follow. Open containers
  // wait on an explicit stack, so nesting costs heap and not call depth. For [1,{"a":2}] the list
  // frame stays below the map frame until '}' moves the map into the list.
  Value parse() {
    Value result;
    // The key is the member name read last, kept until put files the value under it; list frames
    // leave it empty.
    struct Frame {
      Value container;
      std::string key;
    };
    std::vector<Frame> stack;
    // Places a finished value into the open container (or the result).
    auto put = [&](Value v) {
      if (stack.empty()) {
        result = std::move(v);
      } else if (stack.back().container.isMap()) {
        // A repeated key replaces the earlier value: {"a":1,"a":2} gives 2.
        stack.back().container.asMap()->items.insert_or_assign(std::move(stack.back().key), std::move(v));
      } else {
        stack.back().container.asList()->items.push_back(std::move(v));
      }
    };
    auto open = [&](Value v) {
      if (stack.size() >= kMaxDepth) throw SyntaxError{"exceeded max depth"};
      stack.push_back(Frame{std::move(v), {}});
    };

    bool needValue = true;
    for (;;) {
      if (needValue) {
        skipSpace();
        if (pos_ >= s_.size()) eof();
        const char c = s_[pos_];
        if (c == '{') {
          ++pos_;
          open(Value::newMap());
          skipSpace();
          // A '}' may stand in place of a key only right after '{'; after a comma readKey refuses
          // it, so {"a":1,} fails.
          if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
          } else {
            readKey(stack.back().key, "looking for beginning of object key string");
            continue;
          }
        } else if (c == '[') {
          ++pos_;
          open(Value::newList());
          skipSpace();
          if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
          } else {
            continue;
          }
        } else {
          put(scalar());
          needValue = false;
          goto afterValue;
        }
        // An empty container just closed.
        {
          // The frame leaves the stack first, because put stores into whatever is on top, and that
          // must be the parent.
          Frame f = std::move(stack.back());
          stack.pop_back();
          put(std::move(f.container));
        }
        needValue = false;
      }
    afterValue:
      skipSpace();
      if (stack.empty()) {
        if (pos_ < s_.size()) bad(s_[pos_], "after top-level value");
        return result;
      }
      if (pos_ >= s_.size()) eof();
      {
        const char c = s_[pos_];
        const bool inMap = stack.back().container.isMap();
        if (c == ',') {
          ++pos_;
          if (inMap) {
            skipSpace();
            readKey(stack.back().key, "looking for beginning of object key string");
          }
          // A ']' after the comma now reaches scalar, which refuses it, so [1,] fails.
          needValue = true;
          continue;
        }
        if ((inMap && c == '}') || (!inMap && c == ']')) {
          ++pos_;
          Frame f = std::move(stack.back());
          stack.pop_back();
          put(std::move(f.container));
          continue;
        }
        bad(c, inMap ? "after object key:value pair" : "after array element");
      }
    }
  }

  std::string rangeError;  // first number that does not fit a float64

 private:
  [[noreturn]] void eof() { throw SyntaxError{"unexpected end of JSON input"}; }

  // Shows the byte in single quotes. The two quote characters are spelled out, since double-quoted
  // text escapes the opposite one; other bytes are taken as the code point of the same value,
  // quoted, and stripped of the outer quotes.
  [[noreturn]] static void bad(char c, const char* context) {
    std::string q;
    if (c == '\'') {
      q = "'\\''";
    } else if (c == '"') {
      q = "'\"'";
    } else {
      std::string r;
      plinthor::appendRune(r, static_cast<unsigned char>(c));
      const std::string quoted = gofmt::quote(r);
      q = "'" + quoted.substr(1, quoted.size() - 2) + "'";
    }
    throw SyntaxError{"invalid character " + q + " " + context};
  }

  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }

  // A key string, then the colon; the value follows.
  void readKey(std::string& key, const char* context) {
    skipSpace();
    if (pos_ >= s_.size()) eof();
    if (s_[pos_] != '"') bad(s_[pos_], context);
    key = string();
    skipSpace();
    if (pos_ >= s_.size()) eof();
    if (s_[pos_] != ':') bad(s_[pos_], "after object key");
    ++pos_;
  }

  // Picks the parser by the first byte, so pos_ must be inside the text and past any whitespace.
  Value scalar() {
    const char c = s_[pos_];
    if (c == '"') return Value::string(string());
    if (c == '-' || isDigit(c)) return number();
    if (c == 't') return literal("true", Value::boolean(true));
    if (c == 'f') return literal("false", Value::boolean(false));
    if (c == 'n') return literal("null", Value::nil());
    bad(c, "looking for beginning of value");
  }

  // Compares byte by byte so the error names the first mismatch: trux reports 'x' where 'e' was
  // expected.
  Value literal(std::string_view word, Value v) {
    for (std::size_t i = 0; i < word.size(); ++i, ++pos_) {
      if (pos_ >= s_.size()) eof();
      if (s_[pos_] != word[i]) {
        const std::string context =
            "in literal " + std::string(word) + " (expecting '" + std::string(1, word[i]) + "')";
        bad(s_[pos_], context.c_str());
      }
    }
    return v;
  }

  // Checks the JSON number grammar by hand before strtod sees the text, because strtod alone would
  // also take forms such as hex or inf.
  Value number() {
    const std::size_t start = pos_;
    auto digits = [&] {
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    };
    if (s_[pos_] == '-') {
      ++pos_;
      if (pos_ >= s_.size()) eof();
      if (!isDigit(s_[pos_])) bad(s_[pos_], "in numeric literal");
    }
    // Nothing more is taken after a leading 0: for 01 the value ends at 0, and parse then refuses
    // the 1.
    if (s_[pos_] == '0') {
      ++pos_;
    } else {
      digits();
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (pos_ >= s_.size()) eof();
      if (!isDigit(s_[pos_])) bad(s_[pos_], "after decimal point in numeric literal");
      digits();
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ >= s_.size()) eof();
      if (!isDigit(s_[pos_])) bad(s_[pos_], "in exponent of numeric literal");
      digits();
    }
    const std::string text(s_.substr(start, pos_ - start));
    const double d = std::strtod(text.c_str(), nullptr);
    // Overflow does not stop the parse: the first such number, say 1e400, is remembered, and a
    // syntax error further on still takes precedence.
    if (std::isinf(d) && rangeError.empty()) {
      rangeError = unmarshalTypeError("number " + text, "float64");
    }
    return Value::float64(d);
  }

  // A string literal at pos_, decoded: bad UTF-8 and lone surrogates become U+FFFD.
  std::string string() {
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= s_.size()) eof();
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) bad(static_cast<char>(c), "in string literal");
      if (c == '\\') {
        ++pos_;
        escape(out);
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
        continue;
      }
      std::size_t w = 0;
      const char32_t r = plinthor::decodeRune(s_, pos_, w);
      // Width 1 marks a bad byte; a real U+FFFD in the text is three bytes wide and is copied as
      // it is.
      if (r == 0xFFFD && w == 1) {
        plinthor::appendRune(out, 0xFFFD);
      } else {
        out.append(s_.substr(pos_, w));
      }
      pos_ += w;
    }
  }

  int hex4() {
    int v = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      if (pos_ >= s_.size()) eof();
      const int h = hexValue(s_[pos_]);
      if (h < 0) bad(s_[pos_], "in \\u hexadecimal character escape");
      v = v * 16 + h;
    }
    return v;
  }

  // Starts with pos_ just past the backslash and appends the decoded character to out.
  void escape(std::string& out) {
    if (pos_ >= s_.size()) eof();
    const char e = s_[pos_++];
    switch (e) {
      case '"': out += '"'; return;
      case '\\': out += '\\'; return;
      case '/': out += '/'; return;
      case 'b': out += '\b'; return;
      case 'f': out += '\f'; return;
      case 'n': out += '\n'; return;
      case 'r': out += '\r'; return;
      case 't': out += '\t'; return;
      case 'u': break;
      default: bad(e, "in string escape code");
    }
    char32_t r = static_cast<char32_t>(hex4());
    if (r >= 0xD800 && r < 0xDC00) {
      // A high surrogate pairs with a following \u low surrogate.
      if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
        const std::size_t save = pos_;
        pos_ += 2;
        const auto lo = static_cast<char32_t>(hex4());
        if (lo >= 0xDC00 && lo < 0xE000) {
          plinthor::appendRune(out, 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00));
          return;
        }
        pos_ = save;
      }
      r = 0xFFFD;
    } else if (r >= 0xDC00 && r < 0xE000) {
      r = 0xFFFD;
    }
    plinthor::appendRune(out, r);
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t w = 0;
    if (plinthor::decodeRune(s, i, w) == 0xFFFD && w == 1) return false;
    i += w;
  }
  return true;
}

std::string coerceUtf8(std::string_view s) {
  std::string out;
  // Each replaced byte grows from one to three, so the spare 8 bytes cover four replacements
  // before the string must reallocate.
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size();) {
    std::size_t w = 0;
    const char32_t r = plinthor::decodeRune(s, i, w);
    if (r == 0xFFFD && w == 1) {
      plinthor::appendRune(out, 0xFFFD);
    } else {
      out.append(s.substr(i, w));
    }
    i += w;
  }
  return out;
}

// Recurses into lists and maps, so the tree must not contain itself.
void coerceTreeUtf8(value::Value& v) {
  if (v.isString()) {
    if (!isValidUtf8(v.asString())) v = Value::string(coerceUtf8(v.asString()));
  } else if (v.isList()) {
    for (auto& item : v.asList()->items) coerceTreeUtf8(item);
  } else if (v.isMap()) {
    auto& items = v.asMap()->items;
    // Repaired keys are set aside and inserted after the loop, so the iteration neither meets them
    // nor is disturbed by them.
    std::vector<std::pair<std::string, Value>> moved;
    for (auto it = items.begin(); it != items.end();) {
      coerceTreeUtf8(it->second);
      if (isValidUtf8(it->first)) {
        ++it;
        continue;
      }
      moved.emplace_back(coerceUtf8(it->first), std::move(it->second));
      it = items.erase(it);
    }
    for (auto& [key, item] : moved) items.insert_or_assign(std::move(key), std::move(item));
  }
}

plinthor::Result<value::Value> parseJson(std::string_view text) {
  Parser p(text);
  try {
    Value v = p.parse();
    // Reached only when the syntax is right throughout, so a number out of range is reported last.
    if (!p.rangeError.empty()) return plinthor::fail(p.rangeError);
    return v;
  } catch (const SyntaxError& e) {
    return plinthor::fail(e.message);
  }
}

}  // namespace json
