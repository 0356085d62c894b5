/*
 * Answers which offset and abbreviation hold at an instant, and builds the locations that hold
 * this data. locationFromTZif decodes a zone file into a list of zones, a list of transitions that
 * point into it, and an optional rule text for instants after the last transition. lookup searches
 * those lists. Locations are handed out as shared pointers: the UTC and local ones are built once,
 * and loadLocation caches the named ones, so a published Location must not be changed.
 */
#include "gotime/time.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "fs/files.h"
#include "gotime/calendar.h"
#include "gotime/zone_rules.h"

namespace gotime {

// Picks the zone for instants before the first transition. Zone 0 serves if no transition uses it.
// Otherwise, when the first transition enters daylight time, the nearest standard zone listed
// before that one is taken; failing that, the first standard zone, and zone 0 if all are daylight.
std::size_t Location::firstZone() const {
  bool used = false;
  for (const auto& t : tx) used = used || t.zone == 0;
  if (!used) return 0;
  if (!tx.empty() && zones[tx[0].zone].isDST) {
    for (std::size_t zi = tx[0].zone; zi-- > 0;)
      if (!zones[zi].isDST) return zi;
  }
  for (std::size_t zi = 0; zi < zones.size(); ++zi)
    if (!zones[zi].isDST) return zi;
  return 0;
}

// The answer holds from its start up to, but not including, its end; makeDate relies on these
// bounds. The transitions must be in ascending order for the search to work.
ZoneAt Location::lookup(std::int64_t sec) const {
  if (zones.empty()) return {"UTC", 0, kAlpha, kOmega, false};
  if (tx.empty() || sec < tx[0].when) {
    const Zone& z = zones[firstZone()];
    return {z.name, z.offset, kAlpha, tx.empty() ? kOmega : tx[0].when, z.isDST};
  }
  std::size_t lo = 0, hi = tx.size();
  std::int64_t end = kOmega;
  // Throughout, tx[lo].when <= sec, and sec is before tx[hi].when unless hi is still the list's
  // size. Each move of hi also records the end of the span.
  while (hi - lo > 1) {
    std::size_t m = lo + (hi - lo) / 2;
    if (sec < tx[m].when) {
      end = tx[m].when;
      hi = m;
    } else {
      lo = m;
    }
  }
  const Zone& z = zones[tx[lo].zone];
  ZoneAt r{z.name, z.offset, tx[lo].when, end, z.isDST};
  // Past the last transition the rule text decides, since the table has no further changes; if it
  // yields no answer, the last zone stands.
  if (lo == tx.size() - 1 && !extend.empty()) {
    if (auto e = tzset(extend, r.start, sec)) return *e;
  }
  return r;
}

// Here unix is a wall-clock reading taken as UTC. The first pass shifts it by each matching zone's
// offset and accepts the zone if that abbreviation is in force at the resulting instant, which
// settles abbreviations listed with several offsets. The second pass takes the first zone of that
// name, in force or not.
std::optional<int> Location::lookupName(std::string_view abbrev, std::int64_t unix) const {
  for (const auto& z : zones) {
    if (z.name == abbrev && lookup(unix - z.offset).name == z.name) return lookup(unix - z.offset).offset;
  }
  for (const auto& z : zones)
    if (z.name == abbrev) return z.offset;
  return std::nullopt;
}

LocPtr utc() {
  static const LocPtr u = [] {
    auto l = std::make_shared<Location>();
    l->name = "UTC";
    return l;
  }();
  return u;
}

LocPtr fixedZone(std::string name, int offset) {
  auto l = std::make_shared<Location>();
  // The name is copied here before the next line moves it away.
  l->name = name;
  l->zones.push_back({std::move(name), offset, false});
  l->tx.push_back({kAlpha, 0});
  return l;
}

plinthor::Result<LocPtr> locationFromTZif(std::string name, std::string_view data) {
  auto bad = [] { return plinthor::fail("unknown time zone format"); };
  std::size_t pos = 0;
  auto need = [&](std::size_t n) { return pos + n <= data.size(); };
  // Reads a big-endian integer and advances pos. It does no bounds check, so need must have
  // covered the bytes; four-byte values are sign-extended so that negative offsets and times
  // survive.
  auto be = [&](int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(data[pos++]);
    return width == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(v)) : static_cast<std::int64_t>(v);
  };
  struct Counts {
    std::int64_t isut, isstd, leap, time, type, chars;
  };
  auto header = [&](Counts& c) {
    if (!need(44) || data.substr(pos, 4) != "TZif") return false;
    // Skips the magic, the version byte and 15 further bytes. The braced list on the next line is
    // evaluated left to right, so the six counts are read in file order.
    pos += 20;
    c = {be(4), be(4), be(4), be(4), be(4), be(4)};
    return c.type > 0 && c.isut >= 0 && c.isstd >= 0 && c.leap >= 0 && c.time >= 0 && c.chars >= 0;
  };
  Counts c{};
  if (!header(c)) return bad();
  const char version = data[4];
  int width = 4;
  // In the 32-bit block a transition takes 4 + 1 bytes, a zone type 6 and a leap record 4 + 4. Two
  // transitions, two types and 8 name bytes make 10 + 12 + 8 = 30 bytes to skip. The second header
  // then replaces the counts.
  if (version >= '2') {
    // Skip the 32-bit block; the 64-bit one follows.
    std::size_t skip = c.time * 5 + c.type * 6 + c.chars + c.leap * 8 + c.isstd + c.isut;
    if (!need(skip)) return bad();
    pos += skip;
    if (!header(c)) return bad();
    width = 8;
  }
  const std::size_t body = c.time * (width + 1) + c.type * 6 + c.chars + c.leap * (width + 4) + c.isstd + c.isut;
  // One check covers the whole body, so the reads below go unchecked.
  if (!need(body)) return bad();
  auto loc = std::make_shared<Location>();
  loc->name = std::move(name);
  std::vector<std::int64_t> times(c.time);
  for (auto& t : times) t = be(width);
  std::vector<std::size_t> idx(c.time);
  for (auto& i : idx) i = static_cast<unsigned char>(data[pos++]);
  struct Info {
    std::int64_t off;
    bool dst;
    std::size_t abbr;
  };
  std::vector<Info> infos(c.type);
  for (auto& in : infos) {
    in.off = be(4);
    in.dst = data[pos++] != 0;
    in.abbr = static_cast<unsigned char>(data[pos++]);
  }
  std::string_view chars = data.substr(pos, c.chars);
  pos += c.chars + c.leap * (width + 4) + c.isstd + c.isut;
  for (const auto& in : infos) {
    if (in.abbr >= chars.size()) return bad();
    // Abbreviations end at a zero byte, and several types may point into the same text. Without a
    // terminator, substr stops at the end of the table.
    auto e = chars.find('\0', in.abbr);
    loc->zones.push_back({std::string(chars.substr(in.abbr, e - in.abbr)), static_cast<int>(in.off), in.dst});
  }
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (idx[i] >= loc->zones.size()) return bad();
    loc->tx.push_back({times[i], idx[i]});
  }
  // With an empty transition list, lookup would return before it consults the rule text; one entry
  // at kAlpha lets it get there.
  if (loc->tx.empty()) loc->tx.push_back({kAlpha, 0});
  if (width == 8 && pos < data.size() && data[pos] == '\n') {
    auto e = data.find('\n', pos + 1);
    if (e != std::string_view::npos) loc->extend = std::string(data.substr(pos + 1, e - pos - 1));
  }
  return LocPtr(loc);
}

