// Regular expressions with Go's syntax and leftmost-first semantics (RE2),
// Go's rules for successive matches (an empty match right after a match is
// skipped) and its $1 / ${name} expansion in replacements.
#include <re2/re2.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/utf8.h"
#include "gofmt/quote.h"
#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"
#include "funclib/strings_unicode.h"
#include "funclib/text_memo.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

using Span = std::pair<std::ptrdiff_t, std::ptrdiff_t>;  // -1,-1 for a group that took no part
using Match = std::vector<Span>;

// Turns RE2's error codes into the wording of Go's regexp package, so that templates fail with the
// familiar text. Codes without a counterpart in the list share the default.
std::string goErrorCode(RE2::ErrorCode code) {
  switch (code) {
    case RE2::ErrorBadEscape: return "invalid escape sequence";
    case RE2::ErrorBadCharClass: return "invalid character class";
    case RE2::ErrorBadCharRange: return "invalid character class range";
    case RE2::ErrorMissingBracket: return "missing closing ]";
    case RE2::ErrorMissingParen: return "missing closing )";
    case RE2::ErrorUnexpectedParen: return "unexpected )";
    case RE2::ErrorTrailingBackslash: return "trailing backslash at end of expression";
    case RE2::ErrorRepeatArgument: return "missing argument to repetition operator";
    case RE2::ErrorRepeatSize: return "invalid repeat count";
    case RE2::ErrorRepeatOp: return "invalid nested repetition operator";
    case RE2::ErrorBadPerlOp: return "invalid or unsupported Perl syntax";
    case RE2::ErrorBadUTF8: return "invalid UTF-8";
    case RE2::ErrorBadNamedCapture: return "invalid named capture";
    case RE2::ErrorPatternTooLarge: return "expression too large";
    default: return "unexpected error";
  }
}

// The panic text of regexp.MustCompile.
plinthor::Error compileError(const std::string& expr, const std::string& code, const std::string& arg) {
  // The pattern is shown in backquotes where it can be, and as a quoted string otherwise, for
  // example when it contains a backquote itself.
  const std::string shown = gofmt::canBackquote(expr) ? "`" + expr + "`" : gofmt::quote(expr);
  return plinthor::Error("regexp: Compile(" + shown + "): error parsing regexp: " + code + ": `" + arg + "`");
}

// Group names must be ASCII word characters here, where RE2 takes any letter.
std::optional<std::string> badGroupName(const std::string& expr) {
  // Searches the pattern text for each "(?P<" and checks the name up to the next '>'. An opening
  // without a closing '>' is passed over.
  for (std::size_t at = expr.find("(?P<"); at != std::string::npos; at = expr.find("(?P<", at + 1)) {
    if (at > 0 && expr[at - 1] == '\\') continue;
    const std::size_t close = expr.find('>', at + 4);
    if (close == std::string::npos) continue;
    const std::string name = expr.substr(at + 4, close - at - 4);
    const bool ok = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
      return c == '_' || std::isalnum(c);
    });
    // Returns the opening together with its name, as in "(?P<a-b>", which becomes the argument
    // shown in the error message.
    if (!ok) return expr.substr(at, close - at + 1);
  }
  return std::nullopt;
}

Result<std::shared_ptr<RE2>> compileUncached(std::string_view text) {
  const std::string expr(text);
  RE2::Options opts;
  // Keeps RE2 from writing its own log line for a bad pattern; the error is returned to the caller
  // instead.
  opts.set_log_errors(false);
  auto re = std::make_shared<RE2>(expr, opts);
  if (!re->ok()) return plinthor::fail(compileError(expr, goErrorCode(re->error_code()), re->error_arg()));
  // Runs only after RE2 has accepted the pattern, so a syntax error is reported ahead of a group
  // name that only this check refuses.
  if (auto bad = badGroupName(expr)) return plinthor::fail(compileError(expr, "invalid named capture", *bad));
  return re;
}

