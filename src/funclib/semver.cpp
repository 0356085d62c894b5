// Semantic versions and constraints, with the lenient version syntax ("v1",
// "1.2") and the constraint language values files use: comparisons, ~, ^,
// wildcards, "a - b" ranges, "," or blank for AND and "||" for OR.
#include <re2/re2.h>

#include <charconv>

#include "core/json_text.h"
#include "funclib/funclib.h"
#include "funclib/semver_version.h"
#include "funclib/text_memo.h"
#include "gofmt/errors.h"
#include "gofmt/quote.h"
#include "json/json.h"

namespace funclib {

namespace semver {

namespace {

// The parentheses are counted by hand elsewhere: 1 is the major part, 2 and 3 are minor and patch
// with their leading dot, 4 is the pre-release with its dash and 5 without it, 7 and 8 the same
// for metadata. Adding a group here shifts the indexes used in parseOne and rewriteRanges.
const std::string kCV =
    R"(v?([0-9|x|X|\*]+)(\.[0-9|x|X|\*]+)?(\.[0-9|x|X|\*]+)?)"
    R"((-([0-9A-Za-z\-]+(\.[0-9A-Za-z\-]+)*))?)"
    R"((\+([0-9A-Za-z\-]+(\.[0-9A-Za-z\-]+)*))?)";
// The empty first alternative lets a bare version count as a constraint. Longer operators may
// follow their own prefixes, since a match that stops at ">" fails on the "=" of ">=1" and the
// next alternative is tried.
const std::string kOps = R"(|=|!=|>|<|>=|=>|<=|=<|~|~>|\^)";

// Anchored at both ends, and digits only: wildcards belong to constraints, never to versions. Its
// groups are numbered as in kCV.
const RE2& versionRe() {
  static const RE2 re(
      R"(^v?([0-9]+)(\.[0-9]+)?(\.[0-9]+)?)"
      R"((-([0-9A-Za-z\-]+(\.[0-9A-Za-z\-]+)*))?)"
      R"((\+([0-9A-Za-z\-]+(\.[0-9A-Za-z\-]+)*))?$)");
  return re;
}
// Group 1 is the operator and group 2 the whole version text, so the groups of kCV move up by two:
// 3 to 5 are the numbers and 6 is the pre-release with its dash.
const RE2& constraintRe() {
  static const RE2 re(R"(^\s*()" + kOps + R"()\s*()" + kCV + R"()\s*$)");
  return re;
}
// The dash needs blanks on both sides, which keeps the one in "1.2-rc" part of a pre-release.
// Group 1 is the lower bound and, after the nine groups of kCV, group 11 the upper.
const RE2& rangeRe() {
  static const RE2 re(R"(\s*()" + kCV + R"()\s+-\s+()" + kCV + R"()\s*)");
  return re;
}
// Not anchored, so findAll can step through a conjunction with it. It skips whatever does not
// match, which is why validRe has to pass the text first.
const RE2& findRe() {
  static const RE2 re("(" + kOps + R"()\s*()" + kCV + ")");
  return re;
}
const RE2& validRe() {
  // One comparison, then more, each after blanks or a comma.
  static const RE2 re(R"(^(\s*()" + kOps + R"()\s*()" + kCV + R"()\s*)((?:\s+|,\s*)()" + kOps + R"()\s*()" + kCV +
                      R"()\s*)*$)");
  return re;
}

// An empty text is not a number here, so callers need no test of their own.
bool allDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Submatches of a whole-text match; unmatched groups are empty.
std::vector<std::string> submatches(const RE2& re, std::string_view text) {
  // Slot 0 holds the whole match, so the indexes callers use equal the parenthesis numbers of the
  // pattern.
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> g(n);
  if (!re.Match(text, 0, text.size(), RE2::UNANCHORED, g.data(), n)) return {};
  std::vector<std::string> out;
  for (auto& s : g) out.emplace_back(s.data() ? std::string(s) : std::string());
  return out;
}

// Expects plain digits, which versionRe guarantees once the leading dot is cut off. The largest
// value accepted is 18446744073709551615; one more fails instead of wrapping.
plinthor::Result<std::uint64_t> segment(std::string_view s) {
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range)
    return plinthor::fail("Error parsing version segment: strconv.ParseUint: parsing \"" + std::string(s) +
                          "\": value out of range");
  return v;
}

// Compares rather than subtracts, because an unsigned difference would wrap.
int compareNum(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Orders two dot-separated identifiers: a missing one comes first, then numbers by value, then
// text by bytes. So "2" is below "10", and "10" is below "rc".
int comparePart(const std::string& s, const std::string& o) {
  if (s == o) return 0;
  if (s.empty()) return -1;
  if (o.empty()) return 1;
  std::uint64_t si = 0, oi = 0;
  // Digits that overflow 64 bits are reported as not numeric, so they are ordered as text.
  auto num = [](const std::string& x, std::uint64_t& v) {
    auto [p, ec] = std::from_chars(x.data(), x.data() + x.size(), v);
    return ec == std::errc() && p == x.data() + x.size() && allDigits(x);
  };
  const bool sn = num(s, si), on = num(o, oi);
  if (!sn && !on) return s > o ? 1 : -1;
  if (!sn) return 1;
  if (!on) return -1;
  return si > oi ? 1 : -1;
}

// Gives at least one piece, even for an empty text, and keeps empty pieces between adjacent dots.
std::vector<std::string> splitDots(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    auto e = s.find('.', start);
    // Without a further dot the count is far larger than the rest, and substr cuts it back to the
    // end of s.
    out.push_back(s.substr(start, e - start));
    if (e == std::string::npos) break;
    start = e + 1;
  }
  return out;
}

int comparePrerelease(const std::string& a, const std::string& b) {
  auto as = splitDots(a), bs = splitDots(b);
  // The shorter list is padded with empty identifiers, which comparePart ranks lowest: "alpha"
  // against "alpha.1" ties on the first part, then "" against "1" gives -1.
  for (std::size_t i = 0; i < std::max(as.size(), bs.size()); ++i) {
    int d = comparePart(i < as.size() ? as[i] : "", i < bs.size() ? bs[i] : "");
    if (d != 0) return d;
  }
  return 0;
}

}  // namespace

// Built from the parsed numbers, not from original, so a version given as "v1.2" prints as
// "1.2.0".
std::string Version::str() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!meta.empty()) s += "+" + meta;
  return s;
}

