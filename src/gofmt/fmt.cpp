/*
 * Renders values as text the way Go's Sprint, Sprintln and Sprintf do. The entry points at the end
 * run a Printer, which holds the output and the flags of the current verb. doPrintf parses the
 * format, fills the flags and hands one operand at a time to printValue, which picks a printer by
 * kind; lists, maps and structs come back to printValue for their contents. The printers read the
 * shared flags, so code that changes one for a nested call must restore it. Mistakes in a format
 * become "%!" texts in the output.
 */
#include "gofmt/fmt.h"

#include <complex>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/utf8.h"
#include "gofmt/ftoa.h"
#include "gofmt/quote.h"

namespace gofmt {

using plinthor::appendRune;
using plinthor::decodeRune;
using plinthor::runeCount;

namespace {

using value::Kind;
using value::Value;

// Index 16 holds the prefix letter, so digits[16] gives 'x' or 'X' to match the case of the
// digits.
constexpr const char* kLowerHex = "0123456789abcdefx";
constexpr const char* kUpperHex = "0123456789ABCDEFX";
constexpr char32_t kMaxRune = 0x10FFFF;
// Containers nested deeper than this (far beyond any real document; cyclic
// data gets there) print as "...", so printing cannot exhaust the stack.
constexpr int kMaxDepth = 2500;

// Go's type text; a nil list or map (a Go nil slice or map) has the type of
// an empty one.
std::string typeName(const Value& v) {
  if (v.isList() && !v.asList()) return "[]interface {}";
  if (v.isMap() && !v.asMap()) return "map[string]interface {}";
  return v.typeName();
}

// For %v, '#' and '+' move into sharpV and plusV (see startVerbV), so the printers of single
// values see sharp and plus as unset. precPresent tells an explicit precision of 0, as in "%.0d",
// from none.
struct Flags {
  bool plus = false, minus = false, sharp = false, space = false, zero = false;
  bool plusV = false, sharpV = false;
  bool widPresent = false, precPresent = false;
  int wid = 0, prec = 0;
};

// Go's fmt state machine: one printer per Sprint/Sprintf call, the flags of
// the current verb and the text written so far.
class Printer {
 public:
  std::string buf;
  Flags f;

  // ---- padding ------------------------------------------------------------

  void writePadding(int n) {
    if (n > 0) buf.append(static_cast<std::size_t>(n), f.zero ? '0' : ' ');
  }

  // Pads to the width, counted in runes as Go does.
  void pad(std::string_view s) {
    if (!f.widPresent || f.wid == 0) {
      buf += s;
      return;
    }
    const int width = f.wid - static_cast<int>(runeCount(s));
    if (!f.minus) {
      writePadding(width);
      buf += s;
    } else {
      buf += s;
      writePadding(width);
    }
  }

  // Pads without the zero flag: numbers and code points handle it themselves.
  void padNoZero(std::string_view s) {
    const bool oldZero = f.zero;
    // pad reads f.zero through writePadding, so the flag is cleared around the call and put back
    // for what is printed next, such as the next element of a list.
    f.zero = false;
    pad(s);
    f.zero = oldZero;
  }

  // ---- scalars ------------------------------------------------------------

  std::string_view truncate(std::string_view s) const {
    if (!f.precPresent) return s;
    int n = f.prec;
    for (std::size_t i = 0; i < s.size();) {
      // Checked before decoding, so the cut falls at a rune boundary: precision 2 on a three-rune
      // text returns at the start of the third rune, and precision 0 returns an empty view.
      if (n-- <= 0) return s.substr(0, i);
      std::size_t width;
      decodeRune(s, i, width);
      i += width;
    }
    return s;
  }

  void fmtS(std::string_view s) { pad(truncate(s)); }

  // %x of a text: two hex digits per byte; ' ' separates them, '#' adds 0x.
  void fmtSx(std::string_view s, const char* digits) {
    // Precision here limits the input bytes, not the runes or the digits written.
    std::size_t length = s.size();
    if (f.precPresent && static_cast<std::size_t>(f.prec) < length) length = static_cast<std::size_t>(f.prec);
    if (length == 0) {
      if (f.widPresent) writePadding(f.wid);
      return;
    }
    std::size_t width = 2 * length;
    // For the three bytes of "abc": plain 6 ("616263"), with ' ' 8 ("61 62 63"), with '#' 8
    // ("0x616263"), with both 14 ("0x61 0x62 0x63").
    if (f.space) {
      if (f.sharp) width *= 2;
      width += length - 1;
    } else if (f.sharp) {
      width += 2;
    }
    const int padding = f.widPresent ? f.wid - static_cast<int>(width) : 0;
    if (!f.minus) writePadding(padding);
    if (f.sharp) {
      buf += '0';
      buf += digits[16];
    }
    for (std::size_t i = 0; i < length; ++i) {
      if (f.space && i > 0) {
        buf += ' ';
        if (f.sharp) {
          buf += '0';
          buf += digits[16];
        }
      }
      const auto c = static_cast<unsigned char>(s[i]);
      buf += digits[c >> 4];
      buf += digits[c & 0xF];
    }
    if (f.minus) writePadding(padding);
  }

