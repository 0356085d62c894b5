// The lexical pass that guesses where Go's tokens put a "\'" escape or a tag
// holding ',', '[' or ']': what looks like one but is not (comments, block
// scalars, other quoting styles, plain scalars) and what is.
#include "yaml/go_compat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  // '@' before each byte a guess should name (a "\'" backslash, a tag's
  // '!'); '^' where the scan starts, when not at the beginning. Both marks
  // are taken out before the scan.
  std::string marked;
  int flowDepth = 0;
  bool inDoubleQuoted = false;
};

struct Unmarked {
  std::string text;
  std::size_t from = 0;
};

Unmarked unmark(const std::string& marked) {
  Unmarked u;
  for (const char c : marked) {
    if (c == '^') {
      u.from = u.text.size();
    } else if (c != '@') {
      u.text += c;
    }
  }
  return u;
}

// The text with '@' before each guessed byte, so that a failure shows the
// case as it is written.
std::string mark(const std::string& text, std::size_t from, const std::vector<std::size_t>& at) {
  std::string out;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == from && from != 0) out += '^';
    for (const std::size_t a : at) {
      if (a == i) out += '@';
    }
    if (i < text.size()) out += text[i];
  }
  return out;
}

void expectGuesses(const Case& c, bool quotes) {
  // Marks of the other kind are not this table's: left out of the expectation.
  std::string wanted;
  for (std::size_t i = 0; i < c.marked.size(); ++i) {
    const bool markOfOther = c.marked[i] == '@' && i + 1 < c.marked.size() && (c.marked[i + 1] == '\\') != quotes;
    if (!markOfOther) wanted += c.marked[i];
  }
  const Unmarked u = unmark(c.marked);
  const auto got = yaml::detail::guessTokens(u.text, u.from, c.flowDepth, c.inDoubleQuoted);
  EXPECT_EQ(mark(u.text, u.from, quotes ? got.quoteEscapes : got.tags), wanted)
      << c.name << (quotes ? " (quote escapes)" : " (tags)");
}

const Case kCases[] = {
    // Quote escapes that are.
    {"escape in a double-quoted value", R"(k: "it@\'s")"},
    {"every escape of one scalar", R"(k: "a@\'b@\'c")"},
    {"after an escaped backslash", R"(k: "a\\@\'b")"},
    {"double-quoted key", R"("k@\'": v)"},
    {"after an anchor", R"(k: &a "x@\'")"},
    {"on the second line of a double-quoted scalar", "k: \"a\n  b@\\'c\""},
    {"after a document marker", "%YAML 1.1\n--- \"a@\\'\""},
    {"in a flow list", R"(k: [a, "b@\'", 'c\''d'])"},
    {"in a list entry", "- \"a@\\'\"\n- \"b@\\'\""},
    // Quote escapes that only look like one.
    {"backslash escaped, quote plain", R"(k: "a\\'b")"},
    {"single-quoted", R"(k: 'it\''s')"},
    {"single-quoted over lines, with a double quote", "k: 'a \"b\\'\n  c'\nn: \"d@\\'\""},
    {"plain scalar", R"(k: it\'s)"},
    {"plain scalar holding quotes", R"(k: a "b\'" c)"},
    {"'#' inside a plain scalar", R"(k: a#"b\'")"},
    {"comment after a value", R"(k: v # "it\'s")"},
    {"comment line", "# \"it\\'s\"\nk: \"x@\\'\""},
    {"comment holding a key and a value", "k: v # a: \"it\\'s\"\n# [b: \"c\\'\"\nn: \"d@\\'\""},
    {"directive line", "%TAG ! \"x\\'\"\n--- \"a@\\'\""},
    {"literal block scalar", "k: |\n  \"it\\'s\"\n  more \"x\\'\"\nn: \"x@\\'\""},
    {"folded block scalar with a deeper line", "k: >\n  \"a\\'\"\n    \"b\\'\"\n\n  \"c\\'\"\nn: \"x@\\'\""},
    {"block scalar of a list entry ends at the next entry", "- |\n  \"a\\'\"\n- \"b@\\'\""},
    {"block scalar on the line after its key", "k:\n  |\n   \"b\\'s\"\nq: \"it@\\'s\""},
    {"continuation less indented than its first line", "k:\n   one\n  \"two\\'s\"\nq: \"it@\\'s\""},
    {"continuation of a value on its key's line", "k: one\n  \"two\\'s\"\nq: \"x@\\'\""},
    {"continuation in a nested map", "a:\n  b:\n     c\n    \"d\\'\"\n  e: \"f@\\'\""},
    {"plain scalar ends at a less indented key", "a:\n  b: one\n\"c@\\'\": v"},
    // Tags that hold ',', '[' or ']', and ones that do not.
    {"tag with a comma", "k: @!!str, v"},
    {"tag without one", "k: !!str v"},
    {"tag in a flow list runs on over commas", "k: [@!a,b, c]"},
    {"tag with brackets", "- @!x[1] v"},
    {"tag after an anchor", "k: &a @!!str, v"},
    {"verbatim tag", "k: !<tag:x,y> v"},
    {"tag-like text in quotes", R"(k: "!!str, x"
s: '!!str, y')"},
    {"tag-like text in a plain scalar", "p: plain !!str, here"},
    {"tag-like text in a comment", "k: v # !!str, x"},
    {"tag-like text in a block scalar", "b: |\n  !!str, in block\nk: @!!str, v"},
    {"tags and escapes on alternate lines", "k0: @!!str, v\nk1: \"it@\\'s\"\nk2: @!!str, v"},
    // Scans that start inside a document.
    {"from an escape inside a double-quoted scalar", R"(k: "a^@\'b@\'" # "c\'")", 0, true},
    {"from a later line", "a: \"x\\'\"\n^b: \"y@\\'\"\nc: # \"z\\'\""},
    {"inside a flow list", "k: [a, ^b, @!t,x c, \"d@\\'\"]\n# \"e\\'\"", 1},
};

TEST(YamlTokenGuesser, QuoteEscapes) {
  for (const Case& c : kCases) expectGuesses(c, true);
}

TEST(YamlTokenGuesser, TagsWithPunctuation) {
  for (const Case& c : kCases) expectGuesses(c, false);
}

}  // namespace
