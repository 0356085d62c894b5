// User and group names of numeric ids, read from the account files directly:
// the C library's lookups are unreliable in a statically linked program.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace archive {

// The name on the first line of /etc/passwd content whose third field is
// exactly the decimal uid (lines of fewer than seven fields, comments, and
// names that are empty or start with '+' or '-' are skipped); empty when none.
std::string userNameIn(std::string_view passwd, std::uint32_t uid);
// The same for /etc/group content (four fields, the gid in the third).
std::string groupNameIn(std::string_view group, std::uint32_t gid);

// Names of ids, each file read once on first use and each answer kept.
// An unreadable file gives empty names.
class OwnerNames {
 public:
  explicit OwnerNames(std::string passwdPath = "/etc/passwd",
                      std::string groupPath = "/etc/group");
  const std::string& user(std::uint32_t uid);
  const std::string& group(std::uint32_t gid);

 private:
  std::string passwdPath_, groupPath_;
  std::optional<std::string> passwd_, groups_;
  std::map<std::uint32_t, std::string> users_, groupNames_;
};

}  // namespace archive