// Templates apply the same few patterns over and over: each is compiled once
// per thread (a failure is remembered too).
Result<std::shared_ptr<RE2>> compile(const std::string& expr) {
  // The memo belongs to one thread, so lookups need no lock. The shared_ptr lets results be copied
  // although an RE2 object cannot be.
  thread_local TextMemo<Result<std::shared_ptr<RE2>>> memo;
  return memo.get(expr, compileUncached);
}

// One leftmost-first match at or after pos, with every group's span.
bool matchAt(const RE2& re, std::string_view s, std::size_t pos, Match& out) {
  // NumberOfCapturingGroups leaves out the whole match, which takes slot 0, hence the extra one.
  const int groups = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> sub(static_cast<std::size_t>(groups));
  // The whole text is passed along with pos rather than a cut-off tail, so "^" and "\b" still see
  // what comes before pos, and the spans count from the start of s.
  if (!re.Match(re2::StringPiece(s.data(), s.size()), pos, s.size(), RE2::UNANCHORED, sub.data(), groups)) return false;
  out.assign(sub.size(), {-1, -1});
  // A null pointer marks a group that took no part, while a group that matched nothing has a real
  // position. For "a|(b)" on "a", group 1 stays at -1,-1.
  for (std::size_t i = 0; i < sub.size(); ++i)
    if (sub[i].data() != nullptr) out[i] = {sub[i].data() - s.data(), sub[i].data() - s.data() + static_cast<std::ptrdiff_t>(sub[i].size())};
  return true;
}

std::size_t runeWidthAt(std::string_view s, std::size_t pos) {
  // At the end of the text a width of 1 pushes pos past s.size(), which is what ends the loops in
  // findAll and replaceAll.
  if (pos >= s.size()) return 1;
  std::size_t w = 1;
  plinthor::decodeRune(s, pos, w);
  return w;
}

// Up to n successive matches (all when n < 0).
std::vector<Match> findAll(const RE2& re, std::string_view s, std::int64_t n) {
  std::vector<Match> out;
  // There can be at most one match per position, counting the end of the text, so this bound never
  // cuts the list short.
  if (n < 0) n = static_cast<std::int64_t>(s.size()) + 1;
  // No match can start at -1, so an empty match at position 0 is not mistaken for one that touches
  // an earlier match.
  std::ptrdiff_t prevEnd = -1;
  for (std::size_t pos = 0; static_cast<std::int64_t>(out.size()) < n && pos <= s.size();) {
    Match m;
    if (!matchAt(re, s, pos, m)) break;
    bool accept = true;
    // A match that ends at pos is empty, so the search must step one character on or it would find
    // it again forever. For "a*" on "ab" the matches are (0,1), then (1,1), dropped because it
    // starts where the last one ended, then (2,2).
    if (m[0].second == static_cast<std::ptrdiff_t>(pos)) {
      if (m[0].first == prevEnd) accept = false;
      pos += runeWidthAt(s, pos);
    } else {
      pos = static_cast<std::size_t>(m[0].second);
    }
    prevEnd = m[0].second;
    if (accept) out.push_back(std::move(m));
  }
  return out;
}

// Takes letters and digits beyond ASCII, so a name in a replacement runs on as far as it can:
// "$1x" asks for a group named "1x", and "${1}x" is needed for group 1 followed by an x.
bool nameRune(char32_t r) { return r == '_' || isLetterRune(r) || isDigitRune(r); }