  void fmtQ(std::string_view s) {
    s = truncate(s);
    if (f.sharp && canBackquote(s)) {
      std::string q = "`";
      q += s;
      q += '`';
      pad(q);
      return;
    }
    pad(f.plus ? quoteToASCII(s) : quote(s));
  }

  static char32_t toRune(std::uint64_t u) {
    // Values beyond the last code point, including negative integers seen as uint64, become
    // U+FFFD.
    return u > kMaxRune ? char32_t{0xFFFD} : static_cast<char32_t>(u);
  }

  void fmtC(std::uint64_t u) {
    std::string s;
    appendRune(s, toRune(u));
    pad(s);
  }

  void fmtQc(std::uint64_t u) {
    pad(f.plus ? quoteRuneToASCII(toRune(u)) : quoteRune(toRune(u)));
  }

  // U+0041, and with '#' also the rune itself: U+0041 'A'.
  void fmtUnicode(std::uint64_t u) {
    int prec = 4;
    if (f.precPresent && f.prec > 4) prec = f.prec;
    std::string s;  // built backwards
    // For u = 0x41 the loop writes '1' and '4' and leaves prec at 2, so two zeros follow; with
    // "+U" and the reversal this gives "U+0041".
    for (std::uint64_t rest = u;; rest >>= 4) {
      s += kUpperHex[rest & 0xF];
      --prec;
      if (rest < 16) break;
    }
    if (prec > 0) s.append(static_cast<std::size_t>(prec), '0');
    s += "+U";
    std::reverse(s.begin(), s.end());
    if (f.sharp && u <= kMaxRune && isPrint(static_cast<char32_t>(u))) {
      s += " '";
      appendRune(s, static_cast<char32_t>(u));
      s += '\'';
    }
    padNoZero(s);
  }

  void fmtInteger(std::uint64_t u, int base, bool isSigned, char32_t verb, const char* digits) {
    const bool negative = isSigned && static_cast<std::int64_t>(u) < 0;
    // Negating as unsigned keeps the smallest int64 correct: its magnitude, 2^63, does not fit a
    // signed 64-bit integer.
    if (negative) u = ~u + 1;
    int prec = 0;
    if (f.precPresent) {
      prec = f.prec;
      if (prec == 0 && u == 0) {  // "%.0d" of zero prints nothing but padding
        const bool oldZero = f.zero;
        f.zero = false;
        writePadding(f.wid);
        f.zero = oldZero;
        return;
      }
    } else if (f.zero && f.widPresent) {
      // Zero padding is turned into a minimum digit count so that the zeros land after the sign:
      // "%06d" of -42 gives prec 5, digits 00042 and then "-00042". With an explicit precision
      // this branch is not taken, and padNoZero below fills the width with spaces.
      prec = f.wid;
      if (negative || f.plus || f.space) --prec;  // room for the sign
    }
    std::string s;  // built backwards
    const auto b = static_cast<std::uint64_t>(base);
    // Runs once even for zero, so 0 prints as "0"; s.back() below relies on s not being empty.
    do {
      s += digits[u % b];
      u /= b;
    } while (u != 0);
    while (static_cast<int>(s.size()) < prec) s += '0';
    // The text is reversed at the end, so prefixes are spelled backwards and the sign, added last,
    // comes out first: "%#x" of -255 collects "ff", "x0" and "-" into "-0xff".
    if (f.sharp) {
      switch (base) {
        case 2: s += "b0"; break;
        case 8:
          if (s.back() != '0') s += '0';
          break;
        case 16:
          s += digits[16];
          s += '0';
          break;
        default: break;
      }
    }
    if (verb == 'O') s += "o0";
    if (negative) {
      s += '-';
    } else if (f.plus) {
      s += '+';
    } else if (f.space) {
      s += ' ';
    }
    padNoZero(std::string(s.rbegin(), s.rend()));
  }

  // leading0x replaces '#' for this one call. Callers pass !f.sharp where '#' is meant to drop the
  // prefix, and true where it must be there.
  void fmt0x64(std::uint64_t u, bool leading0x) {
    const bool sharp = f.sharp;
    f.sharp = leading0x;
    fmtInteger(u, 16, false, 'v', kLowerHex);
    f.sharp = sharp;
  }

