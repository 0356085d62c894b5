// YAML writing: libyaml's emitter in block style with two-space indents and
// folding near 80 columns; we choose each scalar's style so that it reads
// back as what it was.
#include <yaml.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/utf8.h"
#include "gofmt/quote.h"
#include "json/json.h"
#include "gofmt/float_text.h"
#include "yaml/go_compat.h"
#include "yaml/json_subset.h"
#include "yaml/paths.h"
#include "yaml/yaml.h"
#include "yaml/resolve.h"

namespace yaml {

namespace {

using detail::kBom;
using value::Kind;
using value::Value;

constexpr int kMaxDepth = 10000;

// Letters sort after digits and punctuation; runs of digits compare by value.
bool isLetterRune(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  if (r < 0xC0) return r == 0xAA || r == 0xB5 || r == 0xBA;
  if (r == 0xD7 || r == 0xF7) return false;
  if (r >= 0x300 && r <= 0x36F) return false;    // combining marks
  if (r >= 0xD800 && r <= 0xF8FF) return false;  // surrogates, private use
  if ((r >= 0xFE00 && r <= 0xFE6F) || r == 0xFEFF || (r >= 0xFFF0 && r <= 0xFFFF)) {
    return false;  // variation selectors, small forms, byte-order mark, specials
  }
  if (r >= 0x2000 && r <= 0x2BFF) return false;  // punctuation, symbols, arrows
  if (r >= 0x3000 && r <= 0x303F) return false;  // CJK punctuation
  if (r >= 0x1F000) return false;                // emoji and pictographs
  return true;
}

bool isDigitRune(char32_t r) { return r >= '0' && r <= '9'; }

std::vector<char32_t> runes(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t w = 0;
    out.push_back(plinthor::decodeRune(s, i, w));
    i += w;
  }
  return out;
}

// Over runes; ASCII keys are compared as their bytes, which are their runes.
template <class Seq>
bool keyLess(const Seq& a, const Seq& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const bool al = isLetterRune(a[i]);
    const bool bl = isLetterRune(b[i]);
    if (al && bl) return a[i] < b[i];
    if (al || bl) return bl;
    std::int64_t an = 0, bn = 0;
    if (a[i] == '0' || b[i] == '0') {
      // A zero inside a number (10 vs 1x) is a digit like any other.
      for (std::size_t j = i; j-- > 0 && isDigitRune(a[j]);) {
        if (a[j] != '0') {
          an = 1;
          bn = 1;
          break;
        }
      }
    }
    std::size_t ai = i, bi = i;
    // Long digit runs wrap around as Go's int does; unsigned arithmetic keeps
    // that defined here.
    const auto step = [](std::int64_t acc, auto digit) {
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(acc) * 10U + static_cast<std::uint64_t>(digit - '0'));
    };
    for (; ai < a.size() && isDigitRune(a[ai]); ++ai) an = step(an, a[ai]);
    for (; bi < b.size() && isDigitRune(b[bi]); ++bi) bn = step(bn, b[bi]);
    if (an != bn) return an < bn;
    if (ai != bi) return ai < bi;
    return a[i] < b[i];
  }
  return a.size() < b.size();
}

// Last rune is U+2028 or U+2029, which libyaml's emitter follows with an
// indentation inside single quotes, where Go's YAML library does not.
bool endsWithLineSeparator(std::string_view s) {
  return s.ends_with("\xE2\x80\xA8") || s.ends_with("\xE2\x80\xA9");
}

