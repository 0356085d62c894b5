/*
 * Splits one delimited record into fields and turns values into text. SplitStr pulls lines from
 * Lines, which normalises line ends and counts lines, and cuts fields off the front of the current
 * line while tracking the position for error messages. A quoted field may pull in further lines.
 */
#include "text/fields.h"

#include "core/utf8.h"
#include "gofmt/fmt.h"
#include "gofmt/quote.h"

namespace text {

namespace {

// Refuses characters the format itself uses, and code points that are not valid text: surrogates,
// values above 0x10FFFF and the replacement character.
bool validDelim(char32_t r) {
  return r != 0 && r != '"' && r != '\r' && r != '\n' && r <= 0x10FFFF && !(r >= 0xD800 && r <= 0xDFFF) &&
         r != 0xFFFD;
}

// One physical line with its '\n' (none at the end of input); "\r\n" reads
// as "\n", and a lone '\r' before the end of input is dropped.
class Lines {
 public:
  explicit Lines(std::string_view s) : s_(s) {}
  bool next(std::string& line) {
    if (pos_ >= s_.size()) return false;
    auto nl = s_.find('\n', pos_);
    const std::size_t end = nl == std::string_view::npos ? s_.size() : nl + 1;
    line.assign(s_.substr(pos_, end - pos_));
    pos_ = end;
    ++number;
    if (nl == std::string_view::npos) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
    } else if (line.size() >= 2 && line[line.size() - 2] == '\r') {
      line.erase(line.size() - 2, 1);
    }
    return true;
  }
  int number = 0;

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// Length of the line end, 0 or 1; Lines has already reduced "\r\n" to "\n".
std::size_t nlLength(std::string_view line) { return !line.empty() && line.back() == '\n' ? 1 : 0; }

// Names the record's first line too when the error lies on a later one.
plinthor::Error parseError(int startLine, int line, std::size_t column, const char* what) {
  std::string where = "parse error on line " + std::to_string(line) + ", column " + std::to_string(column);
  if (startLine != line) {
    where = "record on line " + std::to_string(startLine) + "; " + where;
  }
  return plinthor::Error(where + ": " + what);
}

constexpr const char* kBareQuote = "bare \" in non-quoted-field";
constexpr const char* kQuote = "extraneous or missing \" in quoted-field";

}  // namespace

plinthor::Result<std::vector<std::string>> SplitStr(std::string_view str, char32_t delim) {
  if (!validDelim(delim)) return plinthor::fail("csv: invalid field or comment delimiter");
  // The delimiter may take several bytes in UTF-8, so the code below steps by comma.size().
  // Columns count bytes from 1.
  std::string comma;
  plinthor::appendRune(comma, delim);

  Lines lines(str);
  std::string buf;
  bool more = false;
  while ((more = lines.next(buf))) {
    if (buf.size() != nlLength(buf)) break;  // blank lines before the record are skipped
  }
  if (!more) return plinthor::fail("EOF");

  // line is a view into buf, so it must be set again whenever next refills buf.
  std::string_view line = buf;
  const int recLine = lines.number;
  int posLine = lines.number;
  std::size_t col = 1;
  std::vector<std::string> fields;
  for (;;) {
    if (line.empty() || line[0] != '"') {
      // A delimiter at the end leaves an empty rest, which gives one more empty field: "a," has
      // two.
      const auto i = line.find(comma);
      std::string_view field = i == std::string_view::npos ? line.substr(0, line.size() - nlLength(line))
                                                           : line.substr(0, i);
      if (const auto j = field.find('"'); j != std::string_view::npos) {
        return plinthor::fail(parseError(recLine, lines.number, col + j, kBareQuote));
      }
      fields.emplace_back(field);
      if (i == std::string_view::npos) return fields;
      line.remove_prefix(i + comma.size());
      col += i + comma.size();
      continue;
    }
    // Quoted field: may run over several lines.
    std::string field;
    line.remove_prefix(1);
    col += 1;
    for (;;) {
      const auto i = line.find('"');
      if (i != std::string_view::npos) {
        field.append(line.substr(0, i));
        line.remove_prefix(i + 1);
        col += i + 1;
        // A doubled quote stands for one quote and the field goes on. This test comes first;
        // otherwise the quote must be followed by the delimiter or the line end.
        if (!line.empty() && line[0] == '"') {
          field += '"';
          line.remove_prefix(1);
          col += 1;
        } else if (line.substr(0, comma.size()) == comma) {
          line.remove_prefix(comma.size());
          col += comma.size();
          fields.push_back(std::move(field));
          break;
        } else if (nlLength(line) == line.size()) {
          fields.push_back(std::move(field));
          return fields;
        } else {
          // col is already past the quote, so col - 1 points at it: "a"b fails at column 3.
          return plinthor::fail(parseError(recLine, lines.number, col - 1, kQuote));
        }
      } else if (!line.empty()) {
        field.append(line);
        col += line.size();
        if (!lines.next(buf)) {
          line = {};
          continue;
        }
        line = buf;
        // A last line holding only '\r' arrives empty and does not advance the position.
        if (!line.empty()) {
          ++posLine;
          col = 1;
        }
      } else {
        return plinthor::fail(parseError(recLine, posLine, col, kQuote));
      }
    }
  }
}

std::string ValueToStr(const value::Value& val) {
  if (val.isNil() || val.isInvalid()) return "";
  if (val.isString()) return val.asString();
  if (val.isList()) {
    const auto& list = *val.asList();
    const bool texts = list.elemType == "string";
    std::string out;
    bool first = true;
    for (const auto& item : list.items) {
      std::string text = texts && item.isString() ? item.asString() : gofmt::sprint(item);
      // Lists of strings keep empty elements, so "a", "" and "b" give "a,,b"; in other lists they
      // vanish together with their comma.
      if (!texts && text.empty()) continue;
      if (!first) out += ',';
      first = false;
      out += text;
    }
    return out;
  }
  return gofmt::sprint(val);
}

}  // namespace text