  void fmtFloat(double v, int size, char verb, int prec) {
    if (f.precPresent) prec = f.prec;
    std::string num = formatFloat(v, verb, prec, size);
    // With a sign put in where there is none, num[1] is the first character of the number proper;
    // the last line drops a '+' that was not asked for.
    if (num[0] != '-' && num[0] != '+') num.insert(num.begin(), '+');
    if (f.space && num[0] == '+' && !f.plus) num[0] = ' ';
    if (num[1] == 'I' || num[1] == 'N') {
      // Infinities and NaN are no numbers to pad with zeros.
      if (num[1] == 'N' && !f.space && !f.plus) num.erase(0, 1);
      padNoZero(num);
      return;
    }
    if (f.sharp && verb != 'b') {
      // '#' keeps the decimal point and, for %g, the trailing zeros.
      int digits = 0;
      // digits counts the significant digits still owed: "%#g" of 1.5 starts at 6, the 1 and the 5
      // bring it to 4, and four zeros make "1.50000". Leading zeros do not count. For verbs
      // outside this list it starts at 0, and no zeros are added.
      if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') digits = prec == -1 ? 6 : prec;
      std::string tail;
      bool hasPoint = false, sawNonzero = false;
      for (std::size_t i = 1; i < num.size(); ++i) {
        const char c = num[i];
        if (c == '.') {
          hasPoint = true;
          continue;
        }
        // The exponent is cut off so that the point and the zeros go before it, and is put back
        // afterwards. Under %x, 'e' is a hexadecimal digit, so only 'p' starts an exponent.
        if (c == 'p' || c == 'P' || ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
          tail = num.substr(i);
          num.resize(i);
          break;
        }
        if (c != '0') sawNonzero = true;
        if (sawNonzero) --digits;
      }
      if (!hasPoint) {
        // A lone zero does not set sawNonzero, yet its digit counts: "%#g" of 0 gives "0.00000".
        if (num.size() == 2 && num[1] == '0') --digits;
        num += '.';
      }
      if (digits > 0) num.append(static_cast<std::size_t>(digits), '0');
      num += tail;
    }
    if (f.plus || num[0] != '+') {
      if (f.zero && f.widPresent && f.wid > static_cast<int>(num.size())) {
        // The sign goes before the zeros.
        buf += num[0];
        writePadding(f.wid - static_cast<int>(num.size()));
        buf.append(num, 1);
        return;
      }
      pad(num);
      return;
    }
    // Only an unrequested '+' gets here, so dropping the first character leaves a plain positive
    // number, which pad may fill with zeros.
    pad(std::string_view(num).substr(1));
  }

  // ---- verbs by kind ------------------------------------------------------

  void badVerb(char32_t verb, const Value* v) {
    buf += "%!";
    appendRune(buf, verb);
    buf += '(';
    if (v == nullptr || v->isNil() || v->isInvalid()) {
      buf += "<nil>";
    } else {
      buf += typeName(*v);
      buf += '=';
      // No String or Error method is called while the value is written,
      // at any depth.
      const bool outer = erroringNow;
      erroringNow = true;
      printValue(*v, 'v', 0, true);
      erroringNow = outer;
    }
    buf += ')';
  }

  void printBool(const Value& v, char32_t verb) {
    if (verb == 't' || verb == 'v') {
      pad(v.asBool() ? "true" : "false");
    } else {
      badVerb(verb, &v);
    }
  }

  void printInteger(const Value& v, char32_t verb) {
    const bool isSigned = v.isSignedInt();
    const std::uint64_t u = isSigned ? static_cast<std::uint64_t>(v.asInt()) : v.asUint();
    switch (verb) {
      case 'v':
        if (f.sharpV && !isSigned) {
          fmt0x64(u, true);
        } else {
          fmtInteger(u, 10, isSigned, verb, kLowerHex);
        }
        return;
      case 'd': fmtInteger(u, 10, isSigned, verb, kLowerHex); return;
      case 'b': fmtInteger(u, 2, isSigned, verb, kLowerHex); return;
      case 'o':
      case 'O': fmtInteger(u, 8, isSigned, verb, kLowerHex); return;
      case 'x': fmtInteger(u, 16, isSigned, verb, kLowerHex); return;
      case 'X': fmtInteger(u, 16, isSigned, verb, kUpperHex); return;
      case 'c': fmtC(u); return;
      case 'q': fmtQc(u); return;
      case 'U': fmtUnicode(u); return;
      default: badVerb(verb, &v); return;
    }
  }