int Version::compare(const Version& o) const {
  // A non-zero result decides at once; the later fields count only while the earlier ones tie.
  if (int d = compareNum(major, o.major)) return d;
  if (int d = compareNum(minor, o.minor)) return d;
  if (int d = compareNum(patch, o.patch)) return d;
  if (pre.empty() && o.pre.empty()) return 0;
  if (pre.empty()) return 1;
  if (o.pre.empty()) return -1;
  return comparePrerelease(pre, o.pre);
}

namespace {

// For "v1.2-rc.1" the groups are "1", ".2", an empty patch and "rc.1", which gives 1.2.0 with pre
// "rc.1". Absent parts keep the zero that Version starts with, and original keeps the text as
// written.
plinthor::Result<Version> parseUncached(std::string_view text) {
  auto m = submatches(versionRe(), text);
  if (m.empty()) return plinthor::fail("Invalid Semantic Version");
  Version v;
  v.original = text;
  v.pre = m[5];
  v.meta = m[8];
  auto major = segment(m[1]);
  if (!major) return plinthor::fail(major.error());
  v.major = *major;
  if (!m[2].empty()) {
    // The group includes its dot, which segment could not read.
    auto x = segment(std::string_view(m[2]).substr(1));
    if (!x) return plinthor::fail(x.error());
    v.minor = *x;
  }
  if (!m[3].empty()) {
    auto x = segment(std::string_view(m[3]).substr(1));
    if (!x) return plinthor::fail(x.error());
    v.patch = *x;
  }
  // Numeric pre-release identifiers may not have leading zeros.
  if (!v.pre.empty()) {
    for (const auto& part : splitDots(v.pre))
      if (allDigits(part) && part.size() > 1 && part[0] == '0') return plinthor::fail("Version segment starts with 0");
  }
  return v;
}

}  // namespace

