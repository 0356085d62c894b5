// Text rewrites that make libyaml's scanner read a document the way Go's
// YAML scanner does where the two disagree: libyaml then sees input whose
// tokens are Go's, and the reader turns the stand-ins back in every scalar.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace yaml::detail {

// UTF-8 byte-order mark.
inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A private-use character (three bytes in UTF-8, one character, like ':')
// that occurs neither in text nor in taken; empty when all are used.
std::string freshStandIn(std::string_view text, std::string_view taken = {});

// Go ends a tag at the first character outside the URI set, which holds
// ',', '[' and ']'; libyaml stops at them. Whether the tag whose '!' is at
// `at` holds any of those three as Go reads it (never a verbatim "!<...>"),
// so that they must be written as percent escapes (escapeTags), which
// libyaml decodes back into the tag.
bool tagNeedsEscapes(std::string_view text, std::size_t at);

// The byte after the tag whose '!' is at `at`, as far as Go reads it.
std::size_t goTagEnd(std::string_view text, std::size_t at);

// Where a quick lexical pass expects Go's tokens to put a "\'" escape or a
// tag holding ',', '[' or ']'. It follows quoting, comments, block scalars,
// plain scalars and flow brackets, not the full grammar, so every guess must
// be checked against what the reader then sees.
struct TokenGuesses {
  std::vector<std::size_t> quoteEscapes;  // the backslash of each "\'" in a double-quoted scalar
  std::vector<std::size_t> tags;          // the '!' of each such tag
};

// Scans from byte `from`, at flow depth `flowDepth`; `inDoubleQuoted` when
// `from` lies inside a double-quoted scalar (at an escape), else `from`
// must start a token.
TokenGuesses guessTokens(std::string_view text, std::size_t from, int flowDepth, bool inDoubleQuoted);

// Whether text holds a percent escape of ',', '[' or ']' at `at` whose hex
// letter is upper-case (`upper`) or lower-case.
bool isTagEscape(std::string_view text, std::size_t at, bool upper);

// The text with ',', '[' and ']' of each tag whose '!' is at one of `tags`
// (in order) written as percent escapes with upper- or lower-case hex
// letters, which the reader can tell from escapes of the input when the
// input holds none in that case.
std::string escapeTags(std::string_view text, const std::vector<std::size_t>& tags, bool upper);

// An escape letter libyaml knows and Go needs nothing from here, to stand
// for the "\'" escape Go has and libyaml lacks: one whose character no
// escape of the text can produce (raw control characters are refused by
// both readers). Sets `decoded` to that character; nullopt when none is
// free.
std::optional<char> spareEscapeLetter(std::string_view text, std::string& decoded);

// Rewrites every "\'" escape of the double-quoted scalar that holds the
// backslash at `at`, from there to its closing quote, as "\<letter>".
void replaceQuoteEscapes(std::string& text, std::size_t at, char letter);

// Go's flow scalars keep a ':' that is not followed by a blank, where
// libyaml refuses one followed by ',', '?', '[', ']', '{' or '}'. Puts
// standIn for the ':' at byte `at`, and for every later such ':' that ends
// a word no anchor, alias, tag or quote begins (those the reader reaches one
// at a time). Each stand-in is two bytes longer than the ':'.
void hideFlowColons(std::string& text, std::size_t at, std::string_view standIn);

// The first error Go's reader gives for the %YAML directives at the start
// of text, in its order (a version number of more than two digits, a second
// directive, a version other than 1.1), with Go's line; nullopt when there
// is none of those. Other directive errors are libyaml's to report.
std::optional<std::string> versionDirectiveError(std::string_view text);

}  // namespace yaml::detail