  void printFloat(const Value& v, char32_t verb) {
    // The size reaches formatFloat, so a Float32 is rendered as a 32-bit float: 0.1 stored as one
    // prints 0.1, not the longer digits of the double it widens to.
    const int size = v.kind() == Kind::Float32 ? 32 : 64;
    switch (verb) {
      case 'v': fmtFloat(v.asFloat(), size, 'g', -1); return;
      case 'b':
      case 'g':
      case 'G':
      case 'x':
      case 'X': fmtFloat(v.asFloat(), size, static_cast<char>(verb), -1); return;
      case 'f':
      case 'e':
      case 'E': fmtFloat(v.asFloat(), size, static_cast<char>(verb), 6); return;
      case 'F': fmtFloat(v.asFloat(), size, 'f', 6); return;
      default: badVerb(verb, &v); return;
    }
  }

  // "(re+imi)": both parts printed as floats of half the size, the
  // imaginary one always with its sign.
  void printComplex(const Value& v, char32_t verb) {
    switch (verb) {
      case 'v': case 'b': case 'g': case 'G': case 'x': case 'X':
      case 'f': case 'F': case 'e': case 'E': break;
      default: badVerb(verb, &v); return;
    }
    const std::complex<double> c = v.asComplex();
    const int size = v.kind() == Kind::Complex64 ? 32 : 64;
    const bool savedPlus = f.plus;
    buf += '(';
    printFloat(size == 32 ? Value::float32(static_cast<float>(c.real())) : Value::float64(c.real()), verb);
    // With '+' forced on, the imaginary part supplies the joining sign itself: 1 and 2 under %v
    // print as "(1+2i)".
    f.plus = true;
    printFloat(size == 32 ? Value::float32(static_cast<float>(c.imag())) : Value::float64(c.imag()), verb);
    buf += "i)";
    f.plus = savedPlus;
  }

  void printString(std::string_view s, char32_t verb, const Value* v) {
    switch (verb) {
      case 'v':
        if (f.sharpV) {
          fmtQ(s);
        } else {
          fmtS(s);
        }
        return;
      case 's': fmtS(s); return;
      case 'x': fmtSx(s, kLowerHex); return;
      case 'X': fmtSx(s, kUpperHex); return;
      case 'q': fmtQ(s); return;
      default: {
        // Texts that are no operand themselves, such as map keys or the result of a String method,
        // come with v null and get a temporary string Value so that badVerb can name a type.
        const Value tmp = v != nullptr ? Value() : Value::string(std::string(s));
        badVerb(verb, v != nullptr ? v : &tmp);
        return;
      }
    }
  }

  // A []uint8 under %s, %q, %x, %X reads as the text of its bytes.
  static std::string bytesOf(const value::List& l) {
    std::string s;
    s.reserve(l.items.size());
    for (const Value& item : l.items) {
      s += static_cast<char>(item.isUnsignedInt() ? item.asUint()
                             : item.isSignedInt() ? static_cast<std::uint64_t>(item.asInt())
                                                  : 0);
    }
    return s;
  }

  void printList(const Value& v, char32_t verb, int depth) {
    const auto& l = v.asList();
    // A null list is not taken as bytes, so it prints as "[]" under %s and %x alike, without '#'
    // under %v too.
    const bool bytes = l && l->elemType == "uint8";
    if (bytes && (verb == 's' || verb == 'q' || verb == 'x' || verb == 'X')) {
      printString(bytesOf(*l), verb, nullptr);
      return;
    }
    if (f.sharpV) {
      // A top-level byte slice is spelled as Go's []byte.
      buf += bytes && depth == 0 ? "[]byte" : typeName(v);
      if (!l) {
        buf += "(nil)";
        return;
      }
      buf += '{';
    } else {
      buf += '[';
    }
    if (l) {
      bool first = true;
      for (const Value& item : l->items) {
        if (!first) buf += f.sharpV ? ", " : " ";
        first = false;
        // The verb and the flags are passed on to the elements, so "%03d" of a list holding 1 and
        // 2 gives "[001 002]".
        printElement(item, l->elemType, verb, depth + 1);
      }
    }
    buf += f.sharpV ? '}' : ']';
  }

  void printMap(const Value& v, char32_t verb, int depth) {
    const auto& m = v.asMap();
    if (f.sharpV) {
      buf += typeName(v);
      if (!m || m->isNil) {
        buf += "(nil)";
        return;
      }
      buf += '{';
    } else {
      buf += "map[";
    }
    if (m) {
      bool first = true;
      for (const auto& [key, item] : m->items) {
        if (!first) buf += f.sharpV ? ", " : " ";
        first = false;
        printString(key, verb, nullptr);
        buf += ':';
        printElement(item, m->elemType, verb, depth + 1);
      }
    }
    buf += f.sharpV ? '}' : ']';
  }

