// Texts placed into generated shell scripts as single words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plinthor {

// The text as one single-quoted shell word: 'it'\''s' for it's. The shell
// reads it back byte for byte, whatever it holds ($, `, blanks, newlines).
std::string shellQuote(std::string_view text);

// The text as one shell word, left as it is when every byte is a letter, a
// digit or one of _ - . , / : = @ % + (nothing the shell acts on), else
// shellQuote(text). The empty text gives ''.
std::string shellWord(std::string_view text);

// As shellQuote, except that each reference "$NAME" to one of `variables`
// stays outside the quotes (as "$NAME") so the shell expands it; the result
// is still one word. Used where a script leaves a value for the site to set.
std::string shellQuoteKeeping(std::string_view text, const std::vector<std::string>& variables);

}  // namespace plinthor
