// Text functions: case, trimming, abbreviating, wrapping, quoting, indenting,
// splitting and joining. Lengths and offsets count bytes, as Go's string
// indexing does, so a cut may land inside a multi-byte character.
#include <algorithm>

#include "core/utf8.h"
#include "gofmt/fmt.h"
#include "gofmt/quote.h"
#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"
#include "funclib/strings_case.h"
#include "funclib/strings_unicode.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

// Neither accessor checks the index, so i must lie within the parameters declared for the
// function.
const std::string& str(Args a, std::size_t i) { return a[i].asString(); }
std::int64_t num(Args a, std::size_t i) { return a[i].asInt(); }

// The caller gets an error for a negative count and an empty text for zero.
Result<std::string> repeatText(std::string_view s, std::int64_t n) {
  if (n < 0) return plinthor::fail("strings: negative Repeat count");
  // Divides instead of multiplying, since the product could wrap. If the limit were 100, a count
  // of 30 would allow 100 / 30 = 3 bytes of text; the n > 0 test keeps zero out of the division.
  if (n > 0 && s.size() > kMaxBuild / static_cast<std::uint64_t>(n)) return plinthor::fail(tooLarge("repeat"));
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) out += s;
  return out;
}

// strings.Replace(s, old, new, -1): every occurrence; an empty old matches
// at the start and after every rune. The size is known before building.
Result<std::string> replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::vector<std::size_t> hits;
  if (from.empty()) {
    // Replacing "" by "-" in "ab" gives the hits 0, 1 and 2, and so "-a-b-".
    hits.push_back(0);
    forEachRune(s, [&](char32_t, std::size_t off, std::size_t w) { hits.push_back(off + w); });
  } else {
    // The search goes on after the end of each hit, so matches do not overlap: "aa" is found once
    // in "aaa".
    for (std::size_t at = s.find(from); at != std::string_view::npos; at = s.find(from, at + from.size()))
      hits.push_back(at);
  }
  // Only the inserted text is measured, again by division to avoid a wrap.
  if (!to.empty() && hits.size() > kMaxBuild / to.size()) return plinthor::fail(tooLarge("replace"));
  std::string out;
  out.reserve(s.size() + hits.size() * to.size());
  std::size_t pos = 0;
  for (std::size_t at : hits) {
    out.append(s.substr(pos, at - pos));
    out += to;
    // For an empty from this leaves pos at the hit, so the rune after it is copied in the next
    // round.
    pos = at + from.size();
  }
  out.append(s.substr(std::min(pos, s.size())));
  return out;
}

// strings.SplitN: n == 0 gives nothing, n < 0 every piece; an empty
// separator splits after each rune.
std::vector<std::string> splitN(std::string_view s, std::string_view sep, std::int64_t n) {
  std::vector<std::string> out;
  if (n == 0) return out;
  // The limit counts pieces, the unsplit rest included.
  const std::size_t limit = n < 0 ? SIZE_MAX : static_cast<std::size_t>(n);
  if (sep.empty()) {
    std::size_t pos = 0;
    forEachRune(s, [&](char32_t, std::size_t off, std::size_t w) {
      // When one piece is left to fill, the remaining runes are passed over and pos stays, so
      // "abc" with a limit of 2 gives "a" and "bc".
      if (out.size() + 1 >= limit) return;
      out.emplace_back(s.substr(off, w));
      pos = off + w;
    });
    // After a complete split pos is at the end, and no empty piece is added.
    if (pos < s.size()) out.emplace_back(s.substr(pos));
    return out;
  }
  std::size_t pos = 0;
  // "a,b,c" with a limit of 2 stops after "a" and leaves "b,c" whole; a limit of 1 does not search
  // at all.
  for (std::size_t hit; out.size() + 1 < limit && (hit = s.find(sep, pos)) != std::string_view::npos;
       pos = hit + sep.size())
    out.emplace_back(s.substr(pos, hit - pos));
  // The rest is added even if empty, so "a," gives "a" and "", and an empty text gives one empty
  // piece.
  out.emplace_back(s.substr(pos));
  return out;
}

// Keys are "_0", "_1" and so on, since a template field name cannot begin with a digit: a piece is
// reached as ._0.
Value pieceMap(const std::vector<std::string>& parts) {
  Value m = Value::newMap("string");
  for (std::size_t i = 0; i < parts.size(); ++i) m.asMap()->items.emplace("_" + std::to_string(i), Value::string(parts[i]));
  return m;
}

