// What the golden files cannot carry through JSON: infinities, NaN, float32,
// typed lists and maps, byte slices, invalid UTF-8, opaque objects, invalid
// values and data deep or cyclic enough to threaten the stack.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "gofmt/errors.h"
#include "gofmt/fmt.h"
#include "gofmt/ftoa.h"
#include "gofmt/quote.h"

namespace {

using value::Kind;
using value::Value;

// Formats hand-built values and compares the text with literals written in the tests. Most tests
// pass a table of rows to expectAll, which sends each row through this one-operand wrapper; tests
// that need several operands or no format string call sprintf, sprint or sprintln directly, and
// the last ones call the quoting and rune helpers. With a single operand, a row that prints it
// more than once must name it with an explicit index, as in "%f|%[1]e", or the second verb would
// find no operand left.
std::string fmt1(std::string_view format, const Value& v) {
  const Value args[] = {v};
  return gofmt::sprintf(format, args);
}

// One table row: the format, its only operand and the exact text expected, byte for byte.
struct Case {
  const char* format;
  Value arg;
  const char* want;
};

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message names
// the format and operand type because all rows fail from the same source line.
void expectAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(fmt1(c.format, c.arg), c.want) << c.format << " of " << c.arg.typeName();
}

// Builds a uint8 list, the form in which a byte slice reaches the formatter. Iterating as unsigned
// char keeps bytes above 0x7f positive: "\xff" becomes 255, where a signed char would give -1.
Value bytes(std::string_view s) {
  Value l = Value::newList("uint8");
  for (unsigned char c : s) l.asList()->items.push_back(Value::unsignedOf(Kind::Uint8, c));
  return l;
}

// Infinities and NaN take the sign, space and width flags but not the zero flag: "%08f" of -Inf
// pads its four characters with four spaces. The precision in "%.2e" has no effect on them.
TEST(GofmtFloat, InfinitiesAndNaNAreNotPaddedWithZeros) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expectAll({
      {"%v", Value::float64(inf), "+Inf"},
      {"%v", Value::float64(-inf), "-Inf"},
      {"%v", Value::float64(nan), "NaN"},
      {"%f|%[1]e|%[1]g|%[1]x", Value::float64(inf), "+Inf|+Inf|+Inf|+Inf"},
      {"%+f", Value::float64(nan), "+NaN"},
      {"% f", Value::float64(nan), " NaN"},
      {"%08f", Value::float64(-inf), "    -Inf"},
      {"%-6v|", Value::float64(nan), "NaN   |"},
      {"%+v", Value::float64(inf), "+Inf"},
      {"%.2e", Value::float64(-inf), "-Inf"},
  });
}

// The shortest form depends on the width of the type. 0.1f prints as 0.1 because those digits
// already identify the float32, while the same number widened to float64 needs 0.10000000149011612
// to read back exactly. An explicit precision, as in "%.10f", exposes the stored value instead.
TEST(GofmtFloat, Float32UsesItsOwnShortestForm) {
  expectAll({
      {"%v", Value::float32(0.1f), "0.1"},
      {"%v", Value::float32(16777216.0f), "1.6777216e+07"},
      {"%v", Value::float32(std::numeric_limits<float>::max()), "3.4028235e+38"},
      {"%.10f", Value::float32(0.1f), "0.1000000015"},
      {"%x", Value::float32(1.0f), "0x1p+00"},
      {"%b", Value::float32(1.0f), "8388608p-23"},
      {"%T", Value::float32(1.0f), "float32"},
      {"%v", Value::float64(static_cast<double>(0.1f)), "0.10000000149011612"},
  });
}