// Indentation of a line.
std::size_t indentOf(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

// True for a line that ends in a block scalar header ("key: |+", "- |2-").
bool opensBlockScalar(std::string_view line) {
  while (!line.empty() && (line.back() == '-' || line.back() == '+' || (line.back() >= '1' && line.back() <= '9'))) {
    line.remove_suffix(1);
  }
  if (line.empty() || (line.back() != '|' && line.back() != '>')) return false;
  line.remove_suffix(1);
  return line.empty() || line.back() == ' ';
}

// Drops the indentation libyaml writes between a line separator that ends
// a single-quoted scalar and its closing quote. Block scalar bodies, where
// the same bytes are content, are left alone.
std::string dropIndentBeforeClosingQuote(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  std::size_t blockIndent = std::string::npos;  // header indentation inside a block scalar
  for (std::size_t pos = 0; pos < in.size();) {
    std::size_t end = in.find('\n', pos);
    if (end == std::string::npos) end = in.size();
    std::string_view line(in.data() + pos, end - pos);
    // Inside a block scalar a line is empty, more indented than the header,
    // or starts with a line break that is not a line feed.
    if (blockIndent != std::string::npos &&
        (line.empty() || indentOf(line) > blockIndent || line.starts_with("\xC2\x85") ||
         line.starts_with("\xE2\x80\xA8") || line.starts_with("\xE2\x80\xA9"))) {
      out.append(line);
    } else {
      blockIndent = opensBlockScalar(line) ? indentOf(line) : std::string::npos;
      // <separator><spaces>' at the end of the line, the quote standing alone.
      std::size_t q = line.size();
      if (q >= 2 && line[q - 1] == '\'' && line[q - 2] == ' ') {
        std::size_t sp = q - 1;
        while (sp > 0 && line[sp - 1] == ' ') --sp;
        if (endsWithLineSeparator(line.substr(0, sp))) {
          out.append(line.substr(0, sp));
          out += '\'';
          line = {};
        }
      }
      out.append(line);
    }
    if (end < in.size()) out += '\n';
    pos = end + 1;
  }
  return out;
}

struct Failure {
  std::string message;
};

using MapItem = std::pair<const std::string, Value>;

// A map's entries in the order they are written.
std::vector<const MapItem*> sortedEntries(const value::Map& m) {
  std::vector<const MapItem*> entries;
  entries.reserve(m.items.size());
  bool ascii = true;
  for (const auto& item : m.items) {
    entries.push_back(&item);
    ascii = ascii && std::all_of(item.first.begin(), item.first.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  if (ascii) {
    std::stable_sort(entries.begin(), entries.end(), [](const MapItem* a, const MapItem* b) {
      return keyLess(std::string_view(a->first), std::string_view(b->first));
    });
    return entries;
  }
  struct Entry {
    std::vector<char32_t> key;
    const MapItem* item;
  };
  std::vector<Entry> keyed;
  keyed.reserve(entries.size());
  for (const MapItem* item : entries) keyed.push_back({runes(item->first), item});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Entry& a, const Entry& b) { return keyLess(a.key, b.key); });
  for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = keyed[i].item;
  return entries;
}

// The text of a float scalar.
std::string floatText(double f) {
  std::string s = gofmt::goFormatFloat(f, 'g');
  if (s == "+Inf") return ".inf";
  if (s == "-Inf") return "-.inf";
  if (s == "NaN") return ".nan";
  return s;
}

// Whether the text must be quoted to read back as a text: plain when it
// reads as one ("<<" means something only as a key, and stays plain).
bool plainReadsAsText(std::string_view s) {
  if (yamlres::textByFirstChar(s)) return true;
  const auto r = yamlres::resolvePlain(s);
  return (r.tag == yamlres::Tag::Str || r.tag == yamlres::Tag::Merge) && !yamlres::isBase60Float(s);
}

// Writes a block-style document the way libyaml's emitter lays it out, for
// documents whose every scalar is printable ASCII that libyaml would write
// on one line without folding: a map at the root, keys short enough to be
// simple keys, texts that fit within the line width where they hold spaces.
// It mirrors the emitter's indentation state (column, whitespace and
// indention flags) and its choice of plain, single- or double-quoted style.
// Anything outside that makes it give up, and libyaml writes the document.
class BlockWriter {
 public:
  explicit BlockWriter(std::string& out) : out_(out) {}

  bool document(const Value& root) {
    if (!root.isMap() || root.asMap()->items.empty()) return false;
    if (!mapping(*root.asMap(), -1)) return false;
    writeIndent(0);
    return true;
  }

 private:
  static constexpr int kBestIndent = 2;
  static constexpr std::size_t kBestWidth = 80;
  static constexpr std::size_t kMaxSimpleKey = 128;
  // Deeper documents, and their errors, are left to libyaml.
  static constexpr int kMaxIndent = 2000;

  enum class Style { Plain, Single, Double };

  void put(char c) {
    out_ += c;
    ++column_;
  }
  void putText(std::string_view t) {
    out_ += t;
    column_ += t.size();
  }
  void writeIndent(int indent) {
    const auto want = static_cast<std::size_t>(indent < 0 ? 0 : indent);
    if (!indention_ || column_ > want || (column_ == want && !whitespace_)) {
      out_ += '\n';
      column_ = 0;
    }
    if (column_ < want) {
      out_.append(want - column_, ' ');
      column_ = want;
    }
    whitespace_ = indention_ = true;
  }
  void writeIndicator(std::string_view ind, bool needWhitespace, bool isWhitespace, bool isIndention) {
    if (needWhitespace && !whitespace_) put(' ');
    putText(ind);
    whitespace_ = isWhitespace;
    indention_ = indention_ && isIndention;
  }

  // libyaml's test for a plain scalar in block context, for printable ASCII
  // text; false also for anything that is not printable ASCII.
  static bool blockPlainAllowed(std::string_view s, bool& printable) {
    printable = std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (!printable) return false;
    if (s.empty()) return true;
    if (s.starts_with("---") || s.starts_with("...")) return false;
    bool allowed = s.front() != ' ' && s.back() != ' ';
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      const bool followedBySpace = i + 1 == s.size() || s[i + 1] == ' ';
      if (i == 0) {
        if (std::string_view("#,[]{}&*!|>'\"%@`").find(c) != std::string_view::npos) allowed = false;
        if ((c == '?' || c == ':' || c == '-') && followedBySpace) allowed = false;
      } else {
        if (c == ':' && followedBySpace) allowed = false;
        if (c == '#' && s[i - 1] == ' ') allowed = false;
      }
    }
    return allowed;
  }

  // A scalar of the given requested style; false when libyaml might lay
  // it out differently from one line of text.
  bool scalar(std::string_view text, Style requested, bool simpleKey) {
    bool printable = true;
    const bool plainOk = blockPlainAllowed(text, printable);
    if (!printable) return false;
    Style style = requested;
    if (style == Style::Plain && (!plainOk || (text.empty() && simpleKey))) style = Style::Single;
    if (simpleKey && text.size() > kMaxSimpleKey) return false;
    std::size_t width = text.size();
    if (style == Style::Single) width += 2 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\''));
    if (style == Style::Double) {
      width += 2 + static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
                 return c == '"' || c == '\\';
               }));
    }
    // Outside keys, libyaml breaks lines at a space past the line width.
    const std::size_t start = column_ + (whitespace_ ? 0 : 1);
    if (!simpleKey && text.find(' ') != std::string_view::npos && start + width > kBestWidth) return false;
    switch (style) {
      case Style::Plain:
        if (!whitespace_) put(' ');
        putText(text);
        whitespace_ = indention_ = false;
        return true;
      case Style::Single:
        writeIndicator("'", true, false, false);
        for (const char c : text) {
          if (c == '\'') put('\'');
          put(c);
        }
        writeIndicator("'", false, false, false);
        return true;
      case Style::Double:
        writeIndicator("\"", true, false, false);
        for (const char c : text) {
          if (c == '"' || c == '\\') put('\\');
          put(c);
        }
        writeIndicator("\"", false, false, false);
        return true;
    }
    return false;
  }

  bool text(const std::string& s, bool simpleKey) {
    if (s.find('\n') != std::string::npos) return false;  // a block scalar
    return scalar(s, plainReadsAsText(s) ? Style::Plain : Style::Double, simpleKey);
  }

  bool node(const Value& v, int indent, bool mappingContext) {
    if (indent > kMaxIndent) return false;
    switch (v.kind()) {
      case Kind::Invalid:
      case Kind::Nil: return scalar("null", Style::Plain, false);
      case Kind::Bool: return scalar(v.asBool() ? "true" : "false", Style::Plain, false);
      case Kind::String: return text(v.asString(), false);
      case Kind::Float32:
      case Kind::Float64: return scalar(floatText(v.asFloat()), Style::Plain, false);
      case Kind::List: return sequence(*v.asList(), indent, mappingContext);
      case Kind::Map: return mapping(*v.asMap(), indent);
      case Kind::Object: return false;
      default:
        if (!v.isInteger()) return false;
        return scalar(v.isSignedInt() ? std::to_string(v.asInt()) : std::to_string(v.asUint()), Style::Plain, false);
    }
  }

  // An empty collection is written in flow style: " {}" or " []".
  void emptyFlow(std::string_view open, std::string_view close) {
    writeIndicator(open, true, true, false);
    writeIndicator(close, false, false, false);
  }

  bool mapping(const value::Map& m, int parentIndent) {
    if (m.items.empty()) {
      emptyFlow("{", "}");
      return true;
    }
    const int indent = parentIndent < 0 ? 0 : parentIndent + kBestIndent;
    for (const MapItem* e : sortedEntries(m)) {
      writeIndent(indent);
      if (!text(e->first, true)) return false;
      writeIndicator(":", false, false, false);
      if (!node(e->second, indent, true)) return false;
    }
    return true;
  }

  bool sequence(const value::List& l, int parentIndent, bool mappingContext) {
    if (l.items.empty()) {
      emptyFlow("[", "]");
      return true;
    }
    // A sequence that is a map's value stands at the map's indentation.
    const bool indentless = mappingContext && !indention_;
    const int indent = parentIndent < 0 ? 0 : parentIndent + (indentless ? 0 : kBestIndent);
    for (const auto& item : l.items) {
      writeIndent(indent);
      writeIndicator("-", true, false, true);
      if (!node(item, indent, false)) return false;
    }
    return true;
  }

  std::string& out_;
  std::size_t column_ = 0;
  bool whitespace_ = true;
  bool indention_ = true;
};