namespace {

std::optional<std::string> readWhole(const std::string& path) {
  auto text = fs::readWholeFile(path);
  if (!text) return std::nullopt;
  return std::move(*text);
}

plinthor::Result<LocPtr> loadFromDirs(const std::string& name) {
  std::vector<std::string> dirs;
  if (const char* z = std::getenv("ZONEINFO"); z && *z) dirs.emplace_back(z);
  dirs.insert(dirs.end(), {"/usr/share/zoneinfo", "/usr/share/lib/zoneinfo", "/usr/lib/locale/TZ"});
  for (const auto& d : dirs) {
    if (auto data = readWhole(d + "/" + name)) {
      // A file that does not decode is passed over and the next directory is tried; a directory
      // from ZONEINFO comes first.
      auto loc = locationFromTZif(name, *data);
      if (loc) return loc;
    }
  }
  return plinthor::fail("unknown time zone " + name);
}

// Go's local zone and its name: "Local" for /etc/localtime, the TZ text for
// a zone named there, "UTC" when nothing loads. It is never the UTC object
// itself, so a date in it still reads as local.
LocPtr makeLocal() {
  const char* tz = std::getenv("TZ");
  auto named = [](LocPtr l, std::string name) {
    // Renaming a copy leaves the shared Location, such as the one from utc(), untouched.
    auto copy = std::make_shared<Location>(*l);
    copy->name = std::move(name);
    return LocPtr(copy);
  };
  // An unset TZ means the system's file, whereas an empty one, or a lone ":", ends up as UTC.
  if (tz == nullptr) {
    if (auto data = readWhole("/etc/localtime")) {
      if (auto l = locationFromTZif("Local", *data)) return *l;
    }
    return named(utc(), "UTC");
  }
  std::string name = tz;
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (!name.empty()) {
    if (name[0] == '/') {
      if (auto data = readWhole(name))
        if (auto l = locationFromTZif(name == "/etc/localtime" ? "Local" : name, *data)) return *l;
    } else if (name != "UTC" && name.find("..") == std::string::npos) {
      if (auto l = loadFromDirs(name)) return named(*l, name);
    }
  }
  return named(utc(), "UTC");
}

}  // namespace

LocPtr local() {
  // TZ is read on the first call only; later changes to the environment have no effect.
  static const LocPtr l = makeLocal();
  return l;
}

plinthor::Result<LocPtr> loadLocation(const std::string& name) {
  if (name.empty() || name == "UTC") return utc();
  if (name == "Local") return local();
  if (name.find("..") != std::string::npos || name[0] == '/' || name[0] == '\\')
    return plinthor::fail("time: invalid location name");
  static std::mutex mu;
  static std::map<std::string, LocPtr> cache;
  // The lock is held while loading too, so threads asking for the same name load it once. Failures
  // are not cached and are tried again on the next call.
  std::lock_guard<std::mutex> lock(mu);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  auto l = loadFromDirs(name);
  if (l) cache[name] = *l;
  return l;
}

}  // namespace gotime