// Precision -1 asks for the fewest digits that read back to the same number; zero or more fixes
// the digit count.
TEST(GofmtFloat, FormatFloatEdges) {
  EXPECT_EQ(gofmt::formatFloat(0.0, 'e', -1, 64), "0e+00");
  EXPECT_EQ(gofmt::formatFloat(-0.0, 'g', -1, 64), "-0");
  // 1e300 has 301 digits before the decimal point, and precision 0 adds neither a point nor a
  // fraction.
  EXPECT_EQ(gofmt::formatFloat(1e300, 'f', 0, 64).size(), 301u);
  EXPECT_EQ(gofmt::formatFloat(5e-324, 'b', -1, 64), "1p-1074");
  EXPECT_EQ(gofmt::formatFloat(0.0, 'x', 3, 64), "0x0.000p+00");
  // Rounding the hex mantissa to no fraction digits carries 1.99... up to 2, which must be
  // renormalised to 1 with the exponent raised by one.
  EXPECT_EQ(gofmt::formatFloat(1.9999999999999998, 'x', 0, 64), "0x1p+01");
  // A subnormal is normalised before printing: 1e-320 is 2024 times 2^-1074, and 2024 is 0x1.fa
  // times 2^10, so the exponent comes out as -1064.
  EXPECT_EQ(gofmt::formatFloat(1e-320, 'x', -1, 64), "0x1.fap-1064");
}

// Signed kinds print a minus sign in hex rather than two's complement, so int8 -1 is "-1", but
// "%U" reads -1 as an unsigned 64-bit number and gives sixteen Fs. Code points that are not valid
// characters, such as -1 or the surrogate 0xD800, become U+FFFD under "%c" and "%q".
TEST(GofmtTyped, IntegerKindsKeepTheirGoTypes) {
  expectAll({
      {"%[1]T %[1]v", Value::signedOf(Kind::Int8, -1), "int8 -1"},
      {"%x", Value::signedOf(Kind::Int8, -1), "-1"},
      {"%#v", Value::unsignedOf(Kind::Uint8, 5), "0x5"},
      {"%#v", Value::unsignedOf(Kind::Uintptr, 255), "0xff"},
      {"%v", Value::unsignedOf(Kind::Uintptr, 255), "255"},
      {"%c %[1]q %[1]U", Value::signedOf(Kind::Int32, 'A'), "A 'A' U+0041"},
      {"%c", Value::integer(-1), "\xEF\xBF\xBD"},
      {"%q", Value::integer(0xD800), "'\xEF\xBF\xBD'"},
      {"%U", Value::integer(-1), "U+FFFFFFFFFFFFFFFF"},
  });
}

// The verb is applied to each element in turn, so a verb that strings reject yields one error per
// element inside the brackets rather than one for the whole list.
TEST(GofmtTyped, StringListsAndMapsPrintTheirElementType) {
  const Value strings = Value::stringList({"a", "b c"});
  Value strMap = Value::newMap("string");
  strMap.asMap()->items["k"] = Value::string("v");
  expectAll({
      {"%v", strings, "[a b c]"},
      {"%q", strings, "[\"a\" \"b c\"]"},
      {"%#v", strings, "[]string{\"a\", \"b c\"}"},
      {"%d", strings, "[%!d(string=a) %!d(string=b c)]"},
      {"%T", strings, "[]string"},
      {"%#v", strMap, "map[string]string{\"k\":\"v\"}"},
      {"%T", strMap, "map[string]string"},
  });
}

// A null list or map pointer stands for Go's nil slice or map. Plain "%v" shows it like an empty
// one; "%#v" gives the type followed by (nil).
TEST(GofmtTyped, NilListsAndMaps) {
  expectAll({
      {"%v", Value::list(nullptr), "[]"},
      {"%#v", Value::list(nullptr), "[]interface {}(nil)"},
      {"%v", Value::map(nullptr), "map[]"},
      {"%#v", Value::map(nullptr), "map[string]interface {}(nil)"},
  });
}

