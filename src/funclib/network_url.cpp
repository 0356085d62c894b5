/*
 * Splits a URL text into parts and joins the parts back into text. parse cuts at the first '#',
 * and parseNoFragment then takes off the scheme, the query, the authority and the path in that
 * order, each step working on what the one before left. Path, host, user and fragment are stored
 * decoded, while the query stays as written. rawPath and rawFragment are filled only when escaping
 * the decoded form would not give the input back, and URL::str uses them only while they still
 * decode to the matching field. Mode carries the rules of each URL part through escape and
 * unescape.
 */
#include "funclib/network_url.h"

#include "gofmt/quote.h"

namespace funclib::url {

namespace {

enum class Mode { Path, PathSegment, Host, Zone, UserPassword, QueryComponent, Fragment };

bool alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool ishex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int unhex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Answers whether a byte must be written as %XX in the given part. Bytes that no rule below
// exempts, such as a space, '%' or anything from 0x80 up, are escaped.
bool shouldEscape(unsigned char c, Mode mode) {
  if (alnum(c)) return false;
  // Hosts keep brackets and colons literal, so "[::1]:80" survives escaping unchanged.
  if (mode == Mode::Host || mode == Mode::Zone) {
    if (std::string_view("!$&'()*+,;=:[]<>\"").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~': return false;
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
      // These bytes separate parts somewhere in a URL, so the answer depends on the part: '?'
      // would end a path and must be escaped there, while a fragment runs to the end of the text
      // and keeps it.
      switch (mode) {
        case Mode::Path: return c == '?';
        case Mode::PathSegment: return c == '/' || c == ';' || c == ',' || c == '?';
        case Mode::UserPassword: return c == '@' || c == '/' || c == '?' || c == ':';
        case Mode::QueryComponent: return true;
        case Mode::Fragment: return false;
        default: break;
      }
      break;
    default: break;
  }
  if (mode == Mode::Fragment && (c == '!' || c == '(' || c == ')' || c == '*')) return false;
  return true;
}

std::string escape(std::string_view s, Mode mode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c == ' ' && mode == Mode::QueryComponent) {
      out += '+';
    } else if (shouldEscape(c, mode)) {
      // The high four bits come first, then the low four: '?' is 0x3F and becomes "%3F".
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Works in two passes: the first rejects bad escapes and characters, the second decodes. Nothing
// is decoded until the whole text has been accepted.
plinthor::Result<std::string> unescape(std::string_view s, Mode mode) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '%') {
      // Two hex digits must follow the '%'. With "%4" the test 0 + 2 >= 2 holds and the text is
      // refused before s[i + 2] is read.
      if (i + 2 >= s.size() || !ishex(s[i + 1]) || !ishex(s[i + 2]))
        return plinthor::fail("invalid URL escape " + gofmt::quote(s.substr(i, 3)));
      // Hosts may only escape non-ASCII bytes (and "%25" for zones).
      if (mode == Mode::Host && unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25")
        return plinthor::fail("invalid URL escape " + gofmt::quote(s.substr(i, 3)));
      // A zone may also escape a space or a byte that a host could hold literally, so "%20"
      // passes, while "%2F" is refused because '/' is not a host character.
      if (mode == Mode::Zone) {
        const int v = unhex(s[i + 1]) << 4 | unhex(s[i + 2]);
        if (s.substr(i, 3) != "%25" && v != ' ' && shouldEscape(static_cast<unsigned char>(v), Mode::Host))
          return plinthor::fail("invalid URL escape " + gofmt::quote(s.substr(i, 3)));
      }
      i += 3;
    } else {
      const auto c = static_cast<unsigned char>(s[i]);
      // Bytes from 0x80 up may stand unescaped in a host, and only ASCII ones are checked.
      if ((mode == Mode::Host || mode == Mode::Zone) && c < 0x80 && shouldEscape(c, mode))
        return plinthor::fail("invalid character " + gofmt::quote(s.substr(i, 1)) + " in host name");
      ++i;
    }
  }
  std::string out;
  // Reads s[i + 1] and s[i + 2] without a bounds check, relying on the first pass. Skipping two
  // digits plus the loop's own step moves past the escape.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      i += 2;
    } else if (s[i] == '+' && mode == Mode::QueryComponent) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Tells whether a raw text could stand in a URL as it is. A '%' passes without a look at its
// digits, so URL::str still runs unescape on the text afterwards.
bool validEncoded(std::string_view s, Mode mode) {
  for (unsigned char c : s) {
    if (std::string_view("!$&'()*+,;=:@[]%").find(static_cast<char>(c)) != std::string_view::npos) continue;
    if (shouldEscape(c, mode)) return false;
  }
  return true;
}

// Accepts no port, a lone ":" and ":" followed by digits. The number's range is not checked, so
// ":99999" passes.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

plinthor::Result<std::string> parseHost(std::string_view host) {
  // A bracketed address holds colons of its own, so only what follows the last ']' is tested as a
  // port.
  if (!host.empty() && host[0] == '[') {
    auto i = host.rfind(']');
    if (i == std::string_view::npos) return plinthor::fail("missing ']' in host");
    std::string_view colonPort = host.substr(i + 1);
    if (!validOptionalPort(colonPort))
      return plinthor::fail("invalid port " + gofmt::quote(colonPort) + " after host");
    // The zone is decoded under its own rules and the pieces are joined again:
    // "[fe80::1%25en0]:80" splits into "[fe80::1", "%25en0" and "]:80" and gives
    // "[fe80::1%en0]:80".
    auto zone = host.substr(0, i).find("%25");
    if (zone != std::string_view::npos) {
      auto h1 = unescape(host.substr(0, zone), Mode::Host);
      if (!h1) return h1;
      auto h2 = unescape(host.substr(zone, i - zone), Mode::Zone);
      if (!h2) return h2;
      auto h3 = unescape(host.substr(i), Mode::Host);
      if (!h3) return h3;
      return *h1 + *h2 + *h3;
    }
  } else if (auto i = host.rfind(':'); i != std::string_view::npos) {
    if (!validOptionalPort(host.substr(i)))
      return plinthor::fail("invalid port " + gofmt::quote(host.substr(i)) + " after host");
  }
  return unescape(host, Mode::Host);
}

bool validUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if (alnum(c)) continue;
    if (std::string_view("-._:~!$&'()*+,;=%@").find(static_cast<char>(c)) != std::string_view::npos) continue;
    return false;
  }
  return true;
}