// strings.Trim with a cut set of runes; with left/right choosing the ends.
std::string trimSet(std::string_view s, std::string_view cutset) {
  if (s.empty() || cutset.empty()) return std::string(s);
  std::vector<char32_t> set;
  forEachRune(cutset, [&](char32_t r, std::size_t, std::size_t) { set.push_back(r); });
  auto inSet = [&](char32_t r) { return std::find(set.begin(), set.end(), r) != set.end(); };
  // Starting values are crossed so that a text with nothing to keep ends with begin >= end. One
  // pass finds the first and last rune outside the set; for "--a-b--" they give 2 and 5, hence
  // "a-b".
  std::size_t begin = s.size();
  std::size_t end = 0;
  forEachRune(s, [&](char32_t r, std::size_t off, std::size_t w) {
    if (!inSet(r)) {
      begin = std::min(begin, off);
      end = off + w;
    }
  });
  return begin >= end ? std::string() : std::string(s.substr(begin, end - begin));
}

// Works as trimSet does, with the white-space test in place of a set; blanks between words stay.
std::string trimSpaceUnicode(std::string_view s) {
  std::size_t begin = s.size();
  std::size_t end = 0;
  forEachRune(s, [&](char32_t r, std::size_t off, std::size_t w) {
    if (!isSpaceRune(r)) {
      begin = std::min(begin, off);
      end = off + w;
    }
  });
  return begin >= end ? std::string() : std::string(s.substr(begin, end - begin));
}

// Cuts to width bytes with "..." in the last three, starting from offset
// bytes in (with a leading "..." when the start is dropped).
std::string abbreviate(std::string_view s, std::int64_t offset, std::int64_t width) {
  const auto len = static_cast<std::int64_t>(s.size());
  if (s.empty() || width < 4) return "";
  if (len <= width) return std::string(s);
  offset = std::min(offset, len);
  // A start too near the end is moved back so that the tail fills the width: with 15 bytes, offset
  // 12 and width 10, it becomes 8 and the last 7 bytes follow the dots.
  if (len - offset < width - 3) offset = len - (width - 3);
  // Leading dots would save next to nothing for so small an offset, so the text is shown from its
  // start; negative offsets end up here too.
  if (offset <= 4) return std::string(s.substr(0, static_cast<std::size_t>(width - 3))) + "...";
  // Dots at both ends take six bytes, so less than seven would leave no room for text.
  if (width < 7) return "";
  // The inner call has offset 0 and a width of at least 4, so it adds the closing dots and goes no
  // deeper. "abcdefghijklmno" with offset 5 and width 10 gives "...fghi...".
  if (offset + width - 3 < len) return "..." + abbreviate(s.substr(static_cast<std::size_t>(offset)), 0, width - 3);
  return "..." + std::string(s.substr(static_cast<std::size_t>(len - (width - 3))));
}

// Breaks lines at blanks so they fit in width bytes; a longer word is cut
// when cutLong is set, else kept whole on a line of its own.
std::string wrapText(std::string_view s, std::int64_t width, std::string_view newline, bool cutLong) {
  if (s.empty()) return "";
  if (newline.empty()) newline = "\n";
  // A width below 1 would never consume a byte in the cutting branch, so 1 is the least.
  const std::size_t w = width < 1 ? 1 : static_cast<std::size_t>(width);
  std::string out;
  std::size_t off = 0;
  // Runs while the rest is too long for one line. Each branch moves off forward, which is what
  // ends the loop.
  while (s.size() - off > w) {
    if (s[off] == ' ') {
      ++off;
      continue;
    }
    // Looks at one byte more than the width, so a blank just after a full line still serves as the
    // break. The position is relative to off and is at least 1, as a leading blank was skipped
    // above.
    const std::size_t space = s.substr(off, w + 1).rfind(' ');
    if (space != std::string_view::npos) {
      out.append(s.substr(off, space));
      out += newline;
      off += space + 1;
    } else if (cutLong) {
      // "ab abcdef gh" at width 4 gives the lines "ab", "abcd", "ef" and "gh" this way; without
      // cutLong they are "ab", "abcdef" and "gh".
      out.append(s.substr(off, w));
      out += newline;
      off += w;
    } else {
      const std::size_t next = s.find(' ', off + w);
      if (next == std::string_view::npos) {
        out.append(s.substr(off));
        // Ends the loop and leaves the final append nothing to add.
        off = s.size();
      } else {
        out.append(s.substr(off, next - off));
        out += newline;
        off = next + 1;
      }
    }
  }
  out.append(s.substr(off));
  return out;
}