bool hasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos || s.find("\xC2\x85") != std::string_view::npos ||
         s.find("\xE2\x80\xA8") != std::string_view::npos || s.find("\xE2\x80\xA9") != std::string_view::npos;
}

// A double-quoted scalar with every character escaped: what Go's YAML
// library writes for a text that starts with a byte-order mark.
std::string escapeAllQuoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    std::size_t w = 0;
    const char32_t r = plinthor::decodeRune(s, i, w);
    i += w;
    out += '\\';
    switch (r) {
      case 0x00: out += '0'; continue;
      case 0x07: out += 'a'; continue;
      case 0x08: out += 'b'; continue;
      case 0x09: out += 't'; continue;
      case 0x0A: out += 'n'; continue;
      case 0x0B: out += 'v'; continue;
      case 0x0C: out += 'f'; continue;
      case 0x0D: out += 'r'; continue;
      case 0x1B: out += 'e'; continue;
      case 0x22: out += '"'; continue;
      case 0x5C: out += '\\'; continue;
      case 0x85: out += 'N'; continue;
      case 0xA0: out += '_'; continue;
      case 0x2028: out += 'L'; continue;
      case 0x2029: out += 'P'; continue;
      default: break;
    }
    const int digits = r <= 0xFF ? 2 : r <= 0xFFFF ? 4 : 8;
    out += r <= 0xFF ? 'x' : r <= 0xFFFF ? 'u' : 'U';
    for (int k = digits - 1; k >= 0; --k) out += kHex[(r >> (4 * k)) & 0xF];
  }
  return out + "\"";
}