// Text and hex verbs treat the bytes as one string, while "%v" and "%d" list them as numbers.
// Nesting changes the "%#v" spelling: []byte at the top level, []uint8 inside another list.
TEST(GofmtTyped, ByteSlicesReadAsTextUnderTextVerbs) {
  Value nested = Value::newList();
  nested.asList()->items.push_back(bytes("hi"));
  expectAll({
      {"%s", bytes("hi"), "hi"},
      {"%x", bytes("hi"), "6869"},
      {"%X", bytes("\xff"), "FF"},
      {"%q", bytes("hi"), "\"hi\""},
      {"%v", bytes("hi"), "[104 105]"},
      {"%d", bytes("hi"), "[104 105]"},
      {"%#v", bytes("hi"), "[]byte{0x68, 0x69}"},
      {"%#v", nested, "[]interface {}{[]uint8{0x68, 0x69}}"},
      {"%s", nested, "[hi]"},
      {"%T", bytes(""), "[]uint8"},
  });
}

// An invalid byte counts as one rune for width and precision: "%3s" adds two spaces before "\xff",
// and "%.1s" keeps just the first of two bad bytes. "%v" passes the bytes through unchanged, even
// a three-byte sequence cut short, while "%q" escapes them.
TEST(GofmtText, InvalidUtf8) {
  expectAll({
      {"%q", Value::string("a\xff"), "\"a\\xff\""},
      {"%#q", Value::string("a\xff"), "\"a\\xff\""},
      {"%x", Value::string("\xff"), "ff"},
      {"%3s|", Value::string("\xff"), "  \xff|"},
      {"%.1s|", Value::string("\xff\xfe"), "\xff|"},
      {"%v", Value::string("\xe2\x82"), "\xe2\x82"},
  });
}

// An object the formatter knows only through its type name and default text.
class Version : public value::Object {
 public:
  std::string typeName() const override { return "*semver.Version"; }
  std::string defaultText() const override { return "1.2.3"; }
};

// Text verbs work on the default text, so "%x" gives the hex of the bytes of "1.2.3". "%d" has no
// number to print and reports a bad verb with the object's type.
TEST(GofmtObject, TextVerbsUseTheDefaultText) {
  const Value v = Value::object(std::make_shared<Version>());
  expectAll({
      {"%v", v, "1.2.3"},
      {"%s|%7[1]s|%-7[1]s|", v, "1.2.3|  1.2.3|1.2.3  |"},
      {"%q", v, "\"1.2.3\""},
      {"%x", v, "312e322e33"},
      {"%T", v, "*semver.Version"},
      {"%d", v, "%!d(*semver.Version=1.2.3)"},
  });
  // sprint puts a space between two operands when neither is a string. The object prints as text
  // but is not a string, so the space appears.
  const Value args[] = {v, Value::integer(1)};
  EXPECT_EQ(gofmt::sprint(args), "1.2.3 1");
}

// Text verbs on an error inside a list use its message. "%d" does not, and descends into the
// error's own structure, which is why the row expects a pointer to a struct holding a string.
TEST(GofmtObject, ErrorsInsideContainers) {
  Value l = Value::newList();
  l.asList()->items.push_back(gofmt::newError("boom"));
  expectAll({
      {"%v", l, "[boom]"},
      {"%q", l, "[\"boom\"]"},
      {"%d", l, "[&{%!d(string=boom)}]"},
  });
}

// An invalid value is distinct from nil, which prints as "<nil>", and it overrides the verb, so
// "%d" gives no bad-verb text.
TEST(GofmtInvalid, InvalidValuePrintsAsGoPrintsAZeroReflectValue) {
  EXPECT_EQ(gofmt::sprint(Value::invalid()), "<invalid reflect.Value>");
  EXPECT_EQ(fmt1("%d", Value::invalid()), "<invalid reflect.Value>");
  const Value args[] = {Value::integer(1), Value::invalid()};
  EXPECT_EQ(gofmt::sprintf("%d", args), "1%!(EXTRA reflect.Value=<invalid reflect.Value>)");
  EXPECT_EQ(gofmt::sprint(args), "1 <invalid reflect.Value>");
}

