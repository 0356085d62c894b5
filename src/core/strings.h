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

}  // namespace plinthor