class Emitter {
 public:
  Emitter() {
    yaml_emitter_initialize(&em_);
    yaml_emitter_set_output(&em_, &Emitter::write, this);
    yaml_emitter_set_unicode(&em_, 1);
  }
  ~Emitter() { yaml_emitter_delete(&em_); }
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  std::string run(const Value& v) {
    yaml_event_t ev;
    yaml_stream_start_event_initialize(&ev, YAML_UTF8_ENCODING);
    emit(ev);
    yaml_document_start_event_initialize(&ev, nullptr, nullptr, nullptr, 1);
    emit(ev);
    node(v, 0);
    yaml_document_end_event_initialize(&ev, 1);
    emit(ev);
    yaml_stream_end_event_initialize(&ev);
    emit(ev);
    yaml_emitter_flush(&em_);
    // libyaml ends a document whose last scalar is open-ended (plain at the
    // root, or kept with "|+") with an end marker; Go's YAML library writes
    // none, and readers need none.
    if (out_.ends_with("...\n")) {
      const std::string_view before(out_.data(), out_.size() - 4);
      if (before.empty() || before.ends_with('\n') || endsWithLineSeparator(before)) out_.resize(before.size());
    }
    if (!replacements_.empty()) replaceStandIns();
    if (lineSeparatorAtEnd_) return dropIndentBeforeClosingQuote(out_);
    return std::move(out_);
  }

 private:
  static int write(void* data, unsigned char* buffer, size_t size) {
    static_cast<Emitter*>(data)->out_.append(reinterpret_cast<const char*>(buffer), size);
    return 1;
  }

  void emit(yaml_event_t& ev) {
    if (!yaml_emitter_emit(&em_, &ev)) {
      throw Failure{std::string("yaml: ") + (em_.problem != nullptr ? em_.problem : "emitter error")};
    }
  }

  void scalar(std::string_view text, const char* tag, yaml_scalar_style_t style) {
    yaml_event_t ev;
    const int implicit = tag == nullptr ? 1 : 0;
    yaml_scalar_event_initialize(&ev, nullptr, reinterpret_cast<const yaml_char_t*>(tag),
                                 reinterpret_cast<const yaml_char_t*>(text.data()),
                                 static_cast<int>(text.size()), implicit, implicit, style);
    emit(ev);
  }