// Values files compare the same few versions again and again.
plinthor::Result<Version> parse(const std::string& text) {
  // One memo per thread, so lookups need no lock. Reuse is sound because parseUncached depends on
  // nothing but the text.
  thread_local TextMemo<plinthor::Result<Version>> memo;
  return memo.get(text, parseUncached);
}

namespace {

// One comparison. dirty means that some part was a wildcard or left out and con was filled up with
// zeros; the other two flags say from where. "1" or "1.x" sets minorDirty, "1.2" or "1.2.x" sets
// patchDirty, and "*" sets dirty alone.
struct Constraint {
  Version con;
  std::string op;
  bool dirty = false, minorDirty = false, patchDirty = false;
};

// Exactly one wildcard character counts. The pattern also lets "xx" through, but that reaches
// parse as it stands and fails there.
bool isX(std::string_view s) { return s == "x" || s == "X" || s == "*"; }

// Splits one comparison and replaces open parts with zeros so that parse can read it. "~1.2"
// becomes operator "~" with 1.2.0, dirty and patchDirty set.
plinthor::Result<Constraint> parseOne(const std::string& c) {
  Constraint r;
  if (c.empty()) {
    r.dirty = true;
    return r;
  }
  auto m = submatches(constraintRe(), c);
  if (m.empty()) return plinthor::fail("improper constraint: " + c);
  r.op = m[1];
  // The minor and patch groups carry their dot, so ".x" must lose it before the wildcard test.
  auto dropDot = [](const std::string& s) { return s.empty() ? s : s.substr(1); };
  std::string ver = m[2];
  // The leftmost open part decides, and what follows it is dropped: "1.x.3" becomes 1.0.0 with
  // minorDirty. A pre-release in group 6 is kept.
  if (isX(m[3]) || m[3].empty()) {
    ver = "0.0.0" + m[6];
    r.dirty = true;
  } else if (isX(dropDot(m[4])) || m[4].empty()) {
    ver = m[3] + ".0.0" + m[6];
    r.dirty = r.minorDirty = true;
  } else if (isX(dropDot(m[5])) || m[5].empty()) {
    ver = m[3] + m[4] + ".0" + m[6];
    r.dirty = r.patchDirty = true;
  }
  auto v = parse(ver);
  // The message from parse, about an overflowing number for example, is replaced by this general
  // one.
  if (!v) return plinthor::fail("constraint Parser Error");
  r.con = *v;
  return r;
}

// Accepts versions from con upward within the same minor, or the same major if the minor was left
// open. "~1.2.3" takes 1.2.9 but not 1.3.0, while "~1" takes 1.9.0. check also uses it for "=" and
// bare versions with open parts.
bool tilde(const Version& v, const Constraint& c) {
  if (v.compare(c.con) < 0) return false;
  // "*" arrives here as 0.0.0 with neither flag set and accepts whatever passed the lower bound.
  // "0.0" has patchDirty set and goes on to the tests below.
  if (c.con.major == 0 && c.con.minor == 0 && c.con.patch == 0 && !c.minorDirty && !c.patchDirty) return true;
  if (v.major != c.con.major) return false;
  return !(v.minor != c.con.minor && !c.minorDirty);
}

// The leftmost non-zero part must stay the same: "^1.2.3" takes 1.9.0, "^0.2.3" takes 0.2.9 but
// not 0.3.0, and "^0.0.3" takes patch 3 only.
bool caret(const Version& v, const Constraint& c) {
  if (v.compare(c.con) < 0) return false;
  // With the minor left open, as in "^0", the major alone is compared, even when it is zero.
  if (c.con.major > 0 || c.minorDirty) return v.major == c.con.major;
  if (v.major > 0) return false;
  if (c.con.minor > 0 || c.patchDirty) return v.minor == c.con.minor;
  if (v.minor > 0) return false;
  return v.patch == c.con.patch;
}

// For "!=1.2", 1.3.0 differs in the minor and passes, while 1.2.7 lies inside the open range and
// is refused. Each part must be compared before the flag that would end the test.
bool notEqual(const Version& v, const Constraint& c) {
  if (c.dirty) {
    if (c.con.major != v.major) return true;
    if (c.con.minor != v.minor && !c.minorDirty) return true;
    if (c.minorDirty) return false;
    if (c.con.patch != v.patch && !c.patchDirty) return true;
    if (c.patchDirty) return false;
  }
  return v.compare(c.con) != 0;
}

bool check(const Version& v, const Constraint& c) {
  const std::string& op = c.op;
  // Handled ahead of the pre-release rule, so "!=1.0.0" accepts 2.0.0-rc.1.
  if (op == "!=") return notEqual(v, c);
  // Otherwise a pre-release only satisfies constraints that name a pre-release.
  if (!v.pre.empty() && c.con.pre.empty()) return false;
  // With open parts equality means a range: "1.2" accepts 1.2.7, whereas "1.2.0" accepts only that
  // version, whatever its metadata.
  if (op.empty() || op == "=") return c.dirty ? tilde(v, c) : v.compare(c.con) == 0;
  if (op == ">") {
    if (!c.dirty) return v.compare(c.con) > 0;
    // An open part stands for its whole range, which must be exceeded: ">1" refuses 1.5.0 and
    // takes 2.0.0; ">1.2" refuses 1.2.9 and takes 1.3.0.
    if (v.major != c.con.major) return v.major > c.con.major;
    if (c.minorDirty) return false;
    if (c.patchDirty) return v.minor > c.con.minor;
    return v.compare(c.con) > 0;
  }
  // The filled-in zeros already give the right bound here and for ">=": "<1.2" is below 1.2.0, and
  // ">=1.2" starts at 1.2.0.
  if (op == "<") return v.compare(c.con) < 0;
  if (op == ">=" || op == "=>") return v.compare(c.con) >= 0;
  if (op == "<=" || op == "=<") {
    if (!c.dirty) return v.compare(c.con) <= 0;
    if (v.major > c.con.major) return false;
    // The upper bound covers the open part, so "<=1.2" takes 1.2.9 but not 1.3.0, and "<=1" takes
    // 1.9.0.
    return !(v.major == c.con.major && v.minor > c.con.minor && !c.minorDirty);
  }
  if (op == "~" || op == "~>") return tilde(v, c);
  return caret(v, c);
}

// "a - b" becomes ">= a, <= b".
std::string rewriteRanges(std::string s) {
  // The matches are views into s, so replacements are collected first and applied only after the
  // scan; editing s inside the loop would leave the views dangling.
  std::string_view in(s);
  std::vector<std::pair<std::string, std::string>> repl;
  const RE2& re = rangeRe();
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> g(n);
  std::size_t pos = 0;
  while (pos <= in.size() && re.Match(in, pos, in.size(), RE2::UNANCHORED, g.data(), n)) {
    repl.emplace_back(std::string(g[0]), ">= " + std::string(g[1]) + ", <= " + std::string(g[11]));
    std::size_t end = g[0].data() - in.data() + g[0].size();
    pos = g[0].empty() ? end + 1 : end;
  }
  for (const auto& [from, to] : repl) {
    // A rewritten range no longer has a blank-dash-blank in it, so a later search cannot land on
    // text that was already replaced.
    auto at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
  }
  return s;
}

// Returns each comparison with its operator, without the blanks or commas between them: ">=1.2,
// <2" gives ">=1.2" and "<2". parseOne then matches each piece again to get at its groups.
std::vector<std::string> findAll(const std::string& s) {
  std::vector<std::string> out;
  std::string_view in(s);
  re2::StringPiece g;
  std::size_t pos = 0;
  while (pos <= in.size() && findRe().Match(in, pos, in.size(), RE2::UNANCHORED, &g, 1)) {
    out.emplace_back(g);
    std::size_t end = g.data() - in.data() + g.size();
    pos = g.empty() ? end + 1 : end;
  }
  return out;
}

}  // namespace