// Go's Regexp.Expand over one match: $name, ${name}, $$; a malformed
// reference is kept as a plain '$'.
void expand(std::string& out, std::string_view tmpl, std::string_view s, const Match& m, const RE2& re) {
  while (!tmpl.empty()) {
    const std::size_t dollar = tmpl.find('$');
    // Copies the plain text up to the next '$', or all that is left when there is none.
    out.append(tmpl.substr(0, dollar));
    if (dollar == std::string_view::npos) return;
    tmpl.remove_prefix(dollar);
    if (tmpl.size() > 1 && tmpl[1] == '$') {
      out += '$';
      tmpl.remove_prefix(2);
      continue;
    }
    const bool brace = tmpl.size() > 1 && tmpl[1] == '{';
    std::size_t i = brace ? 2 : 1;
    const std::size_t start = i;
    while (i < tmpl.size()) {
      std::size_t w = 1;
      const char32_t r = plinthor::decodeRune(tmpl, i, w);
      if (!nameRune(r)) break;
      i += w;
    }
    const std::string_view name = tmpl.substr(start, i - start);
    // Only the '$' is consumed, so the rest of a broken reference is copied as plain text: "${a"
    // comes out as "${a".
    if (name.empty() || (brace && (i >= tmpl.size() || tmpl[i] != '}'))) {
      out += '$';
      tmpl.remove_prefix(1);
      continue;
    }
    tmpl.remove_prefix(brace ? i + 1 : i);
    // A number names a group unless it has a leading zero ("$01" is the
    // group named "01").
    int group = -1;
    const bool numeric = name.find_first_not_of("0123456789") == std::string_view::npos &&
                         (name.size() == 1 || name[0] != '0');
    if (numeric) {
      // At most eight digits are converted, which fits an int. A longer number names no group and
      // expands to nothing.
      group = name.size() < 9 ? std::stoi(std::string(name)) : -1;
    } else {
      for (const auto& [idx, gname] : re.CapturingGroupNames())
        if (gname == name) {
          group = idx;
          break;
        }
    }
    // A group that does not exist or took no part adds nothing, so "$9" simply vanishes for a
    // pattern with two groups.
    if (group >= 0 && static_cast<std::size_t>(group) < m.size() && m[static_cast<std::size_t>(group)].first >= 0) {
      const Span sp = m[static_cast<std::size_t>(group)];
      out.append(s.substr(static_cast<std::size_t>(sp.first), static_cast<std::size_t>(sp.second - sp.first)));
    }
  }
}

// Go's ReplaceAll loop: no replacement for an empty match that touches the
// previous match, and the search always moves on by at least one rune.
Result<std::string> replaceAll(const RE2& re, std::string_view s, std::string_view repl, bool literal) {
  std::string out;
  std::size_t lastEnd = 0;
  for (std::size_t pos = 0; pos <= s.size();) {
    Match m;
    if (!matchAt(re, s, pos, m)) break;
    const auto [a, b] = m[0];
    out.append(s.substr(lastEnd, static_cast<std::size_t>(a) - lastEnd));
    // True for a match that reaches past the previous one, or for one at the very start, where
    // lastEnd is still 0. Replacing "a*" by "x" in "ab" gives "xbx": the empty match at 1 touches
    // the first match and is skipped, and the one at 2 counts.
    if (static_cast<std::size_t>(b) > lastEnd || a == 0) {
      if (literal) out += repl;
      else expand(out, repl, s, m, re);
    }
    // Checked after each match, so a replacement that multiplies the text stops with an error
    // early on instead of filling memory first.
    if (out.size() > kMaxBuild) return plinthor::fail(tooLarge("regexReplaceAll"));
    lastEnd = static_cast<std::size_t>(b);
    const std::size_t w = runeWidthAt(s, pos);
    // Steps by a whole character where the match does not reach further, so that the next search
    // does not begin inside a multi-byte one.
    if (pos + w > static_cast<std::size_t>(b)) pos += w;
    else if (pos + 1 > static_cast<std::size_t>(b)) ++pos;
    else pos = static_cast<std::size_t>(b);
  }
  out.append(s.substr(std::min(lastEnd, s.size())));
  return out;
}