plinthor::Status parseAuthority(std::string_view authority, URL& u) {
  // The last '@' separates user from host, so in "a@b@h" the host is "h" and the user text is
  // "a@b".
  auto at = authority.rfind('@');
  auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return plinthor::fail(host.error());
  u.host = *host;
  if (at == std::string_view::npos) return plinthor::ok();
  std::string_view info = authority.substr(0, at);
  if (!validUserinfo(info)) return plinthor::fail("net/url: invalid userinfo");
  Userinfo ui;
  // The first colon ends the name, so "u:p:q" has the password "p:q". Without a colon, substr(0,
  // npos) takes the whole text as the name.
  auto colon = info.find(':');
  auto name = unescape(info.substr(0, colon), Mode::UserPassword);
  if (!name) return plinthor::fail(name.error());
  ui.username = *name;
  if (colon != std::string_view::npos) {
    auto pass = unescape(info.substr(colon + 1), Mode::UserPassword);
    if (!pass) return plinthor::fail(pass.error());
    ui.password = *pass;
    // Keeps "u:" (an empty password) apart from "u" (none), so that Userinfo::str can print the
    // colon again.
    ui.passwordSet = true;
  }
  u.user = ui;
  return plinthor::ok();
}

plinthor::Status parseNoFragment(std::string_view raw, URL& u) {
  for (unsigned char c : raw)
    if (c < 0x20 || c == 0x7f) return plinthor::fail("net/url: invalid control character in URL");
  if (raw == "*") {
    u.path = "*";
    return plinthor::ok();
  }
  std::string_view rest = raw;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return plinthor::fail("missing protocol scheme");
      for (char s : raw.substr(0, i)) u.scheme += static_cast<char>(s >= 'A' && s <= 'Z' ? s + 32 : s);
      rest = raw.substr(i + 1);
    }
    break;
  }
  // A single '?' at the very end leaves rawQuery empty, so the flag is what makes URL::str print
  // it. "a?b?" goes to the other branch and has the query "b?".
  if (!rest.empty() && rest.back() == '?' && rest.find('?') == rest.size() - 1) {
    u.forceQuery = true;
    rest.remove_suffix(1);
  } else if (auto q = rest.find('?'); q != std::string_view::npos) {
    u.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.empty() || rest[0] != '/') {
    if (!u.scheme.empty()) {
      u.opaque = std::string(rest);  // rootless paths are opaque
      return plinthor::ok();
    }
    // Reached only without a scheme: "a_b:c" stops the scheme scan at '_' and is refused here,
    // while "a/b:c" passes because its colon comes after a slash.
    if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos)
      return plinthor::fail("first path segment in URL cannot contain colon");
  }
  if ((!u.scheme.empty() || !rest.starts_with("///")) && rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (auto slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    if (auto st = parseAuthority(authority, u); !st) return st;
  }
  auto path = unescape(rest, Mode::Path);
  if (!path) return plinthor::fail(path.error());
  u.path = *path;
  // "/a%2Fb" decodes to "/a/b", which escapes to a different text, so the raw form is kept.
  // "/a%20b" comes back unchanged and needs none.
  u.rawPath = escape(u.path, Mode::Path) == rest ? "" : std::string(rest);
  return plinthor::ok();
}

}  // namespace