namespace {

// A constraint text as alternatives ("||") of conjunctions.
using ConstraintSet = std::vector<std::vector<Constraint>>;

// ">=1.2 <2 || 3.x" becomes two alternatives, the first with two comparisons and the second with
// one. Ranges are rewritten before the split, as the "," they produce is read as AND later. One
// malformed alternative fails the whole text.
plinthor::Result<ConstraintSet> parseConstraints(std::string_view text) {
  const std::string c = rewriteRanges(std::string(text));
  ConstraintSet ors;
  std::size_t start = 0;
  while (true) {
    auto e = c.find("||", start);
    std::string part = c.substr(start, e == std::string::npos ? std::string::npos : e - start);
    // Must come before findAll, which would silently skip unknown text between two comparisons.
    if (!RE2::FullMatch(part, validRe())) return plinthor::fail("improper constraint: " + part);
    auto pieces = findAll(part);
    if (pieces.empty()) pieces.push_back(part);
    std::vector<Constraint> ands;
    for (const auto& p : pieces) {
      auto one = parseOne(p);
      if (!one) return plinthor::fail(one.error());
      ands.push_back(*one);
    }
    ors.push_back(std::move(ands));
    if (e == std::string::npos) break;
    start = e + 2;
  }
  return ors;
}

}  // namespace