// Cuts the text at the matches into at most n pieces; zero gives none and a negative n sets no
// limit. The last piece keeps the remainder uncut: splitting "a,b,c" at "," with n = 2 gives "a"
// and "b,c".
std::vector<std::string> split(const RE2& re, const std::string& pattern, std::string_view s, std::int64_t n) {
  std::vector<std::string> out;
  if (n == 0) return out;
  // Empty text is one empty piece. With an empty pattern it goes on below and ends up with no
  // pieces at all.
  if (!pattern.empty() && s.empty()) return {""};
  std::size_t beg = 0, end = 0;
  for (const Match& m : findAll(re, s, n)) {
    if (n > 0 && static_cast<std::int64_t>(out.size()) == n - 1) break;
    end = static_cast<std::size_t>(m[0].first);
    // An empty match at the very start would only produce an empty first piece, so it adds none.
    if (m[0].second != 0) out.emplace_back(s.substr(beg, end - beg));
    beg = static_cast<std::size_t>(m[0].second);
  }
  // When the last match starts at the end of the text, the tail has already been added: an empty
  // pattern on "ab" gives "a" and "b". For "a," the comma starts before the end, so an empty last
  // piece follows.
  if (end != s.size()) out.emplace_back(s.substr(beg));
  return out;
}

// A function of a compiled pattern (the first argument) and the rest.
gotmpl::Function regexFn(std::vector<gotmpl::Param> params,
                         std::function<Result<Value>(const RE2&, const std::string&, Args)> f) {
  // The pattern is taken off before f runs, so inside the callbacks a[0] is the text and not the
  // pattern. The local re keeps the compiled pattern alive for the whole call.
  return fn(std::move(params), [f](Args a) -> Result<Value> {
    auto re = compile(a[0].asString());
    if (!re) return plinthor::fail(re.error());
    return f(**re, a[0].asString(), a.subspan(1));
  });
}

}  // namespace

void addRegexFuncs(gotmpl::FuncMap& m) {
  // A pattern that does not compile simply does not match here.
  m["regexMatch"] = fn({"string", "string"}, [](Args a) -> Result<Value> {
    auto re = compile(a[0].asString());
    Match unused;
    return Value::boolean(re && matchAt(**re, a[1].asString(), 0, unused));
  });
  m["regexFindAll"] = regexFn({"string", "string", "int"}, [](const RE2& re, const std::string&, Args a) -> Result<Value> {
    const std::string& s = a[0].asString();
    std::vector<std::string> out;
    // The last argument limits the number of matches, and a negative one asks for all of them.
    for (const Match& mt : findAll(re, s, a[1].asInt()))
      out.push_back(s.substr(static_cast<std::size_t>(mt[0].first), static_cast<std::size_t>(mt[0].second - mt[0].first)));
    return Value::stringList(std::move(out));
  });
  m["regexFind"] = regexFn({"string", "string"}, [](const RE2& re, const std::string&, Args a) -> Result<Value> {
    const std::string& s = a[0].asString();
    Match mt;
    // No match gives the same empty text as a match of length zero; regexMatch tells the two
    // apart.
    if (!matchAt(re, s, 0, mt)) return Value::string("");
    return Value::string(s.substr(static_cast<std::size_t>(mt[0].first), static_cast<std::size_t>(mt[0].second - mt[0].first)));
  });
  // Both replacement functions share one body, and literal decides whether '$' in the replacement
  // refers to a group or is copied as it stands.
  for (const bool literal : {false, true})
    m[literal ? "regexReplaceAllLiteral" : "regexReplaceAll"] =
        regexFn({"string", "string", "string"}, [literal](const RE2& re, const std::string&, Args a) -> Result<Value> {
          auto r = replaceAll(re, a[0].asString(), a[1].asString(), literal);
          if (!r) return plinthor::fail(r.error());
          return Value::string(std::move(*r));
        });
  m["regexSplit"] = regexFn({"string", "string", "int"}, [](const RE2& re, const std::string& pat, Args a) -> Result<Value> {
    return Value::stringList(split(re, pat, a[0].asString(), a[1].asInt()));
  });
}

}  // namespace funclib
