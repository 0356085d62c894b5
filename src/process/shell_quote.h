// Building `sh -c` lines from input without letting the input become syntax.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace process {

// word as one single-quoted POSIX shell word: every "'" becomes '\'' so the
// shell hands the program exactly the bytes of word (spaces, $, `, \,
// newlines and quotes included). The empty text gives ''.
std::string shellQuote(std::string_view word);

// The words quoted one by one and joined with single spaces.
std::string shellJoin(const std::vector<std::string>& words);

}  // namespace process