// ASCII punctuation separates words, so an apostrophe or hyphen starts a new one, but an
// underscore does not. Beyond ASCII only white space separates.
bool titleSeparator(char32_t r) {
  if (r < 0x80) {
    // Setting bit 0x20 folds upper-case letters onto lower-case ones, so one range test covers
    // both.
    const bool alnum = (r >= '0' && r <= '9') || ((r | 0x20) >= 'a' && (r | 0x20) <= 'z');
    return !(alnum || r == '_');
  }
  if (isLetterRune(r) || isDigitRune(r)) return false;
  return isSpaceRune(r);
}

// Applies f to the first rune of each word, where starts(prev) tells whether
// a rune after prev begins a word.
std::string mapWordStarts(std::string_view s, bool (*starts)(char32_t), char32_t (*f)(char32_t)) {
  // A blank before the text makes its first rune the start of a word.
  char32_t prev = ' ';
  return mapRunes(s, [&](char32_t r) {
    const char32_t out = starts(prev) ? f(r) : r;
    // Remembers the rune as read, not as mapped, so the word test does not depend on f.
    prev = r;
    return out;
  });
}

// Failure is reported through err, which the caller must set to a success beforehand and test
// before using the text. Each line is padded, even an empty one after a final newline: "a\n" with
// 2 gives "  a\n  ".
std::string indentText(std::string_view s, std::int64_t spaces, Result<std::string>& err) {
  auto pad = repeatText(" ", spaces);
  if (!pad) {
    err = plinthor::fail(pad.error());
    return "";
  }
  auto body = replaceAll(s, "\n", "\n" + *pad);
  if (!body) {
    err = plinthor::fail(body.error());
    return "";
  }
  return *pad + *body;
}

// Lets the size-limited builders above serve directly as template results, errors passed on.
Result<Value> text(Result<std::string> r) {
  if (!r) return plinthor::fail(r.error());
  return Value::string(std::move(*r));
}

}  // namespace