  // An element of a list or map: a missing one in an interface-typed
  // container is a nil interface, which prints the same under every verb.
  void printElement(const Value& item, const std::string& elemType, char32_t verb, int depth) {
    if (item.isNil() || item.isInvalid()) {
      if (f.sharpV) {
        buf += elemType;
        buf += "(nil)";
      } else {
        buf += "<nil>";
      }
      return;
    }
    printValue(item, verb, depth, false);
  }

  // Go's fmtPointer: a pointer that no method serves prints its address.
  void fmtPointer(const value::Object& o, char32_t verb) {
    // A nil pointer object still has an address of its own here, so it is mapped to 0 to print as
    // Go prints a nil pointer.
    const std::uint64_t u = o.isNilPointer() ? 0 : reinterpret_cast<std::uintptr_t>(&o);
    switch (verb) {
      case 'v':
        if (f.sharpV) {
          buf += '(';
          buf += o.typeName();
          buf += ")(";
          if (u == 0) {
            buf += "nil";
          } else {
            fmt0x64(u, true);
          }
          buf += ')';
        } else if (u == 0) {
          pad("<nil>");
        } else {
          fmt0x64(u, !f.sharp);
        }
        return;
      case 'p': fmt0x64(u, !f.sharp); return;
      case 'b': case 'o': case 'd': case 'x': case 'X':
        printInteger(Value::unsignedOf(Kind::Uint64, u), verb);
        return;
      default: {
        // The Value needs a shared_ptr, but only a reference is at hand. The aliasing constructor
        // with an empty owner points at o without owning or deleting it, so tmp must not outlive
        // this call.
        const Value tmp = Value::object(std::shared_ptr<const value::Object>(std::shared_ptr<void>(), &o));
        badVerb(verb, &tmp);
        return;
      }
    }
  }

  // The fields of a struct, printed by reflection: no String method of a
  // field is called (they are unexported).
  void printStruct(const value::Object& o, const std::vector<value::StructField>& fields, char32_t verb,
                   int depth) {
    if (f.sharpV) {
      std::string t = o.typeName();
      // The '*' of a pointer's type is dropped because the caller has written '&' for it: type
      // "*T" prints as "&T{...}".
      if (!t.empty() && t[0] == '*') t.erase(0, 1);
      buf += t;
    }
    buf += '{';
    bool first = true;
    for (const auto& field : fields) {
      if (!first) buf += f.sharpV ? ", " : " ";
      first = false;
      if (f.plusV || f.sharpV) {
        buf += field.name;
        buf += ':';
      }
      const Value& fv = field.value;
      // A pointer field prints its address and is not followed, which also ends chains of structs
      // that point at one another.
      if (fv.kind() == Kind::Object && fv.asObject()->kindName() == "ptr") {
        fmtPointer(*fv.asObject(), verb);
      } else {
        printValue(fv, verb, depth + 1, true);
      }
    }
    buf += '}';
  }

  // Set while badVerb writes a value.
  bool erroringNow = false;

  void printObject(const Value& v, char32_t verb, int depth, bool erroring) {
    // The argument is lost when printing passes through a list or map, which call printValue with
    // erroring false; erroringNow keeps badVerb's ban on methods in force there.
    erroring = erroring || erroringNow;
    const auto& o = *v.asObject();
    const bool errorString = o.isError() && o.typeName() == "*errors.errorString";
    // Comes first so that defaultText, underlying and structFields are not asked of a nil pointer.
    if (o.isNilPointer()) {
      if (verb == 'v' && !f.sharpV) {
        pad("<nil>");
      } else {
        fmtPointer(o, verb);
      }
      return;
    }
    const bool pointer = o.kindName() == "ptr";
    if (f.sharpV) {
      if (errorString) {
        buf += "&errors.errorString{s:";
        printString(o.defaultText(), verb, nullptr);
        buf += '}';
        return;
      }
      auto fields = o.goString() ? std::vector<value::StructField>{} : o.structFields();
      // The order of these cases matters: a pointer below the top level that is no error comes
      // first, then a goString text, then the number of a named integer, then the fields, with
      // defaultText as the last resort.
      if (pointer && depth > 0 && !o.isError()) {
        // A pointer inside a list or map is spelled as its address.
        fmtPointer(o, verb);
      } else if (auto g = o.goString()) {
        buf += *g;
      } else if (auto u = o.underlying()) {
        printInteger(*u, verb);
      } else if (!fields.empty()) {
        if (pointer) buf += '&';
        printStruct(o, fields, verb, depth + 1);
      } else {
        buf += o.defaultText();
      }
      return;
    }
    // Error() and String() serve the verbs that print text, except while an
    // error about this very value is being written.
    if (!erroring && o.hasStringMethod() &&
        (verb == 'v' || verb == 's' || verb == 'x' || verb == 'X' || verb == 'q')) {
      printString(o.defaultText(), verb, nullptr);
      return;
    }
    // A named integer type (time.Month, time.Duration) prints its number
    // under the integer verbs.
    if (auto u = o.underlying()) {
      switch (verb) {
        case 'v': case 'd': case 'b': case 'o': case 'O': case 'x': case 'X': case 'c': case 'q': case 'U':
          printInteger(*u, verb);
          return;
        default: break;
      }
      // While erroring, control passes on instead, so that the fields or defaultText are printed
      // and no second error text is started.
      if (!erroring) {
        badVerb(verb, &v);
        return;
      }
    }
    if (errorString) {
      // *errors.errorString is a pointer to a struct with one text field.
      buf += "&{";
      printString(o.defaultText(), verb, nullptr);
      buf += '}';
      return;
    }
    if (auto fields = o.structFields(); !fields.empty()) {
      if (!pointer) {
        printStruct(o, fields, verb, depth);
      } else if (depth == 0) {
        // Only an operand is followed through its pointer.
        buf += '&';
        printStruct(o, fields, verb, depth + 1);
      } else {
        fmtPointer(o, verb);
      }
      return;
    }
    // Calling badVerb from here would come back to this same object through printValue, without
    // end, so the plain text is written instead.
    if (erroring) {
      buf += o.defaultText();
      return;
    }
    badVerb(verb, &v);
  }