plinthor::Result<bool> satisfies(const std::string& constraint, const Version& v) {
  thread_local TextMemo<plinthor::Result<ConstraintSet>> memo;
  // Only the parsed form is remembered, not the answer, so one constraint can be tested against
  // many versions. A reference avoids copying the nested vectors.
  const auto& parsed = memo.get(constraint, parseConstraints);
  if (!parsed) return plinthor::fail(parsed.error());
  for (const auto& ands : *parsed) {
    bool all = true;
    // Once one comparison fails, the rest of this alternative is no longer evaluated.
    for (const auto& one : ands) all = all && check(v, one);
    if (all) return true;
  }
  return false;
}

// ---- the template value ----

namespace {

using value::Method;
using value::Value;
using R = plinthor::Result<Value>;

Method method(std::vector<std::string> params, std::function<R(std::span<const Value>)> fn) {
  Method m;
  m.params = std::move(params);
  m.fn = std::move(fn);
  return m;
}

// "v" when the original text started with one (only the lower-case letter counts).
std::string vPrefix(const Version& v) { return !v.original.empty() && v.original[0] == 'v' ? "v" : ""; }

// Marks the version as a plain value, so a template cannot call LessThan, Original or Scan on the
// result of IncMinor.
Value versionValue(Version v) { return Value::object(std::make_shared<VersionObject>(std::move(v), false)); }

Version incremented(Version n, std::string_view which) {
  const std::string prefix = vPrefix(n);
  if (which == "IncPatch") {
    // A pre-release comes before its release, so 1.2.3-rc.1 goes to 1.2.3, while 1.2.3 goes to
    // 1.2.4.
    if (n.pre.empty()) n.patch++;
  } else if (which == "IncMinor") {
    n.minor++, n.patch = 0;
  } else {
    n.major++, n.minor = 0, n.patch = 0;
  }
  n.pre.clear();
  n.meta.clear();
  // Needs pre and meta cleared already, as str would print them. "v1.2.3" after IncMinor has the
  // original "v1.3.0".
  n.original = prefix + n.str();
  return n;
}

bool onlyOf(std::string_view s, std::string_view set) { return s.find_first_not_of(set) == std::string_view::npos; }

constexpr std::string_view kNum = "0123456789";
constexpr std::string_view kAllowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-0123456789";

// The leading-zero rule applies to all-digit parts alone: "rc.01" fails, while "rc.0" and "rc.01a"
// pass.
plinthor::Status checkPrerelease(const std::string& p) {
  for (const auto& part : splitDots(p)) {
    if (onlyOf(part, kNum)) {
      if (part.size() > 1 && part[0] == '0') return plinthor::fail("Version segment starts with 0");
    } else if (!onlyOf(part, kAllowed)) {
      return plinthor::fail("Invalid Prerelease string");
    }
  }
  return plinthor::ok();
}

// Unlike a pre-release, metadata may have leading zeros, so "001" passes.
plinthor::Status checkMetadata(const std::string& m) {
  for (const auto& part : splitDots(m))
    if (!onlyOf(part, kAllowed)) return plinthor::fail("Invalid Metadata string");
  return plinthor::ok();
}

Value bytesValue(std::string_view b) {
  Value l = Value::newList("uint8");
  // Unsigned, so bytes from 0x80 up do not turn into huge values by sign extension.
  for (unsigned char c : b) l.asList()->items.push_back(Value::unsignedOf(value::Kind::Uint8, c));
  return l;
}

std::string bytesText(const Value& l) {
  std::string s;
  if (l.isList())
    for (const auto& x : l.asList()->items) s += static_cast<char>(x.asUint());
  return s;
}

// encoding/json decoding of a JSON text into a Go string.
plinthor::Result<std::string> jsonString(const std::string& text) {
  auto v = ::json::parseJson(text);
  if (!v) return plinthor::fail(v.error());
  // JSON null decodes to an empty text without an error here.
  if (v->isNil()) return std::string();
  if (!v->isString()) {
    std::string kind = v->isBool() ? "bool" : v->isNumber() ? "number" : v->isList() ? "array" : "object";
    return plinthor::fail("json: cannot unmarshal " + kind + " into Go value of type string");
  }
  return v->asString();
}

}  // namespace