  void stringScalar(const std::string& s) {
    if (!json::isValidUtf8(s)) {
      scalar(plinthor::base64Encode(s), "tag:yaml.org,2002:binary", YAML_PLAIN_SCALAR_STYLE);
      return;
    }
    if (s.starts_with(kBom)) {
      // libyaml escapes only the mark. It is given a stand-in of the same
      // length and line-break presence, so that it lays the document out
      // the same way, and the stand-in's text is replaced afterwards.
      std::string standIn(kBom);
      const bool multiline = hasLineBreak(s);
      if (multiline) standIn += '\n';
      const std::size_t fill = s.size() > standIn.size() ? s.size() - standIn.size() : 0;
      standIn.append(fill, 'x');
      std::string shown = multiline ? "\"\\uFEFF\\n" : "\"\\uFEFF";
      shown.append(fill, 'x');
      shown += '"';
      replacements_.push_back({std::move(shown), escapeAllQuoted(s)});
      scalar(standIn, nullptr, YAML_DOUBLE_QUOTED_SCALAR_STYLE);
      return;
    }
    const bool plainOk = plainReadsAsText(s);
    yaml_scalar_style_t style = YAML_DOUBLE_QUOTED_SCALAR_STYLE;
    if (s.find('\n') != std::string::npos) {
      style = YAML_LITERAL_SCALAR_STYLE;
    } else if (plainOk) {
      style = YAML_PLAIN_SCALAR_STYLE;
      if (endsWithLineSeparator(s)) lineSeparatorAtEnd_ = true;
    }
    scalar(s, nullptr, style);
  }

  void floatScalar(double f) { scalar(floatText(f), nullptr, YAML_PLAIN_SCALAR_STYLE); }

  void node(const Value& v, int depth) {
    if (depth > kMaxDepth) throw Failure{"yaml: exceeded max depth of " + std::to_string(kMaxDepth)};
    yaml_event_t ev;
    switch (v.kind()) {
      case Kind::Invalid:
      case Kind::Nil: scalar("null", nullptr, YAML_PLAIN_SCALAR_STYLE); return;
      case Kind::Bool: scalar(v.asBool() ? "true" : "false", nullptr, YAML_PLAIN_SCALAR_STYLE); return;
      case Kind::String: stringScalar(v.asString()); return;
      case Kind::Float32:
      case Kind::Float64: floatScalar(v.asFloat()); return;
      case Kind::Object: stringScalar(v.asObject()->defaultText()); return;
      case Kind::List:
        yaml_sequence_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
        emit(ev);
        for (const auto& item : v.asList()->items) node(item, depth + 1);
        yaml_sequence_end_event_initialize(&ev);
        emit(ev);
        return;
      case Kind::Map: {
        yaml_mapping_start_event_initialize(&ev, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
        emit(ev);
        for (const MapItem* e : sortedEntries(*v.asMap())) {
          stringScalar(e->first);
          node(e->second, depth + 1);
        }
        yaml_mapping_end_event_initialize(&ev);
        emit(ev);
        return;
      }
      default:
        scalar(v.isSignedInt() ? std::to_string(v.asInt()) : std::to_string(v.asUint()), nullptr,
               YAML_PLAIN_SCALAR_STYLE);
        return;
    }
  }

  yaml_emitter_t em_;
  std::string out_;
  bool lineSeparatorAtEnd_ = false;
  // Stand-in texts as libyaml wrote them and what replaces them, in order.
  std::vector<std::pair<std::string, std::string>> replacements_;

  void replaceStandIns() {
    std::string out;
    out.reserve(out_.size());
    std::size_t from = 0;
    for (const auto& [shown, real] : replacements_) {
      const std::size_t at = out_.find(shown, from);
      if (at == std::string::npos) continue;
      out.append(out_, from, at - from);
      out += real;
      from = at + shown.size();
    }
    out.append(out_, from, std::string::npos);
    out_ = std::move(out);
  }  // a scalar libyaml may single-quote ends in U+2028/U+2029
};

// The typed tree that the JSON text of a value tree reads back as (what
// toYaml writes from), built without the text. Only for trees whose JSON
// text both JSON readers take the same way and take without complaint:
// texts of printable ASCII, line feeds and tabs, keys short enough for a
// YAML simple key, finite float64 and integer numbers, booleans, nulls,
// lists and maps. Anything else is refused, and the text decides.
class TypedFromJson {
 public:
  std::optional<Value> build(const Value& v) {
    Value out;
    if (!convert(v, out, 0)) return std::nullopt;
    return out;
  }