  void printPointer(const Value& v, char32_t verb) {
    const void* p = nullptr;
    switch (v.kind()) {
      case Kind::List: p = v.asList().get(); break;
      case Kind::Map: p = v.asMap().get(); break;
      case Kind::Object:
        if (v.asObject()->kindName() != "ptr") {
          badVerb(verb, &v);
          return;
        }
        p = v.asObject().get();
        break;
      default: badVerb(verb, &v); return;
    }
    fmt0x64(reinterpret_cast<std::uintptr_t>(p), !f.sharp);
  }

  // printArg and printValue of Go's fmt in one: depth 0 is an operand.
  void printValue(const Value& v, char32_t verb, int depth, bool erroring = false) {
    // An operand settles %T and %p here, before the switch, so these verbs do not reach the
    // elements of a list or map. A nil operand under %v also goes through pad and gets the width,
    // unlike a nil element, which is written as it stands.
    if (depth == 0) {
      if (v.isInvalid()) {
        if (verb == 'T') {
          fmtS("reflect.Value");
        } else {
          buf += "<invalid reflect.Value>";
        }
        return;
      }
      if (v.isNil()) {
        if (verb == 'T' || verb == 'v') {
          pad("<nil>");
        } else {
          badVerb(verb, nullptr);
        }
        return;
      }
      if (verb == 'T') {
        fmtS(typeName(v));
        return;
      }
      if (verb == 'p') {
        printPointer(v, verb);
        return;
      }
      if (verb == 'w' && !erroring) {
        // %w wraps errors only in Errorf; Sprintf reports it as a bad verb.
        badVerb(verb, &v);
        return;
      }
    }
    if (depth > kMaxDepth) {
      buf += "...";
      return;
    }
    switch (v.kind()) {
      case Kind::Invalid:
        if (verb == 'v') {
          buf += "<nil>";
        } else {
          badVerb(verb, nullptr);
        }
        return;
      case Kind::Nil: buf += f.sharpV ? "interface {}(nil)" : "<nil>"; return;
      case Kind::Bool: printBool(v, verb); return;
      case Kind::Float32:
      case Kind::Float64: printFloat(v, verb); return;
      case Kind::Complex64:
      case Kind::Complex128: printComplex(v, verb); return;
      case Kind::String: printString(v.asString(), verb, &v); return;
      case Kind::List: printList(v, verb, depth); return;
      case Kind::Map: printMap(v, verb, depth); return;
      case Kind::Object: printObject(v, verb, depth, erroring); return;
      default: printInteger(v, verb); return;
    }
  }

  void printArg(const Value& v, char32_t verb) { printValue(v, verb, 0); }

  // ---- Sprintf ------------------------------------------------------------

  static bool tooLarge(std::int64_t x) { return x > 1000000 || x < -1000000; }

