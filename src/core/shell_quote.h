// Texts placed into generated shell scripts and command lines as single
// words. A text is "plain" when every byte is a letter, a digit or one of
// _ - . , / : = @ % + : nothing the shell acts on in an argument, so it can
// stand as it is and the script reads as a person would write it. Anything
// else (blanks, quotes, $, `, \, ;, &, |, <, >, (, ), globs, ~, #, !, control
// bytes, non-ASCII) is single-quoted, which the shell reads back byte for byte.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace plinthor {

// True when the text is non-empty and every byte is plain (see above).
bool isPlainShellText(std::string_view text);

// The text as one single-quoted shell word: 'it'\''s' for it's. The shell
// reads it back byte for byte, whatever it holds ($, `, blanks, newlines).
std::string shellQuote(std::string_view text);

// The text as one shell argument: as it is when plain, else shellQuote(text).
// The empty text gives ''.
std::string shellWord(std::string_view text);

// As shellWord, for the word that names the command to run: also quoted when
// it holds "=" (the shell would take it for a variable assignment) or starts
// with "%" (a job reference).
std::string shellCommandWord(std::string_view text);

// One piece of a word assembled by shellDoubleQuoted: either text the program
// itself chose (fixed: characters that are inert inside double quotes, and
// "$NAME" references meant to expand), or a value that came from input.
struct ShellPiece {
  std::string_view text;
  bool fixed = false;
};

// The pieces as one shell word written in double quotes, as a script would
// write echo "(1 of 2) processing NAME". When every value is plain (or empty)
// the result is exactly the double-quoted concatenation. Otherwise each value
// is cut at "/": its plain components stay inside the double quotes with the
// fixed text, and every other component is single-quoted and abutted, so the
// result is still one word and no value character is interpreted (not even
// "!", which interactive bash expands inside double quotes).
std::string shellDoubleQuoted(const std::vector<ShellPiece>& pieces);

// The text as one shell argument in which each "$NAME" reference to one of
// `variables` (followed by a character that cannot continue a name) is left
// for the shell to expand. When the text between the references is plain the
// word is the text as it is ($REG/$PFX/api:1.4); otherwise it is
// shellDoubleQuoted with the references as fixed text. The empty text gives ''.
std::string shellWordKeeping(std::string_view text, const std::vector<std::string>& variables);

// What the shell makes of shellWordKeeping(text, names) when each variable
// of `values` (name to value) is set: every reference that function leaves
// to the shell replaced by its value, every other byte as it is.
std::string expandKeptReferences(std::string_view text, const std::map<std::string, std::string>& values);

// The words of one simple command line of a script, as the shell reads them:
// blanks and tabs separate words; '...' is literal; inside "..." a backslash
// escapes $ ` " and \ only; outside quotes a backslash takes the next byte
// as it is; $NAME and ${NAME} become the value in `values` (empty when it
// has none). No globbing, no other expansion, no operators: enough for the
// lines this tool writes. Fails with "unterminated quote or reference in
// [LINE]".
Result<std::vector<std::string>> splitScriptWords(std::string_view line,
                                                  const std::map<std::string, std::string>& values);

}  // namespace plinthor
