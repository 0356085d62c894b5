// Small text helpers with the semantics of Go's strings package.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plinthor {

// strings.TrimSpace: removes ASCII white space (and the Unicode spaces Go
// knows in the Latin-1 range) at both ends.
std::string trimSpace(std::string_view s);
// strings.Split: n+1 pieces for n separators; an empty input gives one empty piece.
std::vector<std::string> split(std::string_view s, std::string_view sep);
// strings.Join.
std::string join(const std::vector<std::string>& parts, std::string_view sep);
// strings.ToLower for ASCII letters (other bytes unchanged).
std::string asciiLower(std::string_view s);
bool contains(std::string_view s, std::string_view part);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
// A Go list as "%v" prints a []string: "[a b c]".
std::string goList(const std::vector<std::string>& items);

// Appends to out the longest run of s from i on whose bytes all satisfy
// plain, and returns the index after it (i when s[i] is not plain). Escapers
// use it to copy the bytes that need no escaping in one go.
template <typename Pred>
std::size_t appendPlainRun(std::string& out, std::string_view s, std::size_t i, Pred plain) {
  std::size_t end = i;
  while (end < s.size() && plain(static_cast<unsigned char>(s[end]))) ++end;
  out.append(s.data() + i, end - i);
  return end;
}

}  // namespace plinthor
