// URLs as Go's net/url parses and prints them: urlParse and urlJoin must
// split and rebuild texts exactly as values files written for Go expect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace funclib::url {

struct Userinfo {
  std::string username;
  std::string password;
  bool passwordSet = false;
  std::string str() const;  // escaped "user[:password]"
};

struct URL {
  std::string scheme, opaque, host, path, rawPath, rawQuery, fragment, rawFragment;
  std::optional<Userinfo> user;
  bool forceQuery = false;

  std::string hostname() const;
  std::string str() const;
};

// url.Parse; the error reads `parse "TEXT": reason`.
plinthor::Result<URL> parse(std::string_view raw);

}  // namespace funclib::url
