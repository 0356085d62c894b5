/*
 * Converts between mount table text and paths. parseFsTabText cuts the text into lines, splits
 * them with blankFields and fills both maps of FsTabInfo. fstabBindLine goes the other way: it
 * escapes the blanks that would split a path, and its six fields meet the parser's minimum of
 * five.
 */
#include "installer/mount_table.h"

#include <vector>

#include "fs/path.h"
#include "hostinfo/proc_tables.h"

namespace installer {

namespace {

constexpr std::size_t kMaxLine = 65536;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// No returned field is empty, which lets the parser call front() on the first one. The fields are
// views into line, so its text must outlive them.
std::vector<std::string_view> blankFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

std::string fstabEscape(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    switch (c) {
      case ' ': out += "\\040"; break;
      case '\t': out += "\\011"; break;
      case '\n': out += "\\012"; break;
      case '\\': out += "\\134"; break;
      default: out += c;
    }
  }
  return out;
}

FsTabInfo parseFsTabText(std::string_view text) {
  FsTabInfo info;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    // The last line may lack a line break. Without the separate case, npos + 1 would wrap to 0 and
    // the same text would be read forever.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.size() >= kMaxLine) break;
    const auto fields = blankFields(line);
    if (fields.size() < 5 || fields[0].front() == '#') continue;
    // Unescaping comes after splitting, so "a\040b" stays one field and then becomes the path "a
    // b".
    const std::string src = fs::Clean(hostinfo::unescapeOctal(fields[0]));
    const std::string dest = fs::Clean(hostinfo::unescapeOctal(fields[1]));
    // A source mounted at two points keeps only the later one in srcMap, while destMap holds both.
    info.srcMap[src] = dest;
    info.destMap[dest] = src;
  }
  return info;
}

std::string fstabBindLine(const std::string& src, const std::string& dest) {
  return fstabEscape(src) + " " + fstabEscape(dest) + " none defaults,bind 0 0";
}

}  // namespace installer