  // A "<<" key, which the writer leaves plain and a reader takes as a merge.
  bool sawMergeKey = false;

 private:
  // Cycles and absurd depths are left to the JSON encoder's checks.
  static constexpr int kDepthLimit = 1000;
  // Escaped for JSON, such a key still ends within YAML's simple key limit.
  static constexpr std::size_t kKeyLimit = 150;

  static bool plainText(std::string_view s) {
    for (const char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7F) return false;
    }
    return true;
  }

  static Value number(std::string_view jsonText) { return yamlres::resolvePlain(jsonText, false).value; }

  bool convert(const Value& v, Value& out, int depth) {
    switch (v.kind()) {
      case Kind::Invalid:
      case Kind::Nil: out = Value(); return true;
      case Kind::Bool: out = v; return true;
      case Kind::String:
        if (!plainText(v.asString())) return false;
        out = v;
        return true;
      case Kind::Float64: {
        const double f = v.asFloat();
        if (!std::isfinite(f)) return false;
        // Whole numbers well inside the int64 range are written as their
        // digits, which read back as an int.
        if (f == std::trunc(f) && std::fabs(f) < 0x1p53) {
          out = Value::integer(static_cast<std::int64_t>(f));
        } else {
          out = number(gofmt::goJsonFloat(f));
        }
        return true;
      }
      case Kind::List: {
        if (depth >= kDepthLimit) return false;
        out = Value::newList();
        const auto& from = v.asList()->items;
        auto& items = out.asList()->items;
        items.resize(from.size());
        for (std::size_t i = 0; i < from.size(); ++i) {
          if (!convert(from[i], items[i], depth + 1)) return false;
        }
        return true;
      }
      case Kind::Map: {
        if (depth >= kDepthLimit || v.asMap()->isNil) return false;
        out = Value::newMap();
        auto& items = out.asMap()->items;
        for (const auto& [key, item] : v.asMap()->items) {
          if (key.size() > kKeyLimit || !plainText(key)) return false;
          if (key == "<<") sawMergeKey = true;
          auto at = items.emplace_hint(items.end(), key, Value());
          if (!convert(item, at->second, depth + 1)) return false;
        }
        return true;
      }
      default:
        if (v.isSignedInt()) {
          out = Value::integer(v.asInt());
          return true;
        }
        if (v.isUnsignedInt()) {
          out = number(std::to_string(v.asUint()));
          return true;
        }
        return false;  // objects, float32 and complex numbers
    }
  }
};

}  // namespace

namespace detail {

std::optional<std::string> quickBlockYaml(const value::Value& v) {
  std::string out;
  if (!BlockWriter(out).document(v)) return std::nullopt;
  return out;
}

plinthor::Result<std::string> libyamlYaml(const value::Value& v) {
  try {
    Emitter e;
    return e.run(v);
  } catch (const Failure& f) {
    return plinthor::fail(f.message);
  }
}

}  // namespace detail

plinthor::Result<std::string> marshalYaml(const value::Value& v) {
  if (auto quick = detail::quickBlockYaml(v)) return std::move(*quick);
  return detail::libyamlYaml(v);
}

plinthor::Result<std::string> jsonToYaml(std::string_view json) {
  if (auto quick = readJsonSubset(json)) return marshalYaml(*quick);
  auto typed = yamlDecodeTyped(json, false);
  if (!typed) return plinthor::fail(typed.error());
  return marshalYaml(*typed);
}

plinthor::Result<WrittenYaml> toYamlWithTyped(const value::Value& v) {
  TypedFromJson direct;
  if (auto typed = direct.build(v)) {
    auto text = marshalYaml(*typed);
    if (!text) return plinthor::fail("error converting JSON to YAML", text.error());
    WrittenYaml out{std::move(*text), std::nullopt};
    if (!direct.sawMergeKey) out.typed = std::move(*typed);
    return out;
  }
  auto json = json::marshalJson(v);
  if (!json) return plinthor::fail(json.error());
  auto text = jsonToYaml(*json);
  if (!text) return plinthor::fail("error converting JSON to YAML", text.error());
  return WrittenYaml{std::move(*text), std::nullopt};
}

plinthor::Result<std::string> toYaml(const value::Value& v) {
  auto written = toYamlWithTyped(v);
  if (!written) return plinthor::fail(written.error());
  return std::move(written->text);
}

}  // namespace yaml
