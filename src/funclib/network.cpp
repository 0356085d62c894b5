/*
 * Splits URL text into a dictionary, joins such a dictionary back into text, and resolves a host
 * name to one of its addresses. The url code does the parsing and writing, while the functions
 * here move its fields to and from dictionary keys and word the failures. Host lookup goes through
 * the system resolver and blocks until it answers.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <random>

#include "funclib/network_url.h"
#include "funclib/random_source.h"
#include "funclib/funclib.h"

namespace funclib {

namespace {

using value::Value;
using R = plinthor::Result<Value>;

// Every address a name resolves to, in resolver order, without repeats.
std::vector<std::string> lookupHost(const std::string& name) {
  std::vector<std::string> out;
  addrinfo hints{};
  // Asks for IPv4 and IPv6 alike. Fixing the socket type keeps the resolver from listing an
  // address once for each type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  // A failed lookup returns the empty list, which the caller must check. There is nothing to free
  // on this path.
  if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0) return out;
  for (addrinfo* p = res; p; p = p->ai_next) {
    char buf[INET6_ADDRSTRLEN] = "";
    // The address lies in a different struct for each family, so the family decides the cast.
    const void* addr = p->ai_family == AF_INET
                           ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr)
                           : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(p->ai_addr)->sin6_addr);
    if (inet_ntop(p->ai_family, addr, buf, sizeof buf) && std::find(out.begin(), out.end(), buf) == out.end())
      out.emplace_back(buf);
  }
  freeaddrinfo(res);
  return out;
}

// A string field of a URL dict: absent is empty, anything but a string fails.
plinthor::Result<std::string> dictString(const value::Map& d, const std::string& key) {
  auto it = d.items.find(key);
  if (it == d.items.end()) return std::string();
  const Value& v = it->second;
  // A key that is present but nil fails, unlike a missing key, and is caught before the type test.
  if (v.isNil() || v.isInvalid())
    return plinthor::fail("runtime error: invalid memory address or nil pointer dereference");
  if (!v.isString())
    return plinthor::fail("unable to parse " + key + " key, must be of type string, but " + v.kindName() + " found");
  return v.asString();
}

R urlParse(const std::string& text) {
  auto u = url::parse(text);
  if (!u) return plinthor::fail("unable to parse url: " + u.error().message());
  Value m = Value::newMap();
  auto& items = m.asMap()->items;
  items["scheme"] = Value::string(u->scheme);
  items["host"] = Value::string(u->host);
  items["hostname"] = Value::string(u->hostname());
  items["path"] = Value::string(u->path);
  items["query"] = Value::string(u->rawQuery);
  items["opaque"] = Value::string(u->opaque);
  items["fragment"] = Value::string(u->fragment);
  // A URL without user info gets an empty text, which urlJoin reads as none.
  items["userinfo"] = Value::string(u->user ? u->user->str() : "");
  return m;
}

R urlJoin(const Value& dict) {
  static const value::Map empty;
  // Anything but a map counts as an empty dictionary, so all fields stay empty.
  const value::Map& d = dict.isMap() ? *dict.asMap() : empty;
  url::URL u;
  // The two arrays pair up by index and must keep the same order. That order also decides which
  // bad key is reported first. The hostname key is not read, so changing it alone does not alter
  // the joined URL.
  std::string* fields[] = {&u.scheme, &u.host, &u.path, &u.rawQuery, &u.opaque, &u.fragment};
  const char* keys[] = {"scheme", "host", "path", "query", "opaque", "fragment"};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    auto s = dictString(d, keys[i]);
    if (!s) return plinthor::fail(s.error());
    *fields[i] = *s;
  }
  auto info = dictString(d, "userinfo");
  if (!info) return plinthor::fail(info.error());
  if (!info->empty()) {
    auto tmp = url::parse("proto://" + *info + "@host");
    if (!tmp) return plinthor::fail("unable to parse userinfo in dict: " + tmp.error().message());
    u.user = tmp->user;
  }
  return Value::string(u.str());
}

}  // namespace

void addNetworkFuncs(gotmpl::FuncMap& m) {
  m["urlParse"] = gotmpl::Function{.params = {"string"}, .fn = [](auto a) -> R { return urlParse(a[0].asString()); }};
  m["urlJoin"] =
      gotmpl::Function{.params = {"map[string]interface {}"}, .fn = [](auto a) -> R { return urlJoin(a[0]); }};
  m["getHostByName"] = gotmpl::Function{.params = {"string"}, .fn = [](auto a) -> R {
                                          auto addrs = lookupHost(a[0].asString());
                                          // The library indexes the list at random without checking it is empty.
                                          if (addrs.empty()) return plinthor::fail("invalid argument to Intn");
                                          // With several addresses, repeated calls may give
                                          // different ones.
                                          return Value::string(addrs[random::fastIndex(addrs.size())]);
                                        }};
}

}  // namespace funclib
