// The text format shared by /etc/fstab and /proc/self/mounts: one entry a
// line, fields separated by blanks, and the blanks, line breaks and
// backslashes inside a path written as three-digit octal escapes ("\040" for
// a space), as the kernel and mount(8) write and read them.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace installer {

// The entries of one mount table, paths unescaped and cleaned (Go's
// path.Clean). A later line replaces an earlier one with the same key.
struct FsTabInfo {
  std::map<std::string, std::string> srcMap;   // source -> mount point
  std::map<std::string, std::string> destMap;  // mount point -> source
};

// The path as one fstab field: space, tab, newline and backslash become
// "\040", "\011", "\012" and "\134"; every other byte stays.
std::string fstabEscape(std::string_view path);

// Reads a table's text. Fields are separated by runs of spaces and tabs (as
// getmntent(3) splits them). Lines whose first field begins with "#" and
// lines with fewer than five fields are skipped. A line of 65536 bytes or
// more (line break not counted) ends the reading; the lines before it count.
// Field 1 is the source, field 2 the mount point.
FsTabInfo parseFsTabText(std::string_view text);

// The line recorded for one bind mount, without its line break:
// "SRC DEST none defaults,bind 0 0" with both paths escaped.
std::string fstabBindLine(const std::string& src, const std::string& dest);

}  // namespace installer
