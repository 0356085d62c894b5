#include "core/syserr.h"

#include <cctype>
#include <csignal>
#include <cstring>

namespace plinthor {

namespace {
std::string lowerFirst(std::string s) {
  // "Permission denied" -> "permission denied"; keeps acronyms like "I/O error".
  if (s.size() >= 2 && std::isupper(static_cast<unsigned char>(s[0])) &&
      std::islower(static_cast<unsigned char>(s[1]))) {
    s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  }
  return s;
}
}  // namespace

std::string errnoText(int err) {
  char buf[256];
  // GNU strerror_r returns the message pointer, which may not be buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return lowerFirst(text ? text : "unknown error");
}

std::string signalText(int sig) {
  const char* text = strsignal(sig);
  if (!text) return "signal " + std::to_string(sig);
  return lowerFirst(text);
}

std::string pathError(std::string_view op, std::string_view path, int err) {
  std::string out(op);
  out += ' ';
  out += path;
  out += ": ";
  out += errnoText(err);
  return out;
}

}  // namespace plinthor