// Functions such as trunc, replace and split take the text last, which is where a template
// pipeline puts its value.
void addStringFuncs(gotmpl::FuncMap& m) {
  // Takes a plain function pointer, so lambdas given to it cannot capture anything.
  auto s1 = [&m](const char* name, std::string (*f)(std::string_view)) {
    m[name] = fn({"string"}, [f](Args a) -> Result<Value> { return Value::string(f(str(a, 0))); });
  };
  m["hello"] = fn({}, [](Args) -> Result<Value> { return Value::string("Hello!"); });
  m["abbrev"] = fn({"int", "string"}, [](Args a) -> Result<Value> {
    // A width too small for the dots returns the text unchanged; abbreviate itself would return
    // nothing.
    if (num(a, 0) < 4) return a[1];
    return Value::string(abbreviate(str(a, 1), 0, num(a, 0)));
  });
  m["abbrevboth"] = fn({"int", "int", "string"}, [](Args a) -> Result<Value> {
    const std::int64_t left = num(a, 0), right = num(a, 1);
    // Mirrors the limits in abbreviate, where an offset past 4 needs a width of 7, and returns the
    // text as it is instead of an empty one.
    if (right < 4 || (left > 0 && right < 7)) return a[2];
    return Value::string(abbreviate(str(a, 2), left, right));
  });
  m["trunc"] = fn({"int", "string"}, [](Args a) -> Result<Value> {
    const std::int64_t c = num(a, 0);
    const std::string& s = str(a, 1);
    const auto len = static_cast<std::int64_t>(s.size());
    // A negative count keeps the end: -3 on "abcdef" gives 6 - 3 = 3, so "def" remains. If the
    // count reaches past the start, the whole text comes back.
    if (c < 0 && len + c > 0) return Value::string(s.substr(static_cast<std::size_t>(len + c)));
    if (c >= 0 && len > c) return Value::string(s.substr(0, static_cast<std::size_t>(c)));
    return a[1];
  });
  s1("trim", trimSpaceUnicode);
  s1("upper", [](std::string_view s) { return mapRunes(s, toUpperRune); });
  s1("lower", [](std::string_view s) { return mapRunes(s, toLowerRune); });
  s1("title", [](std::string_view s) { return mapWordStarts(s, titleSeparator, toTitleRune); });
  s1("untitle", [](std::string_view s) { return mapWordStarts(s, isSpaceRune, toLowerRune); });
  m["substr"] = fn({"int", "int", "string"}, [](Args a) -> Result<Value> {
    std::int64_t start = num(a, 0), end = num(a, 1);
    const std::string& s = str(a, 2);
    const auto len = static_cast<std::int64_t>(s.size());
    // Only one of the two is adjusted. With a valid start, an end that is negative or too large
    // means the end of the text, so 1 and -1 on "hello" give "ello"; with a negative start, end
    // goes on unadjusted.
    if (start < 0) start = 0;
    else if (end < 0 || end > len) end = len;
    // Has to precede substr, where a start beyond end would turn into a huge unsigned length.
    if (auto st = checkSlice(start, end, len); !st) return plinthor::fail(st.error());
    return Value::string(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  });
  m["repeat"] = fn({"int", "string"}, [](Args a) { return text(repeatText(str(a, 1), num(a, 0))); });
  for (const char* name : {"trimall", "trimAll"})
    m[name] = fn({"string", "string"}, [](Args a) -> Result<Value> { return Value::string(trimSet(str(a, 1), str(a, 0))); });
  m["trimSuffix"] = fn({"string", "string"}, [](Args a) -> Result<Value> {
    const std::string &suf = str(a, 0), &s = str(a, 1);
    // Removes one occurrence at most: ".txt" on "a.txt.txt" leaves "a.txt".
    return s.ends_with(suf) ? Value::string(s.substr(0, s.size() - suf.size())) : a[1];
  });
  m["trimPrefix"] = fn({"string", "string"}, [](Args a) -> Result<Value> {
    const std::string &pre = str(a, 0), &s = str(a, 1);
    return s.starts_with(pre) ? Value::string(s.substr(pre.size())) : a[1];
  });
  // These two work byte by byte, each byte taken as the character of that
  // code (so multi-byte characters come out mangled), as the Go library
  // these functions follow indexes its strings. nospace returns a text with
  // no such white-space byte unchanged, multi-byte characters intact.
  s1("nospace", [](std::string_view s) {
    std::string out;
    bool removed = false;
    for (unsigned char b : s) {
      if (isSpaceRune(b)) removed = true;
      else plinthor::appendRune(out, b);
    }
    return removed ? out : std::string(s);
  });
  s1("initials", [](std::string_view s) {
    std::string out;
    bool gap = true;
    for (unsigned char b : s) {
      if (isSpaceRune(b)) {
        gap = true;
      } else if (gap) {
        plinthor::appendRune(out, b);
        gap = false;
      }
    }
    return out;
  });
  // A lower-case letter at the start or after white space takes its title
  // case (they differ for letters such as U+01C6 and Georgian).
  s1("swapcase", [](std::string_view s) {
    bool afterSpace = true;
    return mapRunes(s, [&afterSpace](char32_t r) {
      const bool wasSpace = afterSpace;
      // Cleared before the letter cases return, so only a white-space rune can set it again.
      afterSpace = false;
      if (isUpperRune(r) || isTitleRune(r)) return toLowerRune(r);
      if (isLowerRune(r)) return wasSpace ? toTitleRune(r) : toUpperRune(r);
      afterSpace = isSpaceRune(r);
      return r;
    });
  });
  s1("snakecase", [](std::string_view s) { return toDelimitedLower(s, '_'); });
  s1("kebabcase", [](std::string_view s) { return toDelimitedLower(s, '-'); });
  s1("camelcase", toCamel);
  // Keeps words longer than the width whole, whereas wrapWith cuts them.
  m["wrap"] = fn({"int", "string"}, [](Args a) -> Result<Value> {
    return Value::string(wrapText(str(a, 1), num(a, 0), "\n", false));
  });
  m["wrapWith"] = fn({"int", "string", "string"}, [](Args a) -> Result<Value> {
    return Value::string(wrapText(str(a, 2), num(a, 0), str(a, 1), true));
  });
  m["contains"] = fn({"string", "string"}, [](Args a) -> Result<Value> {
    return Value::boolean(str(a, 1).find(str(a, 0)) != std::string::npos);
  });
  m["hasPrefix"] = fn({"string", "string"}, [](Args a) -> Result<Value> { return Value::boolean(str(a, 1).starts_with(str(a, 0))); });
  m["hasSuffix"] = fn({"string", "string"}, [](Args a) -> Result<Value> { return Value::boolean(str(a, 1).ends_with(str(a, 0))); });
  // Nil arguments vanish together with their blank. The flag, not the position, decides on the
  // blank, so a leading nil leaves none at the front.
  auto joinEach = [](Args a, std::string (*each)(const Value&)) {
    std::string out;
    bool first = true;
    for (const Value& v : a) {
      if (v.isNil() || v.isInvalid()) continue;
      if (!first) out += ' ';
      first = false;
      out += each(v);
    }
    return Value::string(out);
  };
  m["quote"] = variadicFn({"interface {}"}, [joinEach](Args a) -> Result<Value> {
    return joinEach(a, [](const Value& v) { return gofmt::quote(strval(v)); });
  });
  m["squote"] = variadicFn({"interface {}"}, [joinEach](Args a) -> Result<Value> {
    return joinEach(a, [](const Value& v) { return "'" + strval(v) + "'"; });
  });
  m["cat"] = variadicFn({"interface {}"}, [joinEach](Args a) -> Result<Value> {
    return joinEach(a, [](const Value& v) { return gofmt::sprint(v); });
  });
  m["indent"] = fn({"int", "string"}, [](Args a) -> Result<Value> {
    Result<std::string> err = std::string();
    std::string out = indentText(str(a, 1), num(a, 0), err);
    if (!err) return plinthor::fail(err.error());
    return Value::string(std::move(out));
  });
  // The added newline stays outside the padding: 2 and "a\nb" give "\n  a\n  b".
  m["nindent"] = fn({"int", "string"}, [](Args a) -> Result<Value> {
    Result<std::string> err = std::string();
    std::string out = indentText(str(a, 1), num(a, 0), err);
    if (!err) return plinthor::fail(err.error());
    return Value::string("\n" + out);
  });
  // Arguments arrive as old, new, text, while replaceAll wants the text first.
  m["replace"] = fn({"string", "string", "string"}, [](Args a) { return text(replaceAll(str(a, 2), str(a, 0), str(a, 1))); });
  // Only exactly 1 selects the singular; 0 and negative counts take the plural.
  m["plural"] = fn({"string", "string", "int"}, [](Args a) -> Result<Value> { return num(a, 2) == 1 ? a[0] : a[1]; });
  m["split"] = fn({"string", "string"}, [](Args a) -> Result<Value> { return pieceMap(splitN(str(a, 1), str(a, 0), -1)); });
  m["splitList"] = fn({"string", "string"}, [](Args a) -> Result<Value> {
    return Value::stringList(splitN(str(a, 1), str(a, 0), -1));
  });
  // A count of 0 gives an empty map, and a negative one splits everywhere, as split does.
  m["splitn"] = fn({"string", "int", "string"}, [](Args a) -> Result<Value> {
    return pieceMap(splitN(str(a, 2), str(a, 0), num(a, 1)));
  });
  m["join"] = fn({"string", "interface {}"}, [](Args a) -> Result<Value> {
    const std::vector<std::string> parts = strslice(a[1]);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Goes by position, so empty pieces still get their separator.
      if (i) out += str(a, 0);
      out += parts[i];
      // Tested after each piece, so building stops soon after the limit instead of at the end.
      if (out.size() > kMaxBuild) return plinthor::fail(tooLarge("join"));
    }
    return Value::string(std::move(out));
  });
  m["sortAlpha"] = fn({"interface {}"}, [](Args a) -> Result<Value> {
    // A single value becomes a list of one, so the result is a list either way.
    if (!a[0].isList()) return Value::stringList({strval(a[0])});
    std::vector<std::string> parts = strslice(a[0]);
    // Sorts a separate vector, leaving the template's list in its order. Comparison is by bytes,
    // so "b", "A", "a" becomes "A", "a", "b".
    std::sort(parts.begin(), parts.end());
    return Value::stringList(std::move(parts));
  });
}

}  // namespace funclib