// Two pointers are equal only if they are the same object; two values must agree in each field,
// original included. So values made from "1.2" and "1.2.0" differ here although compare gives 0.
bool VersionObject::equals(const value::Object& other) const {
  if (pointer_) return this == &other;
  // The cast is unchecked: the caller must pass another VersionObject.
  const auto& o = static_cast<const VersionObject&>(other).v_;
  return v_.major == o.major && v_.minor == o.minor && v_.patch == o.patch && v_.pre == o.pre && v_.meta == o.meta &&
         v_.original == o.original;
}

// Mimics Go's %#v, which prints unsigned fields in hex: a minor of 10 appears as 0xa.
std::optional<std::string> VersionObject::goString() const {
  auto hex = [](std::uint64_t x) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(x));
    return std::string(buf);
  };
  auto q = [](const std::string& s) { return gofmt::quote(s); };
  return std::string(pointer_ ? "&" : "") + "semver.Version{major:" + hex(v_.major) + ", minor:" + hex(v_.minor) +
         ", patch:" + hex(v_.patch) + ", pre:" + q(v_.pre) + ", metadata:" + q(v_.meta) + ", original:" +
         q(v_.original) + "}";
}

std::optional<value::Method> VersionObject::method(std::string_view name) const {
  // The receiver as Go copies it for a value-receiver method.
  const Version v = v_;
  // The semver:: prefix is needed because this member function hides the free function of the same
  // name.
  auto niladic = [](std::function<Value()> f) { return semver::method({}, [f = std::move(f)](auto) -> R { return f(); }); };
  if (name == "String") return niladic([v] { return Value::string(v.str()); });
  if (name == "Major") return niladic([v] { return Value::unsignedOf(value::Kind::Uint64, v.major); });
  if (name == "Minor") return niladic([v] { return Value::unsignedOf(value::Kind::Uint64, v.minor); });
  if (name == "Patch") return niladic([v] { return Value::unsignedOf(value::Kind::Uint64, v.patch); });
  if (name == "Prerelease") return niladic([v] { return Value::string(v.pre); });
  if (name == "Metadata") return niladic([v] { return Value::string(v.meta); });
  // The name is copied into a string since the view may be gone by the time the closure runs.
  if (name == "IncMajor" || name == "IncMinor" || name == "IncPatch")
    return niladic([v, which = std::string(name)] { return versionValue(incremented(v, which)); });
  if (name == "SetPrerelease" || name == "SetMetadata") {
    const bool pre = name == "SetPrerelease";
    // An empty argument skips the checks and clears the field. Otherwise a bad text fails before
    // anything is built, and the receiver stays as it was.
    return semver::method({"string"}, [v, pre](auto a) -> R {
      Version n = v;
      const std::string& text = a[0].asString();
      if (!text.empty())
        if (auto st = pre ? checkPrerelease(text) : checkMetadata(text); !st) return plinthor::fail(st.error());
      (pre ? n.pre : n.meta) = text;
      // Rebuilt with the old prefix: SetMetadata "b1" on "v1.2.3" gives the original "v1.2.3+b1".
      n.original = vPrefix(v) + n.str();
      return versionValue(std::move(n));
    });
  }
  if (name == "MarshalJSON") return niladic([v] { std::string j;
    plinthor::appendJsonString(j, v.str());
    return bytesValue(j); });
  if (name == "MarshalText") return niladic([v] { return bytesValue(v.str()); });
  if (name == "Value") return niladic([v] { return Value::string(v.str()); });
  if (!pointer_) return std::nullopt;  // the rest have pointer receivers
  // From here on closures hold this instead of a copy, so they see later in-place changes and the
  // object must outlive the returned Method.
  if (name == "Original") return niladic([this] { return Value::string(v_.original); });
  if (name == "LessThan" || name == "GreaterThan" || name == "Equal" || name == "Compare") {
    return semver::method({"*semver.Version"}, [this, which = std::string(name)](auto a) -> R {
      // An argument that is no VersionObject gives the error Go reports for a nil pointer.
      const auto* o = a[0].isObject() ? dynamic_cast<const VersionObject*>(a[0].asObject().get()) : nullptr;
      if (o == nullptr) return plinthor::fail("runtime error: invalid memory address or nil pointer dereference");
      const int d = v_.compare(o->v_);
      if (which == "Compare") return Value::integer(d);
      return Value::boolean(which == "LessThan" ? d < 0 : which == "GreaterThan" ? d > 0 : d == 0);
    });
  }
  // In-place decoders: they return only an error.
  auto replaceWith = [this](const std::string& text) -> R {
    // v_ is assigned only after a successful parse, so a bad text leaves the version intact. The
    // failure comes back as an error value, not as a failed call.
    auto n = parse(text);
    if (!n) return gofmt::newError(n.error().message());
    v_ = *n;
    return Value::nil();
  };
  std::optional<Method> m;
  if (name == "Scan")
    m = semver::method({"interface {}"}, [replaceWith](auto a) -> R {
      return replaceWith(a[0].isString() ? a[0].asString() : std::string());
    });
  if (name == "UnmarshalText")
    m = semver::method({"[]byte"}, [replaceWith](auto a) -> R { return replaceWith(bytesText(a[0])); });
  if (name == "UnmarshalJSON")
    m = semver::method({"[]byte"}, [replaceWith](auto a) -> R {
      auto s = jsonString(bytesText(a[0]));
      if (!s) return gofmt::newError(s.error().message());
      return replaceWith(*s);
    });
  // Tells the caller that the result itself is the error, with nil for success. For an unknown
  // name m is still empty and the lookup reports no method.
  if (m) m->returnsError = true;
  return m;
}

}  // namespace semver

void addSemverFuncs(gotmpl::FuncMap& m) {
  using value::Value;
  gotmpl::Function sv;
  sv.params = {"string"};
  sv.fn = [](auto a) -> plinthor::Result<Value> {
    auto v = semver::parse(a[0].asString());
    if (!v) return plinthor::fail(v.error());
    // Made as a pointer by default, so the full method set is available. Each call gets its own
    // object, and Scan on one cannot change another.
    return Value::object(std::make_shared<semver::VersionObject>(*v));
  };
  m["semver"] = sv;
  gotmpl::Function cmp;
  cmp.params = {"string", "string"};
  cmp.fn = [](auto a) -> plinthor::Result<Value> {
    // The constraint is checked before the version, as the library does.
    auto probe = semver::satisfies(a[0].asString(), semver::Version{});
    // Only failure matters here; whether 0.0.0 satisfies the constraint is ignored.
    if (!probe) return plinthor::fail(probe.error());
    auto v = semver::parse(a[1].asString());
    if (!v) return plinthor::fail(v.error());
    auto r = semver::satisfies(a[0].asString(), *v);
    if (!r) return plinthor::fail(r.error());
    return Value::boolean(*r);
  };
  m["semverCompare"] = cmp;
}

}  // namespace funclib