// A colon inside the name becomes "%3A", so the first literal colon is the separator when the text
// is parsed again.
std::string Userinfo::str() const {
  std::string s = escape(username, Mode::UserPassword);
  if (passwordSet) s += ":" + escape(password, Mode::UserPassword);
  return s;
}

std::string URL::hostname() const {
  std::string_view h = host;
  // For "[::1]" the last colon starts ":1]", which is no port, so nothing is cut and only the
  // brackets go. "[::1]:80" loses ":80" first.
  if (auto colon = h.rfind(':'); colon != std::string_view::npos && validOptionalPort(h.substr(colon)))
    h = h.substr(0, colon);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return std::string(h);
}

std::string URL::str() const {
  std::string b;
  if (!scheme.empty()) b += scheme + ":";
  if (!opaque.empty()) {
    b += opaque;
  } else {
    if (!scheme.empty() || !host.empty() || user) {
      if (!host.empty() || !path.empty() || user) b += "//";
      if (user) b += user->str() + "@";
      if (!host.empty()) b += escape(host, Mode::Host);
    }
    std::string p;
    // Guards against a path changed after parsing: a rawPath that no longer decodes to it is
    // ignored and the path is escaped afresh.
    if (!rawPath.empty() && validEncoded(rawPath, Mode::Path)) {
      auto un = unescape(rawPath, Mode::Path);
      if (un && *un == path) p = rawPath;
    }
    // The lone "*" is special because escape would turn it into "%2A".
    if (p.empty()) p = path == "*" ? "*" : escape(path, Mode::Path);
    // Without the slash a relative path would run into the host name.
    if (!p.empty() && p[0] != '/' && !host.empty()) b += '/';
    // A colon in the first segment of a relative path would read as a scheme.
    if (b.empty() && p.substr(0, p.find('/')).find(':') != std::string::npos) b += "./";
    b += p;
  }
  if (forceQuery || !rawQuery.empty()) b += "?" + rawQuery;
  if (!fragment.empty()) {
    std::string f;
    if (!rawFragment.empty() && validEncoded(rawFragment, Mode::Fragment)) {
      auto un = unescape(rawFragment, Mode::Fragment);
      if (un && *un == fragment) f = rawFragment;
    }
    b += "#" + (f.empty() ? escape(fragment, Mode::Fragment) : f);
  }
  return b;
}

plinthor::Result<URL> parse(std::string_view raw) {
  auto hash = raw.find('#');
  std::string_view u = raw.substr(0, hash);
  URL out;
  if (auto st = parseNoFragment(u, out); !st)
    return plinthor::fail("parse " + gofmt::quote(u) + ": " + st.error().message());
  if (hash == std::string_view::npos) return out;
  std::string_view frag = raw.substr(hash + 1);
  auto f = unescape(frag, Mode::Fragment);
  if (!f) return plinthor::fail("parse " + gofmt::quote(raw) + ": " + f.error().message());
  out.fragment = *f;
  out.rawFragment = escape(*f, Mode::Fragment) == frag ? "" : std::string(frag);
  return out;
}

}  // namespace funclib::url
