#include "installer/mount_table.h"

#include <vector>

#include "fs/path.h"

namespace installer {

namespace {

constexpr std::size_t kMaxLine = 65536;

bool isOctal(char c) { return c >= '0' && c <= '7'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

std::string fstabUnescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three octal digits of a byte value: the first is at most 3.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += field[i];
  }
  return out;
}

FsTabInfo parseFsTabText(std::string_view text) {
  FsTabInfo info;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.size() >= kMaxLine) break;
    const auto fields = blankFields(line);
    if (fields.size() < 5 || fields[0].front() == '#') continue;
    const std::string src = fs::Clean(fstabUnescape(fields[0]));
    const std::string dest = fs::Clean(fstabUnescape(fields[1]));
    info.srcMap[src] = dest;
    info.destMap[dest] = src;
  }
  return info;
}

std::string fstabBindLine(const std::string& src, const std::string& dest) {
  return fstabEscape(src) + " " + fstabEscape(dest) + " none defaults,bind 0 0";
}

}  // namespace installer