  // Decimal digits at s[i, end): the number, whether there was one, and the
  // index after it; a runaway number counts as none.
  static bool parseNum(std::string_view s, std::size_t& i, std::size_t end, int& num) {
    num = 0;
    bool isNum = false;
    if (i >= end) return false;
    for (; i < end && s[i] >= '0' && s[i] <= '9'; ++i) {
      // Tested before the next digit is added, so num stays at most 10,000,009 and cannot overflow
      // an int. Moving i to end skips the rest of the range, which for a width or precision is the
      // whole format and leads to "%!(NOVERB)".
      if (tooLarge(num)) {
        i = end;
        num = 0;
        return false;
      }
      num = num * 10 + (s[i] - '0');
      isNum = true;
    }
    return isNum;
  }

  bool reordered = false;
  bool goodArgNum = true;

  // An explicit argument index "[n]" at format[i]; returns whether one was
  // found and updates argNum and i.
  bool argNumber(int& argNum, std::string_view format, std::size_t& i, int numArgs) {
    if (i >= format.size() || format[i] != '[') return false;
    reordered = true;
    // [n] needs at least three bytes; otherwise only the bracket is consumed.
    std::size_t width = 1;
    bool ok = false;
    int index = 0;
    if (format.size() - i >= 3) {
      for (std::size_t j = i + 1; j < format.size(); ++j) {
        if (format[j] == ']') {
          std::size_t k = i + 1;
          int n = 0;
          const bool isNum = parseNum(format, k, j, n);
          width = j - i + 1;
          // k == j requires digits alone up to the bracket. "[2]" gives n = 2, index 1 and width
          // 3; "[2x]" leaves ok false but has width 4, so the whole bracket is skipped.
          if (isNum && k == j) {
            ok = true;
            index = n - 1;
          }
          break;
        }
      }
    }
    if (ok && index >= 0 && index < numArgs) {
      argNum = index;
      i += width;
      return true;
    }
    // An index that is well formed but out of range, such as "[5]" with two operands, still
    // returns true: argNum is unchanged, and goodArgNum makes the verb print "(BADINDEX)".
    goodArgNum = false;
    i += width;
    return ok;
  }

  // A '*' width or precision: the operand must be an integer that fits.
  static bool intFromArg(std::span<const Value> a, int& argNum, int& num) {
    num = 0;
    if (argNum >= static_cast<int>(a.size())) return false;
    const Value& v = a[static_cast<std::size_t>(argNum)];
    bool isInt = false;
    if (v.isSignedInt()) {
      num = static_cast<int>(v.asInt());
      isInt = num == v.asInt();
    } else if (v.isUnsignedInt()) {
      isInt = v.asUint() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
      num = isInt ? static_cast<int>(v.asUint()) : 0;
    }
    if (!isInt) num = 0;
    // The operand is used up even when it is no valid number, so the verb goes on to the next one:
    // "%*d" with a text and 7 gives "%!(BADWIDTH)7".
    ++argNum;
    if (tooLarge(num)) {
      num = 0;
      isInt = false;
    }
    return isInt;
  }

  void startVerbV() {
    // Under %v, '#' means Go syntax and '+' means field names. Clearing the plain flags keeps
    // "%+v" of 5 as "5", not "+5".
    f.sharpV = f.sharp;
    f.sharp = false;
    f.plusV = f.plus;
    f.plus = false;
  }

