#include "archive/owner_names.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace archive {
namespace {

std::string_view trimBlanks(std::string_view s) {
  const char* blanks = " \t\r\n\v\f";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// The first `fields` colon-separated fields of a line (the last one keeps the
// rest of the line); fewer when the line has fewer.
std::vector<std::string_view> splitFields(std::string_view line, std::size_t fields) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < fields) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) break;
    out.push_back(line.substr(0, colon));
    line.remove_prefix(colon + 1);
  }
  out.push_back(line);
  return out;
}

bool isDecimal(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first entry of an account file whose id field equals `id`: `fields` is
// the number of fields a valid line has, and `numeric` the fields that must be
// numbers for the line to count.
std::string nameFor(std::string_view content, std::uint32_t id, std::size_t fields,
                    std::initializer_list<std::size_t> numeric) {
  const std::string want = std::to_string(id);
  while (!content.empty()) {
    std::size_t nl = content.find('\n');
    std::string_view line = trimBlanks(content.substr(0, nl));
    content.remove_prefix(nl == std::string_view::npos ? content.size() : nl + 1);
    if (line.empty() || line[0] == '#') continue;
    auto parts = splitFields(line, fields);
    if (parts.size() < fields) continue;
    std::string_view name = parts[0];
    if (name.empty() || name[0] == '+' || name[0] == '-' || parts[2] != want) continue;
    if (!std::all_of(numeric.begin(), numeric.end(), [&](std::size_t i) { return isDecimal(parts[i]); })) {
      continue;
    }
    return std::string(name);
  }
  return {};
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::string userNameIn(std::string_view passwd, std::uint32_t uid) {
  return nameFor(passwd, uid, 7, {2, 3});
}

std::string groupNameIn(std::string_view group, std::uint32_t gid) {
  return nameFor(group, gid, 4, {2});
}

OwnerNames::OwnerNames(std::string passwdPath, std::string groupPath)
    : passwdPath_(std::move(passwdPath)), groupPath_(std::move(groupPath)) {}

const std::string& OwnerNames::user(std::uint32_t uid) {
  auto it = users_.find(uid);
  if (it != users_.end()) return it->second;
  if (!passwd_) passwd_ = readAll(passwdPath_);
  return users_.emplace(uid, userNameIn(*passwd_, uid)).first->second;
}

const std::string& OwnerNames::group(std::uint32_t gid) {
  auto it = groupNames_.find(gid);
  if (it != groupNames_.end()) return it->second;
  if (!groups_) groups_ = readAll(groupPath_);
  return groupNames_.emplace(gid, groupNameIn(*groups_, gid)).first->second;
}

}  // namespace archive