// sprint adds a space only between neighbours that are both non-strings: 1 and 2 are separated, as
// are nil and true, but nothing next to "a" or "b" is. sprintln separates all operands and ends
// with a newline, even with none.
TEST(GofmtSprint, OperandSpacing) {
  const Value a[] = {Value::string("a"), Value::integer(1), Value::integer(2), Value::string("b"),
                     Value::nil(), Value::boolean(true)};
  EXPECT_EQ(gofmt::sprint(a), "a1 2b<nil> true");
  EXPECT_EQ(gofmt::sprintln(a), "a 1 2 b <nil> true\n");
  EXPECT_EQ(gofmt::sprint(std::span<const Value>{}), "");
  EXPECT_EQ(gofmt::sprintln(std::span<const Value>{}), "\n");
  EXPECT_EQ(gofmt::sprint(Value::nil()), "<nil>");
}

TEST(GofmtLimits, DeepAndCyclicDataIsBounded) {
  Value deep = Value::newList();
  Value cur = deep;
  for (int i = 0; i < 100000; ++i) {
    // The copy pushed into cur and next itself refer to the same list, so appending through cur on
    // the following pass extends the structure that deep already holds.
    Value next = Value::newList();
    cur.asList()->items.push_back(next);
    cur = next;
  }
  const std::string text = gofmt::sprint(deep);
  EXPECT_EQ(text.substr(0, 3), "[[[");
  EXPECT_NE(text.find("..."), std::string::npos);

  // The map contains itself, so a printer without a depth bound would never return.
  Value cyclic = Value::newMap();
  cyclic.asMap()->items["self"] = cyclic;
  EXPECT_NE(gofmt::sprint(cyclic).find("..."), std::string::npos);
  cyclic.asMap()->items.clear();  // break the cycle so it is freed

  // Dismantle iteratively: the default destructor chain would recurse.
  std::vector<Value> chain{deep};
  // The chain ends up holding a handle to every level. Clearing a list afterwards drops one
  // reference to a level the chain still owns, so no release sets off the next.
  while (!chain.back().asList()->items.empty()) {
    chain.push_back(chain.back().asList()->items.front());
  }
  for (auto& v : chain) v.asList()->items.clear();
}

TEST(GofmtQuote, QuotingFunctions) {
  EXPECT_EQ(gofmt::quote("\xc3\xa9\t\x01\xff"), "\"\xc3\xa9\\t\\x01\\xff\"");
  EXPECT_EQ(gofmt::quoteToASCII("\xc3\xa9\xf0\x9f\x98\x80"), "\"\\u00e9\\U0001f600\"");
  EXPECT_EQ(gofmt::quoteRune('\''), "'\\''");
  EXPECT_EQ(gofmt::quoteRune('"'), "'\"'");
  // 0x110000 is one past the last Unicode code point, so it is replaced by U+FFFD.
  EXPECT_EQ(gofmt::quoteRune(0x110000), "'\xEF\xBF\xBD'");
  EXPECT_EQ(gofmt::quoteRuneToASCII(0x1F600), "'\\U0001f600'");
  EXPECT_EQ(gofmt::quoteRune(0x2028), "'\\u2028'");
  EXPECT_TRUE(gofmt::canBackquote("a\tb \xc3\xa9"));
  // A raw string cannot carry a backquote, and these also rule out a newline, invalid UTF-8, a
  // byte order mark and DEL. The tab above is the control character that is allowed.
  for (const char* s : {"a`b", "a\nb", "\xff", "\xef\xbb\xbf", "\x7f"}) {
    EXPECT_FALSE(gofmt::canBackquote(s)) << s;
  }
  // Three runes: the letter, the two-byte é and the stray byte, which counts as one.
  EXPECT_EQ(plinthor::runeCount("a\xc3\xa9\xff"), 3u);
  EXPECT_TRUE(gofmt::isPrint(0x1F600));
  // None of the remaining code points is printable: a private-use character, the ideographic
  // space, an unassigned code point and the soft hyphen.
  EXPECT_TRUE(gofmt::isPrint(0x10FFFD) == false);
  EXPECT_FALSE(gofmt::isPrint(0x3000));
  EXPECT_FALSE(gofmt::isPrint(0x378));
  EXPECT_FALSE(gofmt::isPrint(0xAD));
}

}  // namespace