  // Each round copies plain text up to a '%' and then reads flags, index, width, precision, index
  // and verb in that order. An index may stand before the '*' of a width or precision or before
  // the verb; afterIndex remembers that one was read and still waits for its use.
  void doPrintf(std::string_view format, std::span<const Value> a) {
    const std::size_t end = format.size();
    const int numArgs = static_cast<int>(a.size());
    int argNum = 0;
    bool afterIndex = false;
    reordered = false;
    std::size_t i = 0;
    while (i < end) {
      goodArgNum = true;
      const std::size_t lasti = i;
      while (i < end && format[i] != '%') ++i;
      if (i > lasti) buf.append(format.substr(lasti, i - lasti));
      if (i >= end) break;
      ++i;  // the '%'
      f = Flags{};
      bool simple = false;
      for (; i < end; ++i) {
        const char c = format[i];
        if (c == '#') {
          f.sharp = true;
        } else if (c == '0') {
          f.zero = !f.minus;  // zeros only pad on the left
        } else if (c == '+') {
          f.plus = true;
        } else if (c == '-') {
          f.minus = true;
          f.zero = false;
        } else if (c == ' ') {
          f.space = true;
        } else {
          // Fast path: flags and a lower-case ASCII verb, no width or index.
          if (c >= 'a' && c <= 'z' && argNum < numArgs) {
            if (c == 'v') startVerbV();
            printArg(a[static_cast<std::size_t>(argNum)], static_cast<char32_t>(c));
            ++argNum;
            ++i;
            simple = true;
          }
          break;
        }
      }
      if (simple) continue;

      afterIndex = argNumber(argNum, format, i, numArgs);

      if (i < end && format[i] == '*') {
        ++i;
        f.widPresent = intFromArg(a, argNum, f.wid);
        if (!f.widPresent) buf += "%!(BADWIDTH)";
        // A negative '*' width means left alignment: -5 becomes width 5 with minus set, and zero
        // is cleared because zeros on the right would change the number.
        if (f.wid < 0) {
          f.wid = -f.wid;
          f.minus = true;
          f.zero = false;
        }
        // The '*' has used the index, so a further one may follow for the verb: "%[2]*[1]d" takes
        // its width from operand 2 and its number from operand 1.
        afterIndex = false;
      } else {
        f.widPresent = parseNum(format, i, end, f.wid);
        if (afterIndex && f.widPresent) goodArgNum = false;  // "%[3]2d"
      }

      // A '.' as the last byte of the format is not a precision but becomes the verb, so "%." of
      // an integer reports a bad verb '.'.
      if (i + 1 < end && format[i] == '.') {
        ++i;
        if (afterIndex) goodArgNum = false;  // "%[3].2d"
        afterIndex = argNumber(argNum, format, i, numArgs);
        if (i < end && format[i] == '*') {
          ++i;
          f.precPresent = intFromArg(a, argNum, f.prec);
          if (f.prec < 0) {
            f.prec = 0;
            f.precPresent = false;
          }
          if (!f.precPresent) buf += "%!(BADPREC)";
          afterIndex = false;
        } else {
          f.precPresent = parseNum(format, i, end, f.prec);
          if (!f.precPresent) {
            f.prec = 0;
            f.precPresent = true;
          }
        }
      }

      // Only looked for when no index is pending, so "%[1][2]d" does not take two in a row; the
      // second '[' then becomes the verb.
      if (!afterIndex) afterIndex = argNumber(argNum, format, i, numArgs);

      if (i >= end) {
        buf += "%!(NOVERB)";
        break;
      }

      std::size_t size = 1;
      char32_t verb = static_cast<unsigned char>(format[i]);
      if (verb >= 0x80) verb = decodeRune(format, i, size);
      i += size;

      if (verb == '%') {
        buf += '%';  // takes no operand and ignores width and precision
      } else if (!goodArgNum) {
        buf += "%!";
        appendRune(buf, verb);
        buf += "(BADINDEX)";
      } else if (argNum >= numArgs) {
        buf += "%!";
        appendRune(buf, verb);
        buf += "(MISSING)";
      } else {
        if (verb == 'v') startVerbV();
        printArg(a[static_cast<std::size_t>(argNum)], verb);
        ++argNum;
      }
    }

    // Operands left over are reported, unless indexes reordered them.
    if (!reordered && argNum < numArgs) {
      // The flags of the last verb are cleared so that they do not shape the report. "%d" with 1
      // and nil gives "1%!(EXTRA <nil>)".
      f = Flags{};
      buf += "%!(EXTRA ";
      for (int k = argNum; k < numArgs; ++k) {
        const Value& v = a[static_cast<std::size_t>(k)];
        if (k > argNum) buf += ", ";
        if (v.isNil()) {
          buf += "<nil>";
        } else {
          buf += v.isInvalid() ? "reflect.Value" : typeName(v);
          buf += '=';
          printArg(v, 'v');
        }
      }
      buf += ')';
    }
  }
};

}  // namespace

std::string sprint(const value::Value& v) {
  // Texts are by far the most common operand: skip the printer for them.
  if (v.isString()) return v.asString();
  Printer p;
  p.printArg(v, 'v');
  return std::move(p.buf);
}

std::string sprint(std::span<const value::Value> args) {
  Printer p;
  bool prevString = false;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const bool isString = args[k].isString();
    // A space goes between two operands only when neither is a string: 1, 2, "a", 3 print as "1
    // 2a3".
    if (k > 0 && !isString && !prevString) p.buf += ' ';
    p.f = Flags{};
    p.printArg(args[k], 'v');
    prevString = isString;
  }
  return std::move(p.buf);
}

std::string sprintln(std::span<const value::Value> args) {
  Printer p;
  for (std::size_t k = 0; k < args.size(); ++k) {
    // Unlike sprint, a space goes between any two operands, strings included, and the line break
    // is added even with no operands.
    if (k > 0) p.buf += ' ';
    p.f = Flags{};
    p.printArg(args[k], 'v');
  }
  p.buf += '\n';
  return std::move(p.buf);
}

std::string sprintf(std::string_view format, std::span<const value::Value> args) {
  Printer p;
  p.buf.reserve(format.size() + 16 * args.size());
  p.doPrintf(format, args);
  return std::move(p.buf);
}

}  // namespace gofmt
