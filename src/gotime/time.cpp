/*
 * Converts instants, held as seconds since 1970 plus nanoseconds, to calendar fields and text and
 * back, using zone rules read from TZif data, and exposes them as template values. Printing runs
 * from the instant through a zone lookup to civil fields, then through a layout cut into chunks.
 * Parsing walks the same chunks the other way, then rebuilds the instant with another zone lookup.
 * Zone data is shared by pointer between instants, so a location must not be changed once handed
 * out; loaded ones stay in a cache under a lock. Durations are plain nanosecond counts with their
 * own parser and printer.
 */
#include "gotime/time.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

namespace gotime {

namespace {

// These two bound the validity range of a zone: kAlpha means since the beginning of time and
// kOmega means with no known end.
constexpr std::int64_t kAlpha = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kOmega = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSecsPerDay = 86400;

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

// Rounds toward negative infinity, where C++ division truncates toward zero. The second before
// 1970 is -1, and -1 / 86400 gives 0, but it belongs to day -1; without the correction dates
// before 1970 land on the wrong day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Proleptic Gregorian calendar, valid far beyond any year a template can name.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // January and February count as the end of the previous year, so the leap day is the last day of
  // the shifted year and no month start depends on it.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  // Day of the year counted from 1 March. The 153/5 term yields the month starts without a table:
  // March gives 2 / 5 = 0 and April gives 155 / 5 = 31.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year cycle has 146097 days, and 719468 is the number of days from 1 March of year 0 to 1
  // January 1970, so the result is 0 for the Unix epoch.
  return era * 146097 + doe - 719468;
}

// Exact inverse of daysFromCivil, for days before 1970 too, because floorDiv keeps the day within
// the cycle non-negative.
void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // The terms take out the leap days before dividing by 365. On the last day of a cycle, doe is
  // 146096 and the sum is 146096 - 100 + 4 - 1 = 145999, which gives year 399; without the last
  // term it would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March, so 10 and 11 are January and February, and the next line moves
  // those two into the following calendar year.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

bool isLeap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The month must be 1 to 12, since it indexes the table unchecked.
int daysIn(int month, std::int64_t year) {
  static constexpr int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : n[month - 1];
}

// ---- POSIX TZ rules (the TZif footer) ----

struct Rule {
  char kind = 'M';  // 'J' julian day without Feb 29, 'D' zero-based day of year, 'M' month.week.day
  int day = 0, week = 0, mon = 0;
  // Seconds after local midnight. 7200 is 02:00, the POSIX default when a rule has no "/time"
  // part.
  int time = 7200;
};

// Takes a zone abbreviation off the front of s. The quoted form <...> may hold digits and signs,
// such as <+03>; the bare form ends at the first digit, comma or sign and needs at least three
// characters.
bool tzName(std::string_view& s, std::string& out) {
  if (s.empty()) return false;
  if (s[0] == '<') {
    auto e = s.find('>');
    if (e == std::string_view::npos) return false;
    out = std::string(s.substr(1, e - 1));
    s.remove_prefix(e + 1);
    return true;
  }
  std::size_t i = 0;
  while (i < s.size() && !(s[i] >= '0' && s[i] <= '9') && s[i] != ',' && s[i] != '-' && s[i] != '+') ++i;
  if (i < 3) return false;
  out = std::string(s.substr(0, i));
  s.remove_prefix(i);
  return true;
}

// Takes a decimal number off the front of s. On failure both s and out stay as they were.
bool tzNum(std::string_view& s, int min, int max, int& out) {
  std::size_t i = 0;
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    // Checking inside the loop rejects a long run of digits before v can overflow.
    if (v > max) return false;
    ++i;
  }
  if (i == 0 || v < min) return false;
  out = v;
  s.remove_prefix(i);
  return true;
}

// Reads [+-]hh[:mm[:ss]] into seconds. The sign covers the whole value, so "-3:30" becomes -(10800
// + 1800) = -12600. A failure may leave s partly consumed, so callers must give up at that point.
bool tzOffset(std::string_view& s, int& out) {
  if (s.empty()) return false;
  int sign = 1;
  if (s[0] == '+' || s[0] == '-') {
    sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  int h = 0, m = 0, sec = 0;
  // Hours run up to a week because rule times share this parser, and TZif footers may place a
  // change several days away from the named date.
  if (!tzNum(s, 0, 24 * 7, h)) return false;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    if (!tzNum(s, 0, 59, m)) return false;
    if (!s.empty() && s[0] == ':') {
      s.remove_prefix(1);
      if (!tzNum(s, 0, 59, sec)) return false;
    }
  }
  out = sign * (h * 3600 + m * 60 + sec);
  return true;
}

// Reads one changeover rule in the form Jn, n or Mm.w.d, with an optional "/time". What follows
// stays in s, so the caller decides whether a comma or the end must come next.
bool tzRule(std::string_view& s, Rule& r) {
  if (s.empty()) return false;
  if (s[0] == 'J') {
    s.remove_prefix(1);
    r.kind = 'J';
    if (!tzNum(s, 1, 365, r.day)) return false;
  } else if (s[0] == 'M') {
    s.remove_prefix(1);
    r.kind = 'M';
    if (!tzNum(s, 1, 12, r.mon) || s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!tzNum(s, 1, 5, r.week) || s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!tzNum(s, 0, 6, r.day)) return false;
  } else {
    r.kind = 'D';
    if (!tzNum(s, 0, 365, r.day)) return false;
  }
  r.time = 7200;
  if (!s.empty() && s[0] == '/') {
    s.remove_prefix(1);
    if (!tzOffset(s, r.time)) return false;
  }
  return true;
}

// Seconds from the start of `year` (UTC) to the rule's moment.
std::int64_t ruleTime(std::int64_t year, const Rule& r, int off) {
  std::int64_t d = 0;
  if (r.kind == 'J') {
    // A J day never counts 29 February, so J60 is 1 March in every year. In a leap year its
    // zero-based index is 60 rather than 59, hence the extra day.
    d = r.day - 1 + (isLeap(year) && r.day >= 60 ? 1 : 0);
  } else if (r.kind == 'D') {
    d = r.day;
  } else {
    const std::int64_t first = daysFromCivil(year, r.mon, 1);
    // The remainder is negative before 1970, so 7 is added first. The 4 makes day 0 a Thursday
    // with Sunday as 0.
    const int dow = static_cast<int>(((first % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    int dm = r.day - dow;
    if (dm < 0) dm += 7;
    for (int i = 1; i < r.week; ++i) {
      // Week 5 means the last such weekday, so stepping stops at the end of the month. For M10.5.0
      // in October 2024 the 1st is a Tuesday, dm starts at 5 and goes 12, 19, 26; 33 would leave
      // the month, so the result is the 27th.
      if (dm + 7 >= daysIn(r.mon, year)) break;
      dm += 7;
    }
    d = first - daysFromCivil(year, 1, 1) + dm;
  }
  // The rule gives wall clock time under the offset in force before the change; subtracting that
  // offset gives UTC. 02:00 at -18000 becomes 25200, which is 07:00 UTC.
  return d * kSecsPerDay + r.time - off;
}

// Evaluates a footer such as "EST5EDT,M3.2.0,M11.1.0" for one instant and returns the zone in
// force with its range. Text that does not fit the grammar gives nullopt, and lookup then keeps
// the last recorded zone.
std::optional<ZoneAt> tzset(std::string_view s, std::int64_t lastTx, std::int64_t sec) {
  std::string stdName, dstName;
  int stdOff = 0, dstOff = 0;
  if (!tzName(s, stdName) || !tzOffset(s, stdOff)) return std::nullopt;
  // POSIX counts offsets as positive west of Greenwich while the rest of the code counts east as
  // positive. "EST5" reads as 18000 and becomes -18000.
  stdOff = -stdOff;
  // Without a daylight name the zone holds from the last recorded transition onward.
  if (s.empty() || s[0] == ',') return ZoneAt{stdName, stdOff, lastTx, kOmega, false};
  if (!tzName(s, dstName)) return std::nullopt;
  if (s.empty() || s[0] == ',') {
    // A daylight name with no offset of its own means one hour ahead of standard time.
    dstOff = stdOff + 3600;
  } else {
    if (!tzOffset(s, dstOff)) return std::nullopt;
    dstOff = -dstOff;
  }
  // Names without rules fall back to the second Sunday in March and the first Sunday in November.
  std::string_view rules = s.empty() ? std::string_view(",M3.2.0,M11.1.0") : s;
  if (rules[0] != ',' && rules[0] != ';') return std::nullopt;
  rules.remove_prefix(1);
  Rule a, b;
  if (!tzRule(rules, a) || rules.empty() || rules[0] != ',') return std::nullopt;
  rules.remove_prefix(1);
  // Text left over after the second rule invalidates the whole string.
  if (!tzRule(rules, b) || !rules.empty()) return std::nullopt;

  std::int64_t year;
  int m, d;
  const std::int64_t days = floorDiv(sec, kSecsPerDay);
  civilFromDays(days, year, m, d);
  const std::int64_t yearStart = daysFromCivil(year, 1, 1) * kSecsPerDay;
  const std::int64_t ysec = sec - yearStart;
  // Daylight time starts on the standard clock and ends on the daylight clock, so each rule is
  // given the offset of the period it closes.
  std::int64_t startSec = ruleTime(year, a, stdOff);
  std::int64_t endSec = ruleTime(year, b, dstOff);
  bool dstIsDST = true, stdIsDST = false;
  // Where daylight time spans the new year, its end comes before its start within a calendar year.
  // Swapping everything makes the middle period the standard one, so after this the std variables
  // may describe daylight time and the flags must travel with them.
  if (endSec < startSec) {
    std::swap(startSec, endSec);
    std::swap(stdName, dstName);
    std::swap(stdOff, dstOff);
    std::swap(stdIsDST, dstIsDST);
  }
  // This branch covers the part of the year before the first change. Its start is cut at the new
  // year even though the same zone may have begun earlier.
  if (ysec < startSec) return ZoneAt{stdName, stdOff, yearStart, startSec + yearStart, stdIsDST};
  if (ysec >= endSec) return ZoneAt{stdName, stdOff, endSec + yearStart, yearStart + 365 * kSecsPerDay, stdIsDST};
  return ZoneAt{dstName, dstOff, startSec + yearStart, endSec + yearStart, dstIsDST};
}

}  // namespace

// ---- locations ----

std::size_t Location::firstZone() const {
  // Picks the zone for instants before the first transition. A zone 0 that no transition refers to
  // can only describe that early period, so it wins outright.
  bool used = false;
  for (const auto& t : tx) used = used || t.zone == 0;
  if (!used) return 0;
  // If the first change goes into daylight time, the nearest earlier standard zone in the table is
  // the likeliest predecessor. Failing that, the first standard zone is used, and then zone 0.
  if (!tx.empty() && zones[tx[0].zone].isDST) {
    for (std::size_t zi = tx[0].zone; zi-- > 0;)
      if (!zones[zi].isDST) return zi;
  }
  for (std::size_t zi = 0; zi < zones.size(); ++zi)
    if (!zones[zi].isDST) return zi;
  return 0;
}

// Returns the zone in force at sec together with the half-open range [start, end) in which the
// answer holds. makeDate relies on that range to judge its first guess.
ZoneAt Location::lookup(std::int64_t sec) const {
  // An empty zone table means UTC, which is how utc() builds its location.
  if (zones.empty()) return {"UTC", 0, kAlpha, kOmega, false};
  if (tx.empty() || sec < tx[0].when) {
    const Zone& z = zones[firstZone()];
    return {z.name, z.offset, kAlpha, tx.empty() ? kOmega : tx[0].when, z.isDST};
  }
  std::size_t lo = 0, hi = tx.size();
  std::int64_t end = kOmega;
  // Binary search that needs tx in ascending order. tx[lo].when is at or before sec throughout,
  // and end is the time of the transition at hi, or kOmega when hi is past the last one.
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
  // The table stops at its last transition; from there on the footer rule computes the yearly
  // changes.
  if (lo == tx.size() - 1 && !extend.empty()) {
    if (auto e = tzset(extend, r.start, sec)) return *e;
  }
  return r;
}

std::optional<int> Location::lookupName(std::string_view abbrev, std::int64_t unix) const {
  // unix is a wall clock reading treated as if it were UTC. An abbreviation can stand for several
  // offsets over a location's history, so a zone really in force at that moment is preferred.
  for (const auto& z : zones) {
    if (z.name == abbrev && lookup(unix - z.offset).name == z.name) return lookup(unix - z.offset).offset;
  }
  // No zone of that name was in force then, so the first one in the table with that name decides.
  for (const auto& z : zones)
    if (z.name == abbrev) return z.offset;
  return std::nullopt;
}

LocPtr utc() {
  // All callers share one object, built on the first call; the language makes that initialisation
  // thread-safe.
  static const LocPtr u = [] {
    auto l = std::make_shared<Location>();
    l->name = "UTC";
    return l;
  }();
  return u;
}

LocPtr fixedZone(std::string name, int offset) {
  auto l = std::make_shared<Location>();
  // The name is copied here because the next line moves it away into the zone.
  l->name = name;
  l->zones.push_back({std::move(name), offset, false});
  // A transition at the beginning of time makes lookup find the zone for any instant and report an
  // unlimited range.
  l->tx.push_back({kAlpha, 0});
  return l;
}

// Decodes a TZif file: a header with counts, the data block and, from version 2 on, a second
// header and block with 64-bit times followed by a footer. Any inconsistency fails the whole load,
// so no partly filled location gets out.
plinthor::Result<LocPtr> locationFromTZif(std::string name, std::string_view data) {
  auto bad = [] { return plinthor::fail("unknown time zone format"); };
  std::size_t pos = 0;
  auto need = [&](std::size_t n) { return pos + n <= data.size(); };
  // Reads a big-endian integer and advances pos without checking bounds, so need() must have
  // covered the bytes beforehand.
  auto be = [&](int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(data[pos++]);
    // Four-byte values are signed and must be narrowed before widening. An offset of -18000 is
    // stored as FF FF B9 B0 and would otherwise read as a number above four billion.
    return width == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(v)) : static_cast<std::int64_t>(v);
  };
  struct Counts {
    std::int64_t isut, isstd, leap, time, type, chars;
  };
  // The header is 44 bytes: 20 for magic, version and reserved space, then six four-byte counts.
  // At least one zone type is required, and negative counts are refused because they are used as
  // sizes below.
  auto header = [&](Counts& c) {
    if (!need(44) || data.substr(pos, 4) != "TZif") return false;
    pos += 20;
    // Braced initialisation evaluates left to right, so the reads fill the members in file order.
    // Reordering the members of Counts would mix up the counts.
    c = {be(4), be(4), be(4), be(4), be(4), be(4)};
    return c.type > 0 && c.isut >= 0 && c.isstd >= 0 && c.leap >= 0 && c.time >= 0 && c.chars >= 0;
  };
  Counts c{};
  if (!header(c)) return bad();
  const char version = data[4];
  int width = 4;
  if (version >= '2') {
    // Skip the 32-bit block; the 64-bit one follows.
    std::size_t skip = c.time * 5 + c.type * 6 + c.chars + c.leap * 8 + c.isstd + c.isut;
    if (!need(skip)) return bad();
    pos += skip;
    if (!header(c)) return bad();
    width = 8;
  }
  // A transition takes its time plus one index byte, a zone type six bytes, and a leap record its
  // time plus four bytes. The check after this covers the unchecked reads of the block.
  const std::size_t body = c.time * (width + 1) + c.type * 6 + c.chars + c.leap * (width + 4) + c.isstd + c.isut;
  if (!need(body)) return bad();
  auto loc = std::make_shared<Location>();
  loc->name = std::move(name);
  std::vector<std::int64_t> times(c.time);
  for (auto& t : times) t = be(width);
  // The file lists all the times first and then all the zone indexes, so the pairs can only be
  // joined after both loops.
  std::vector<std::size_t> idx(c.time);
  for (auto& i : idx) i = static_cast<unsigned char>(data[pos++]);
  struct Info {
    std::int64_t off;
    bool dst;
    std::size_t abbr;
  };
  std::vector<Info> infos(c.type);
  for (auto& in : infos) {
    // A zone type is a four-byte offset, a daylight flag and the position of its abbreviation in
    // the character table that comes later, which is why names wait for a second pass.
    in.off = be(4);
    in.dst = data[pos++] != 0;
    in.abbr = static_cast<unsigned char>(data[pos++]);
  }
  std::string_view chars = data.substr(pos, c.chars);
  pos += c.chars + c.leap * (width + 4) + c.isstd + c.isut;
  for (const auto& in : infos) {
    if (in.abbr >= chars.size()) return bad();
    // An abbreviation ends at a zero byte and may start inside another one. Without a terminator e
    // is npos, and substr then stops at the end of the table.
    auto e = chars.find('\0', in.abbr);
    loc->zones.push_back({std::string(chars.substr(in.abbr, e - in.abbr)), static_cast<int>(in.off), in.dst});
  }
  for (std::size_t i = 0; i < times.size(); ++i) {
    // lookup indexes zones without checking, so an index outside the table has to be caught here.
    if (idx[i] >= loc->zones.size()) return bad();
    loc->tx.push_back({times[i], idx[i]});
  }
  // A zone that never changes gets one entry at the beginning of time. The lookup then goes
  // through the table, including its footer branch, which an empty tx would bypass.
  if (loc->tx.empty()) loc->tx.push_back({kAlpha, 0});
  // The footer stands between two newlines after the 64-bit block. If the closing newline is
  // absent, extend stays empty and the last transition holds.
  if (width == 8 && pos < data.size() && data[pos] == '\n') {
    auto e = data.find('\n', pos + 1);
    if (e != std::string_view::npos) loc->extend = std::string(data.substr(pos + 1, e - pos - 1));
  }
  return LocPtr(loc);
}

namespace {

// Gives nullopt when the file can't be opened or reading breaks off. An empty file comes back as
// an empty string, which the TZif decoder then rejects.
std::optional<std::string> readWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return std::nullopt;
  return ss.str();
}

plinthor::Result<LocPtr> loadFromDirs(const std::string& name) {
  std::vector<std::string> dirs;
  // The directory in ZONEINFO is tried before the system ones, so it can override them.
  if (const char* z = std::getenv("ZONEINFO"); z && *z) dirs.emplace_back(z);
  dirs.insert(dirs.end(), {"/usr/share/zoneinfo", "/usr/share/lib/zoneinfo", "/usr/lib/locale/TZ"});
  for (const auto& d : dirs) {
    if (auto data = readWhole(d + "/" + name)) {
      auto loc = locationFromTZif(name, *data);
      // A file that exists but does not decode is passed over, and the next directory gets its
      // turn.
      if (loc) return loc;
    }
  }
  return plinthor::fail("unknown time zone " + name);
}

// Without TZ the system's /etc/localtime decides. A TZ that is empty, names UTC or can't be loaded
// gives UTC under its own name, while the fallback for an unset TZ is called "Local".
LocPtr makeLocal() {
  const char* tz = std::getenv("TZ");
  auto named = [](LocPtr l) {
    // Locations are shared, so the renaming happens on a copy. Setting the name in place would
    // rename utc() for everyone.
    auto copy = std::make_shared<Location>(*l);
    copy->name = "Local";
    return LocPtr(copy);
  };
  if (tz == nullptr) {
    if (auto data = readWhole("/etc/localtime")) {
      if (auto l = locationFromTZif("Local", *data)) return *l;
    }
    return named(utc());
  }
  std::string name = tz;
  // POSIX allows a leading colon before a file name, and it is not part of the name.
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  if (!name.empty()) {
    if (name[0] == '/') {
      if (auto data = readWhole(name))
        if (auto l = locationFromTZif("Local", *data)) return *l;
    } else if (name != "UTC" && name.find("..") == std::string::npos) {
      if (auto l = loadFromDirs(name)) return named(*l);
    }
  }
  return utc();
}

}  // namespace

LocPtr local() {
  // TZ is read once, on the first call; later changes to the environment have no effect.
  static const LocPtr l = makeLocal();
  return l;
}

plinthor::Result<LocPtr> loadLocation(const std::string& name) {
  // The empty name, "UTC" and "Local" are answered before the path checks and never touch the
  // cache.
  if (name.empty() || name == "UTC") return utc();
  if (name == "Local") return local();
  if (name.find("..") != std::string::npos || name[0] == '/' || name[0] == '\\')
    return plinthor::fail("time: invalid location name");
  static std::mutex mu;
  static std::map<std::string, LocPtr> cache;
  // The lock is held while the file is read, so two threads asking for the same new name load it
  // once, at the price of making other callers wait.
  std::lock_guard<std::mutex> lock(mu);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  auto l = loadFromDirs(name);
  // Failures are not remembered, so a zone installed later is found on the next call.
  if (l) cache[name] = *l;
  return l;
}

// ---- instants ----

namespace {
// Zero point for the monotonic readings taken by now(); they are therefore meaningful within one
// process only.
const auto kProcessStart = std::chrono::steady_clock::now();
}

Time now() {
  auto wall = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count();
  Time t;
  // Rounding down keeps nsec between 0 and 999999999 even with a clock set before 1970.
  t.sec = floorDiv(ns, 1000000000);
  t.nsec = static_cast<std::int32_t>(ns - t.sec * 1000000000);
  t.loc = local();
  // A zero reading would vanish from the text; Go's clock is never exactly zero here either.
  t.mono = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - kProcessStart)
               .count() +
           1;
  return t;
}

Time fromUnix(std::int64_t sec, std::int64_t nsec) {
  Time t;
  // nsec may be negative or more than a second, and whole seconds are carried over. fromUnix(0,
  // -1) gives second -1 and nanosecond 999999999.
  sec += floorDiv(nsec, 1000000000);
  nsec -= floorDiv(nsec, 1000000000) * 1000000000;
  t.sec = sec;
  t.nsec = static_cast<std::int32_t>(nsec);
  t.loc = local();
  return t;
}

Time in(Time t, LocPtr loc) {
  // The same instant seen from another zone: only the location changes, not sec or nsec.
  t.loc = std::move(loc);
  return t;
}

Time addDuration(Time t, std::int64_t d) {
  std::int64_t dsec = d / 1000000000;
  // The remainder has the sign of d, so the sum lies between -999999999 and 1999999998 and a
  // single carry either way is enough.
  std::int64_t nsec = t.nsec + d % 1000000000;
  if (nsec >= 1000000000) {
    ++dsec;
    nsec -= 1000000000;
  } else if (nsec < 0) {
    --dsec;
    nsec += 1000000000;
  }
  t.sec += dsec;
  t.nsec = static_cast<std::int32_t>(nsec);
  // The monotonic reading moves along, so it stays in step with the wall time.
  if (t.mono) *t.mono += d;
  return t;
}

// Shifts the instant by its zone offset and splits the result as if it were UTC. t.loc must not be
// null.
Civil civil(const Time& t) {
  Civil c{};
  c.zone = t.loc->lookup(t.sec);
  const std::int64_t local = t.sec + c.zone.offset;
  const std::int64_t days = floorDiv(local, kSecsPerDay);
  // Falls in 0 to 86399 because days was rounded down, so the hour, minute and second below can't
  // be negative.
  const std::int64_t secs = local - days * kSecsPerDay;
  civilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  // Taken from the local day number, so the weekday follows the zone's date and not the UTC date.
  c.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
  c.yday = static_cast<int>(days - daysFromCivil(c.year, 1, 1)) + 1;
  return c;
}

namespace {
// Brings lo into the range 0 to base - 1 and carries the difference into hi. For lo = -1 and base
// 60, n is 1, so hi drops by one and lo becomes 59; lo = -60 also gives n = 1 and ends at 0.
template <class T>
void norm(T& hi, T& lo, T base) {
  if (lo < 0) {
    T n = (-lo - 1) / base + 1;
    hi -= n;
    lo += n * base;
  }
  if (lo >= base) {
    T n = lo / base;
    hi += n;
    lo -= n * base;
  }
}
}  // namespace

// Builds an instant from wall clock fields in loc. Fields outside their range are carried over,
// not rejected, which AddDate depends on; parseInLocation does its own range checks first.
Time makeDate(std::int64_t year, int month, int day, int hour, int min, int sec, std::int64_t nsec, LocPtr loc) {
  std::int64_t m = month - 1;
  norm<std::int64_t>(year, m, 12);
  std::int64_t s = sec, mi = min, h = hour, d = day;
  // The order runs from nanoseconds up to days so that each carry reaches the next larger unit
  // before that one is reduced.
  norm<std::int64_t>(s, nsec, 1000000000);
  norm<std::int64_t>(mi, s, 60);
  norm<std::int64_t>(h, mi, 60);
  norm<std::int64_t>(d, h, 24);
  // Days are simply added to the first of the month, so an excess runs on into the next one: 31
  // February 2023 is 1 February plus 30 days, which is 3 March.
  std::int64_t unix = (daysFromCivil(year, static_cast<int>(m) + 1, 1) + d - 1) * kSecsPerDay + h * 3600 + mi * 60 + s;
  ZoneAt z = loc->lookup(unix);
  if (z.offset != 0) {
    std::int64_t u = unix - z.offset;
    // The first lookup treated wall time as UTC and may hit the wrong side of a change. For 03:30
    // in New York on 10 March 2024 it finds -18000, but 08:30 UTC lies past the change at 07:00
    // UTC, so a second lookup finds -14400 and the result is 07:30 UTC.
    if (u < z.start || u >= z.end) z = loc->lookup(u);
    unix -= z.offset;
  }
  Time t;
  t.sec = unix;
  t.nsec = static_cast<std::int32_t>(nsec);
  t.loc = std::move(loc);
  return t;
}

// ---- layouts ----

namespace {

// The order matters in one place: isISO tests a range, so the ISO variants must stay together
// between kISO8601TZ and kISO8601ColonSecondsTZ.
enum Std {
  kNone,
  kLongMonth,
  kMonth,
  kNumMonth,
  kZeroMonth,
  kLongWeekDay,
  kWeekDay,
  kDay,
  kUnderDay,
  kZeroDay,
  kUnderYearDay,
  kZeroYearDay,
  kHour,
  kHour12,
  kZeroHour12,
  kMinute,
  kZeroMinute,
  kSecond,
  kZeroSecond,
  kLongYear,
  kYear,
  kPM,
  kpm,
  kTZ,
  // zone offsets: ISO ("Z...") variants print Z for UTC
  kISO8601TZ,
  kISO8601SecondsTZ,
  kISO8601ShortTZ,
  kISO8601ColonTZ,
  kISO8601ColonSecondsTZ,
  kNumTZ,
  kNumSecondsTZ,
  kNumShortTZ,
  kNumColonTZ,
  kNumColonSecondsTZ,
  kFrac0,
  kFrac9,
};

// One step through a layout: literal text, the directive after it, and what remains. The views
// point into the caller's layout, which must outlive the chunk.
struct Chunk {
  std::string_view prefix;
  Std std = kNone;
  int digits = 0;  // fraction width
  char sep = '.';  // fraction separator
  std::string_view rest;
};

// Both helpers answer false past the end, so scanning loops can use them without a length test of
// their own.
bool lowerAt(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= 'a' && s[i] <= 'z'; }
bool digitAt(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Finds the leftmost directive in a layout, which is written as the reference time Mon Jan 2
// 15:04:05 MST 2006. With no directive left, the whole text becomes the prefix and std is kNone,
// which ends the loops in format and parseInLocation.
Chunk nextChunk(std::string_view l) {
  auto at = [&](std::size_t i, std::size_t n, Std s) { return Chunk{l.substr(0, i), s, 0, '.', l.substr(i + n)}; };
  // Near the end substr returns a shorter piece, which simply compares unequal.
  auto has = [&](std::size_t i, std::string_view w) { return l.substr(i, w.size()) == w; };
  for (std::size_t i = 0; i < l.size(); ++i) {
    switch (l[i]) {
      case 'J':
        if (has(i, "January")) return at(i, 7, kLongMonth);
        // A lowercase letter right after the short name means an ordinary word, so "Janet" stays
        // literal text.
        if (has(i, "Jan") && !lowerAt(l, i + 3)) return at(i, 3, kMonth);
        break;
      case 'M':
        if (has(i, "Monday")) return at(i, 6, kLongWeekDay);
        if (has(i, "Mon") && !lowerAt(l, i + 3)) return at(i, 3, kWeekDay);
        if (has(i, "MST")) return at(i, 3, kTZ);
        break;
      case '0':
        if (i + 1 < l.size() && l[i + 1] >= '1' && l[i + 1] <= '6') {
          // Indexed by the second digit, so "01" is the month, "02" the day and "06" the two-digit
          // year.
          static constexpr Std zeros[] = {kZeroMonth, kZeroDay, kZeroHour12, kZeroMinute, kZeroSecond, kYear};
          return at(i, 2, zeros[l[i + 1] - '1']);
        }
        if (has(i, "002")) return at(i, 3, kZeroYearDay);
        break;
      case '1':
        // "15" has to be tested before the bare "1", or the 24-hour directive would read as a
        // month followed by a literal 5.
        if (has(i, "15")) return at(i, 2, kHour);
        return at(i, 1, kNumMonth);
      case '2':
        if (has(i, "2006")) return at(i, 4, kLongYear);
        return at(i, 1, kDay);
      case '_':
        if (has(i, "_2")) {
          // In "_2006" the underscore is literal text before a year, not a space-padded day, so it
          // goes into the prefix.
          if (has(i + 1, "2006")) return Chunk{l.substr(0, i + 1), kLongYear, 0, '.', l.substr(i + 5)};
          return at(i, 2, kUnderDay);
        }
        if (has(i, "__2")) return at(i, 3, kUnderYearDay);
        break;
      case '3': return at(i, 1, kHour12);
      case '4': return at(i, 1, kMinute);
      case '5': return at(i, 1, kSecond);
      case 'P':
        if (has(i, "PM")) return at(i, 2, kPM);
        break;
      case 'p':
        if (has(i, "pm")) return at(i, 2, kpm);
        break;
      case '-':
        // Longer forms come before their own beginnings. If "-0700" were tested first, "-070000"
        // would leave "00" behind as literal text.
        if (has(i, "-070000")) return at(i, 7, kNumSecondsTZ);
        if (has(i, "-07:00:00")) return at(i, 9, kNumColonSecondsTZ);
        if (has(i, "-0700")) return at(i, 5, kNumTZ);
        if (has(i, "-07:00")) return at(i, 6, kNumColonTZ);
        if (has(i, "-07")) return at(i, 3, kNumShortTZ);
        break;
      case 'Z':
        if (has(i, "Z070000")) return at(i, 7, kISO8601SecondsTZ);
        if (has(i, "Z07:00:00")) return at(i, 9, kISO8601ColonSecondsTZ);
        if (has(i, "Z0700")) return at(i, 5, kISO8601TZ);
        if (has(i, "Z07:00")) return at(i, 6, kISO8601ColonTZ);
        if (has(i, "Z07")) return at(i, 3, kISO8601ShortTZ);
        break;
      case '.':
      case ',':
        // A point or comma starts a fraction only before an unbroken run of 0s or 9s with no other
        // digit after it. ".000" is a three-digit fraction, while in ".05" the point is literal
        // and "05" is found as seconds on the next turn.
        if (i + 1 < l.size() && (l[i + 1] == '0' || l[i + 1] == '9')) {
          const char ch = l[i + 1];
          std::size_t j = i + 1;
          while (j < l.size() && l[j] == ch) ++j;
          if (!digitAt(l, j))
            return Chunk{l.substr(0, i), ch == '0' ? kFrac0 : kFrac9, static_cast<int>(j - i - 1), l[i], l.substr(j)};
        }
        break;
      default: break;
    }
  }
  return Chunk{l, kNone, 0, '.', {}};
}

void appendInt(std::string& b, std::int64_t x, int width) {
  std::string digits;
  const bool neg = x < 0;
  // Negating as unsigned also works for the smallest 64-bit value, whose magnitude does not fit in
  // the signed type.
  std::uint64_t u = neg ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
    u /= 10;
  } while (u != 0);
  if (neg) b += '-';
  // The width counts digits alone, so -5 at width 2 prints as "-05".
  for (int i = static_cast<int>(digits.size()); i < width; ++i) b += '0';
  b += digits;
}

bool isISO(Std s) { return s >= kISO8601TZ && s <= kISO8601ColonSecondsTZ; }
bool isColon(Std s) {
  return s == kISO8601ColonTZ || s == kNumColonTZ || s == kISO8601ColonSecondsTZ || s == kNumColonSecondsTZ;
}
bool hasSeconds(Std s) {
  return s == kISO8601SecondsTZ || s == kNumSecondsTZ || s == kISO8601ColonSecondsTZ || s == kNumColonSecondsTZ;
}

void appendNano(std::string& b, int nsec, const Chunk& c) {
  const bool trim = c.std == kFrac9;
  if (trim && (c.digits == 0 || nsec == 0)) return;
  std::string d;
  appendInt(d, nsec, 9);
  // Digits beyond the layout's width are cut off, not rounded: 123456789 under ".000" prints
  // ".123".
  d.resize(std::min<std::size_t>(d.size(), c.digits));
  // Nines mean that trailing zeros are dropped, so 120000000 prints ".12". If no digit survives,
  // the separator is left out as well.
  if (trim) {
    while (!d.empty() && d.back() == '0') d.pop_back();
    if (d.empty()) return;
  }
  b += c.sep;
  b += d;
}

}  // namespace

std::string format(const Time& t, std::string_view layout) {
  // The fields are worked out once, so all directives in a layout describe the same zone and
  // moment.
  const Civil c = civil(t);
  std::string b;
  while (!layout.empty()) {
    Chunk ch = nextChunk(layout);
    b += ch.prefix;
    if (ch.std == kNone) break;
    layout = ch.rest;
    const int off = c.zone.offset;
    switch (ch.std) {
      // The double remainder keeps years before 0 positive: -1 gives 99.
      case kYear: appendInt(b, ((c.year % 100) + 100) % 100, 2); break;
      case kLongYear: appendInt(b, c.year, 4); break;
      case kMonth: b += std::string_view(kMonths[c.month - 1]).substr(0, 3); break;
      case kLongMonth: b += kMonths[c.month - 1]; break;
      case kNumMonth: appendInt(b, c.month, 0); break;
      case kZeroMonth: appendInt(b, c.month, 2); break;
      case kWeekDay: b += std::string_view(kDays[c.weekday]).substr(0, 3); break;
      case kLongWeekDay: b += kDays[c.weekday]; break;
      case kDay: appendInt(b, c.day, 0); break;
      case kUnderDay:
        if (c.day < 10) b += ' ';
        appendInt(b, c.day, 0);
        break;
      case kZeroDay: appendInt(b, c.day, 2); break;
      case kUnderYearDay:
        if (c.yday < 100) b += ' ';
        if (c.yday < 10) b += ' ';
        appendInt(b, c.yday, 0);
        break;
      case kZeroYearDay: appendInt(b, c.yday, 3); break;
      case kHour: appendInt(b, c.hour, 2); break;
      // Hours 0 and 12 both show as 12 on a 12-hour clock.
      case kHour12: appendInt(b, c.hour % 12 == 0 ? 12 : c.hour % 12, 0); break;
      case kZeroHour12: appendInt(b, c.hour % 12 == 0 ? 12 : c.hour % 12, 2); break;
      case kMinute: appendInt(b, c.minute, 0); break;
      case kZeroMinute: appendInt(b, c.minute, 2); break;
      case kSecond: appendInt(b, c.second, 0); break;
      case kZeroSecond: appendInt(b, c.second, 2); break;
      case kPM: b += c.hour >= 12 ? "PM" : "AM"; break;
      case kpm: b += c.hour >= 12 ? "pm" : "am"; break;
      case kTZ:
        // Instants parsed from a bare numeric offset have an unnamed zone, and the offset itself
        // stands in: 19800 seconds prints as "+0530".
        if (!c.zone.name.empty()) {
          b += c.zone.name;
        } else {
          int zone = off / 60;
          b += zone < 0 ? '-' : '+';
          zone = std::abs(zone);
          appendInt(b, zone / 60, 2);
          appendInt(b, zone % 60, 2);
        }
        break;
      case kFrac0:
      case kFrac9: appendNano(b, t.nsec, ch); break;
      default: {  // numeric zone offsets
        // Z replaces the offset just for the ISO variants; the plain numeric ones print +00 or
        // +0000 for UTC.
        if (off == 0 && isISO(ch.std)) {
          b += 'Z';
          break;
        }
        int zone = off / 60;
        int abs = off;
        if (zone < 0) {
          b += '-';
          zone = -zone;
          abs = -abs;
        } else {
          b += '+';
        }
        appendInt(b, zone / 60, 2);
        if (isColon(ch.std)) b += ':';
        // The short variants stop after the hours, so the minutes of an offset such as +05:30
        // don't show in them.
        if (ch.std != kNumShortTZ && ch.std != kISO8601ShortTZ) appendInt(b, zone % 60, 2);
        if (hasSeconds(ch.std)) {
          if (isColon(ch.std)) b += ':';
          appendInt(b, abs % 60, 2);
        }
      }
    }
  }
  return b;
}

// When a monotonic reading is present it follows as signed seconds with nine decimals, so
// 1500000000 adds " m=+1.500000000".
std::string toString(const Time& t) {
  std::string s = format(t, "2006-01-02 15:04:05.999999999 -0700 MST");
  if (t.mono) {
    std::int64_t m = *t.mono;
    s += " m=";
    s += m < 0 ? '-' : '+';
    std::uint64_t u = m < 0 ? 0 - static_cast<std::uint64_t>(m) : static_cast<std::uint64_t>(m);
    appendInt(s, static_cast<std::int64_t>(u / 1000000000), 0);
    s += '.';
    appendInt(s, static_cast<std::int64_t>(u % 1000000000), 9);
  }
  return s;
}

// ---- parsing ----

namespace {

// Matches a month or day name at the front of v, ignoring ASCII case, and consumes it. Returns the
// zero-based index, or -1 with v untouched.
int lookupName(std::string_view& v, bool abbrev, const auto& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string_view n = names[i];
    if (abbrev) n = n.substr(0, 3);
    if (v.size() < n.size()) continue;
    bool eq = true;
    for (std::size_t k = 0; k < n.size() && eq; ++k) {
      char a = v[k], b = n[k];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
      eq = a == b;
    }
    if (eq) {
      v.remove_prefix(n.size());
      return static_cast<int>(i);
    }
  }
  return -1;
}

// One or two digits; `fixed` demands two.
bool getnum(std::string_view& v, bool fixed, int& out) {
  // A second digit is taken whenever there is one, even if the layout asked for the unpadded form.
  // On failure v is left alone.
  if (!digitAt(v, 0)) return false;
  if (!digitAt(v, 1)) {
    if (fixed) return false;
    out = v[0] - '0';
    v.remove_prefix(1);
    return true;
  }
  out = (v[0] - '0') * 10 + (v[1] - '0');
  v.remove_prefix(2);
  return true;
}

bool getnum3(std::string_view& v, bool fixed, int& out) {
  int n = 0, i = 0;
  for (; i < 3 && digitAt(v, i); ++i) n = n * 10 + (v[i] - '0');
  // At most three digits are read; the fixed form needs exactly three, the other at least one.
  if (i == 0 || (fixed && i != 3)) return false;
  out = n;
  v.remove_prefix(i);
  return true;
}

bool skipLiteral(std::string_view& v, std::string_view prefix) {
  auto cutspace = [](std::string_view s) {
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
    return s;
  };
  while (!prefix.empty()) {
    if (prefix[0] == ' ') {
      // A run of spaces in the layout matches a run of any length in the value, but at least one
      // is needed unless the value is already used up. Other characters must match exactly.
      if (!v.empty() && v[0] != ' ') return false;
      prefix = cutspace(prefix);
      v = cutspace(v);
      continue;
    }
    if (v.empty() || v[0] != prefix[0]) return false;
    prefix.remove_prefix(1);
    v.remove_prefix(1);
  }
  return true;
}

// n counts the separator as well as the digits. For ".5", n is 2, x is 5, and eight
// multiplications by ten give 500000000.
bool parseNanos(std::string_view v, std::size_t n, std::int64_t& ns) {
  if (v.empty() || (v[0] != '.' && v[0] != ',')) return false;
  std::size_t digits = std::min<std::size_t>(n, 10) - 1;
  std::int64_t x = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (!digitAt(v, i)) return false;
    // Digits after the ninth must still be digits, but they are dropped as finer than a
    // nanosecond.
    if (i <= 9) x = x * 10 + (v[i] - '0');
  }
  for (std::size_t i = digits; i < 9; ++i) x *= 10;
  ns = x;
  return true;
}

// Length of a sign followed by an hour count of at most 23, or 0 if there is none. The limit
// inside the loop stops long digit runs before x overflows.
std::size_t signedOffsetLen(std::string_view v) {
  if (v.empty() || (v[0] != '-' && v[0] != '+')) return 0;
  std::size_t i = 1;
  std::int64_t x = 0;
  while (i < v.size() && digitAt(v, i)) {
    x = x * 10 + (v[i] - '0');
    if (x > 1000000) return 0;
    ++i;
  }
  if (i == 1 || x > 23) return 0;
  return i;
}

// Guesses how many characters form a zone abbreviation; 0 means none. "GMT+3" gives 3 + 2 = 5
// characters, since the hour belongs to the name.
std::size_t zoneNameLen(std::string_view v) {
  if (v.size() < 3) return 0;
  if (v.substr(0, 4) == "ChST" || v.substr(0, 4) == "MeST") return 4;
  if (v.substr(0, 3) == "GMT") return 3 + signedOffsetLen(v.substr(3));
  if (v[0] == '+' || v[0] == '-') return signedOffsetLen(v);
  std::size_t n = 0;
  while (n < 6 && n < v.size() && v[n] >= 'A' && v[n] <= 'Z') ++n;
  // Four- and five-letter names must end in T, with WITA as the exception. A count of 6 stands for
  // six or more capitals and is refused.
  switch (n) {
    case 3: return 3;
    case 4: return v[3] == 'T' || v.substr(0, 4) == "WITA" ? 4 : 0;
    case 5: return v[4] == 'T' ? 5 : 0;
    default: return 0;
  }
}

}  // namespace

plinthor::Result<Time> parseInLocation(std::string_view layout, std::string_view value, const LocPtr& loc) {
  // The views are consumed during parsing, so the original texts are kept for the error message.
  const std::string origLayout(layout), origValue(value);
  auto bad = [&] { return plinthor::fail("parsing time \"" + origValue + "\" as \"" + origLayout + "\": cannot parse"); };
  std::int64_t year = 0, nsec = 0;
  // -1 marks a date field the value did not supply; the defaults are filled in after the loop,
  // when it is known what was given.
  int month = -1, day = -1, yday = -1, hour = 0, min = 0, sec = 0;
  bool pmSet = false, amSet = false;
  LocPtr z;
  int zoneOffset = -1;
  std::string zoneName;
  while (true) {
    Chunk ch = nextChunk(layout);
    if (!skipLiteral(value, ch.prefix)) return bad();
    if (ch.std == kNone) {
      // Text remaining after the last layout element is an error, not ignored.
      if (!value.empty()) return bad();
      break;
    }
    layout = ch.rest;
    bool ok = true;
    switch (ch.std) {
      case kYear: {
        int n;
        if (value.size() < 2 || !digitAt(value, 0) || !digitAt(value, 1)) return bad();
        n = (value[0] - '0') * 10 + (value[1] - '0');
        value.remove_prefix(2);
        // Two-digit years pivot at 69: 69 means 1969 and 68 means 2068.
        year = n >= 69 ? n + 1900 : n + 2000;
        break;
      }
      case kLongYear:
        if (value.size() < 4 || !digitAt(value, 0)) return bad();
        year = 0;
        for (int i = 0; i < 4; ++i) {
          if (!digitAt(value, i)) return bad();
          year = year * 10 + (value[i] - '0');
        }
        value.remove_prefix(4);
        break;
      case kMonth:
      case kLongMonth: {
        int m = lookupName(value, ch.std == kMonth, kMonths);
        if (m < 0) return bad();
        month = m + 1;
        break;
      }
      case kNumMonth:
      case kZeroMonth:
        ok = getnum(value, ch.std == kZeroMonth, month) && month >= 1 && month <= 12;
        break;
      case kWeekDay:
      // The weekday has to be a known name, but it is not compared with the date.
      case kLongWeekDay: ok = lookupName(value, ch.std == kWeekDay, kDays) >= 0; break;
      case kDay:
      case kUnderDay:
      case kZeroDay:
        if (ch.std == kUnderDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        // Just the digits are checked here. Whether the day exists depends on month and year,
        // which may come later in the layout.
        ok = getnum(value, ch.std == kZeroDay, day);
        break;
      case kUnderYearDay:
      case kZeroYearDay:
        for (int i = 0; i < 2 && ch.std == kUnderYearDay && !value.empty() && value[0] == ' '; ++i)
          value.remove_prefix(1);
        ok = getnum3(value, ch.std == kZeroYearDay, yday) && yday >= 1 && yday <= 366;
        break;
      case kHour: ok = getnum(value, false, hour) && hour < 24; break;
      case kHour12:
      case kZeroHour12: ok = getnum(value, ch.std == kZeroHour12, hour) && hour <= 12; break;
      case kMinute:
      case kZeroMinute: ok = getnum(value, ch.std == kZeroMinute, min) && min < 60; break;
      case kSecond:
      case kZeroSecond:
        ok = getnum(value, ch.std == kZeroSecond, sec) && sec < 60;
        // Fractional seconds after the seconds are taken even when the layout has none.
        if (ok && value.size() >= 2 && (value[0] == '.' || value[0] == ',') && digitAt(value, 1)) {
          Chunk next = nextChunk(layout);
          // If the next directive is a fraction it will read these digits itself, so they are left
          // in place.
          if (next.std == kFrac0 || next.std == kFrac9) break;
          std::size_t n = 2;
          while (digitAt(value, n)) ++n;
          ok = parseNanos(value, n, nsec);
          value.remove_prefix(n);
        }
        break;
      case kPM:
      case kpm: {
        if (value.size() < 2) return bad();
        std::string_view p = value.substr(0, 2);
        const bool upper = ch.std == kPM;
        if (p == (upper ? "PM" : "pm")) {
          pmSet = true;
        } else if (p == (upper ? "AM" : "am")) {
          // The marker is only noted, because it may come before the hour in the layout.
          amSet = true;
        } else {
          return bad();
        }
        value.remove_prefix(2);
        break;
      }
      case kTZ: {
        if (value.size() >= 3 && value.substr(0, 3) == "UTC") {
          // Setting z fixes the result to UTC and takes precedence over any offset or name read
          // elsewhere.
          z = utc();
          value.remove_prefix(3);
          break;
        }
        std::size_t n = zoneNameLen(value);
        if (n == 0) return bad();
        zoneName = std::string(value.substr(0, n));
        value.remove_prefix(n);
        break;
      }
      case kFrac0: {
        // Zeros demand exactly that many digits after the separator.
        std::size_t nd = 1 + ch.digits;
        if (value.size() < nd) return bad();
        ok = parseNanos(value, nd, nsec);
        value.remove_prefix(nd);
        break;
      }
      case kFrac9: {
        // Nines make the fraction optional, and the number of nines does not limit how many digits
        // are accepted.
        if (value.size() < 2 || (value[0] != '.' && value[0] != ',') || !digitAt(value, 1)) break;
        std::size_t i = 0;
        while (digitAt(value, i + 1)) ++i;
        ok = parseNanos(value, 1 + i, nsec);
        value.remove_prefix(1 + i);
        break;
      }
      default: {  // numeric offsets
        if (isISO(ch.std) && !value.empty() && value[0] == 'Z') {
          value.remove_prefix(1);
          z = utc();
          break;
        }
        // Minutes and seconds start as "00" so that the shorter forms pass through the same
        // conversion below.
        std::string_view sign, hh, mm = "00", ss = "00";
        if (ch.std == kISO8601ColonTZ || ch.std == kNumColonTZ) {
          if (value.size() < 6 || value[3] != ':') return bad();
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2);
          value.remove_prefix(6);
        } else if (ch.std == kNumShortTZ || ch.std == kISO8601ShortTZ) {
          if (value.size() < 3) return bad();
          sign = value.substr(0, 1), hh = value.substr(1, 2);
          value.remove_prefix(3);
        } else if (ch.std == kISO8601ColonSecondsTZ || ch.std == kNumColonSecondsTZ) {
          if (value.size() < 9 || value[3] != ':' || value[6] != ':') return bad();
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(4, 2), ss = value.substr(7, 2);
          value.remove_prefix(9);
        } else if (ch.std == kISO8601SecondsTZ || ch.std == kNumSecondsTZ) {
          if (value.size() < 7) return bad();
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2), ss = value.substr(5, 2);
          value.remove_prefix(7);
        } else {
          if (value.size() < 5) return bad();
          sign = value.substr(0, 1), hh = value.substr(1, 2), mm = value.substr(3, 2);
          value.remove_prefix(5);
        }
        int h, m, s;
        // Each part must be exactly two digits; this is also what rejects stray characters cut out
        // by position.
        if (!getnum(hh, true, h) || !getnum(mm, true, m) || !getnum(ss, true, s)) return bad();
        if (h > 24 || m > 60 || s > 60) return bad();
        zoneOffset = (h * 60 + m) * 60 + s;
        if (sign == "-") {
          zoneOffset = -zoneOffset;
        } else if (sign != "+") {
          return bad();
        }
      }
    }
    if (!ok) return bad();
  }
  // 12 PM stays 12, 12 AM becomes 0 and 3 PM becomes 15.
  if (pmSet && hour < 12) hour += 12;
  if (amSet && hour == 12) hour = 0;
  if (yday >= 0) {
    int m = 0, d = 0;
    if (isLeap(year) ? yday > 366 : yday > 365) return bad();
    int rem = yday;
    // Takes off whole months until the rest fits. Day 60 leaves 29 after January, which is 29
    // February in 2024; in 2023 February takes 28 more and leaves 1 March.
    for (m = 1; m <= 12 && rem > daysIn(m, year); ++m) rem -= daysIn(m, year);
    d = rem;
    // A month or day given next to the day of the year has to agree with it.
    if ((month >= 0 && month != m) || (day >= 0 && day != d)) return bad();
    month = m;
    day = d;
  } else {
    if (month < 0) month = 1;
    if (day < 0) day = 1;
  }
  // A missing year is 0, which counts as a leap year, so 29 February without a year is accepted.
  if (day < 1 || day > daysIn(month, year)) return bad();

  if (z) return makeDate(year, month, day, hour, min, sec, nsec, z);
  if (zoneOffset != -1) {
    // The fields are first read as UTC, then the offset is subtracted: 12:00 at +05:30 is 12:00
    // minus 19800 seconds, or 06:30 UTC.
    Time t = makeDate(year, month, day, hour, min, sec, nsec, utc());
    t.sec -= zoneOffset;
    ZoneAt at = loc->lookup(t.sec);
    // The caller's location is kept if it had that offset, and that name if one was given, at this
    // instant; otherwise the time gets a fixed zone of its own.
    if (at.offset == zoneOffset && (zoneName.empty() || at.name == zoneName)) {
      t.loc = loc;
      return t;
    }
    t.loc = fixedZone(zoneName, zoneOffset);
    return t;
  }
  if (!zoneName.empty()) {
    Time t = makeDate(year, month, day, hour, min, sec, nsec, utc());
    // An abbreviation has meaning only within a location, so loc is asked for its offset first.
    if (auto off = loc->lookupName(zoneName, t.sec)) {
      t.sec -= *off;
      t.loc = loc;
      return t;
    }
    int offset = 0;
    // An unknown abbreviation is kept as a zone with offset 0, except that "GMT+3" carries its own
    // hours and gives 10800.
    if (zoneName.size() > 3 && zoneName.substr(0, 3) == "GMT") offset = std::atoi(zoneName.c_str() + 3) * 3600;
    t.loc = fixedZone(zoneName, offset);
    return t;
  }
  return makeDate(year, month, day, hour, min, sec, nsec, loc);
}

// ---- durations ----

plinthor::Result<std::int64_t> parseDuration(std::string_view s) {
  const std::string orig(s);
  auto invalid = [&] { return plinthor::fail("time: invalid duration \"" + orig + "\""); };
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Zero is the one number accepted without a unit.
  if (s == "0") return std::int64_t{0};
  if (s.empty()) return invalid();
  std::uint64_t total = 0;
  // 2^63 is the magnitude of the smallest 64-bit value. It is allowed while summing and refused at
  // the end unless the sign is negative.
  constexpr std::uint64_t kMax = std::uint64_t{1} << 63;
  while (!s.empty()) {
    if (!(s[0] == '.' || digitAt(s, 0))) return invalid();
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; digitAt(s, i); ++i) {
      // Tested before multiplying, since the unsigned product could wrap around and slip past the
      // comparison after it.
      if (v > (kMax - 1) / 10) return plinthor::fail("time: invalid duration \"" + orig + "\"");
      v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (v > kMax) return invalid();
    }
    const bool pre = i > 0;
    s.remove_prefix(i);
    std::uint64_t frac = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      std::size_t j = 0;
      bool overflow = false;
      for (; digitAt(s, j); ++j) {
        // Once the fraction has used up its precision, further digits are consumed but no longer
        // counted.
        if (overflow) continue;
        if (frac > (kMax - 1) / 10) {
          overflow = true;
          continue;
        }
        frac = frac * 10 + static_cast<std::uint64_t>(s[j] - '0');
        scale *= 10;
      }
      post = j > 0;
      s.remove_prefix(j);
    }
    // Digits on one side of the point are enough, so "1.s" and ".5s" pass, but a lone point does
    // not.
    if (!pre && !post) return invalid();
    // The unit is everything up to the next digit or point, so "1h30m" splits after the h.
    std::size_t u = 0;
    while (u < s.size() && s[u] != '.' && !digitAt(s, u)) ++u;
    if (u == 0) return plinthor::fail("time: missing unit in duration \"" + orig + "\"");
    const std::string_view unit = s.substr(0, u);
    std::uint64_t mult;
    // Microseconds have three spellings, since Unicode has both a micro sign and a Greek mu.
    if (unit == "ns") mult = 1;
    else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") mult = 1000;
    else if (unit == "ms") mult = 1000000;
    else if (unit == "s") mult = 1000000000;
    else if (unit == "m") mult = 60000000000ULL;
    else if (unit == "h") mult = 3600000000000ULL;
    else return plinthor::fail("time: unknown unit \"" + std::string(unit) + "\" in duration \"" + orig + "\"");
    s.remove_prefix(u);
    if (v > kMax / mult) return invalid();
    v *= mult;
    if (frac > 0) {
      // In "1.5h" frac is 5 and scale is 10, so 5 * 360000000000 adds 30 minutes to the hour.
      v += static_cast<std::uint64_t>(static_cast<double>(frac) * (static_cast<double>(mult) / scale));
      if (v > kMax) return invalid();
    }
    total += v;
    if (total > kMax) return invalid();
  }
  // The unsigned negation yields the smallest 64-bit value when total is 2^63.
  if (neg) return static_cast<std::int64_t>(0 - total);
  if (total > kMax - 1) return invalid();
  return static_cast<std::int64_t>(total);
}

std::string durationString(std::int64_t d) {
  if (d == 0) return "0s";
  const bool neg = d < 0;
  std::uint64_t u = neg ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
  // Digits come off from the right and are kept from the first non-zero one on. 1500 with three
  // places gives "1.5" and 2000 gives "2".
  auto frac = [](std::uint64_t v, int prec, std::string& out) {
    // v with `prec` decimal places, trailing zeros (and a bare point) dropped.
    std::string digits;
    bool print = false;
    for (int i = 0; i < prec; ++i) {
      int digit = static_cast<int>(v % 10);
      print = print || digit != 0;
      if (print) digits.insert(digits.begin(), static_cast<char>('0' + digit));
      v /= 10;
    }
    out = std::to_string(v) + (digits.empty() ? "" : "." + digits);
  };
  std::string s;
  // Below one second a single smaller unit is chosen, so 1500 prints as 1.5 microseconds and not
  // as a tiny fraction of a second.
  if (u < 1000000000) {
    int prec;
    const char* unit;
    if (u < 1000) {
      prec = 0, unit = "ns";
    } else if (u < 1000000) {
      prec = 3, unit = "\xC2\xB5s";
    } else {
      prec = 6, unit = "ms";
    }
    frac(u, prec, s);
    s += unit;
  } else {
    std::string secs;
    frac(u % 60000000000ULL, 9, secs);
    s = secs + "s";
    u /= 60000000000ULL;
    if (u > 0) {
      // Larger units appear only when needed, but the smaller ones after them stay even at zero:
      // 5400 seconds leave "0s", then 90 minutes give "30m0s" and finally "1h30m0s".
      s = std::to_string(u % 60) + "m" + s;
      u /= 60;
      if (u > 0) s = std::to_string(u) + "h" + s;
    }
  }
  return neg ? "-" + s : s;
}

// Rounds to the nearest multiple of m, with halves going away from zero: 150 to a multiple of 100
// gives 200 and -150 gives -200. A zero or negative m returns d unchanged.
std::int64_t roundDuration(std::int64_t d, std::int64_t m) {
  if (m <= 0) return d;
  std::int64_t r = d % m;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMaxD = std::numeric_limits<std::int64_t>::max();
  if (d < 0) {
    r = -r;
    if (r + r < m) return d + r;
    if (d - m + r < d) return d - m + r;
    return kMin;
  }
  if (r + r < m) return d - r;
  if (d + m - r > d) return d + m - r;
  return kMaxD;
}

// ---- the template value ----

namespace {

// time.Month and time.Weekday: integers that print as names.
class NamedInt : public value::Object {
 public:
  // Holds just the type name and the text to print. The object reports its kind as int but stores
  // no number.
  NamedInt(std::string type, std::string text) : type_(std::move(type)), text_(std::move(text)) {}
  std::string typeName() const override { return type_; }
  std::string kindName() const override { return "int"; }
  std::string defaultText() const override { return text_; }

 private:
  std::string type_, text_;
};

class LocationObject : public value::Object {
 public:
  // Shares the location with the instant it came from and prints as that location's name.
  explicit LocationObject(LocPtr l) : l_(std::move(l)) {}
  std::string typeName() const override { return "*time.Location"; }
  std::string defaultText() const override { return l_->name; }

 private:
  LocPtr l_;
};

// Accepts signed and unsigned integer values alike; nullopt lets the caller name the type it
// expected in the error.
std::optional<std::int64_t> intArg(const value::Value& v) {
  if (v.isSignedInt()) return v.asInt();
  if (v.isUnsignedInt()) return static_cast<std::int64_t>(v.asUint());
  return std::nullopt;
}

plinthor::Error wrongArg(const std::string& want, const value::Value& got) {
  return plinthor::Error("wrong type for value; expected " + want + "; got " + got.typeName());
}

}  // namespace

value::Value timeValue(Time t) { return value::Value::object(std::make_shared<TimeObject>(std::move(t))); }

// The returned pointer leads into the object held by v, so it must not be kept longer than that
// object. Null means v is not a time.
const Time* asTime(const value::Value& v) {
  if (!v.isObject()) return nullptr;
  auto* o = dynamic_cast<const TimeObject*>(v.asObject().get());
  return o ? &o->time() : nullptr;
}

// Answers Go's argument-free time methods as if they were fields; call() falls back to it, so both
// spellings in a template give the same value. An unknown name gives nullopt.
std::optional<value::Value> TimeObject::field(std::string_view name) const {
  using value::Value;
  const Civil c = civil(t_);
  if (name == "Year") return Value::integer(c.year);
  if (name == "Month") return Value::object(std::make_shared<NamedInt>("time.Month", kMonths[c.month - 1]));
  if (name == "Day") return Value::integer(c.day);
  if (name == "Hour") return Value::integer(c.hour);
  if (name == "Minute") return Value::integer(c.minute);
  if (name == "Second") return Value::integer(c.second);
  if (name == "Nanosecond") return Value::integer(t_.nsec);
  if (name == "YearDay") return Value::integer(c.yday);
  if (name == "Weekday") return Value::object(std::make_shared<NamedInt>("time.Weekday", kDays[c.weekday]));
  if (name == "Unix") return Value::int64(t_.sec);
  // As nsec is never negative, this rounds down before 1970 too: second -1 with 999999999
  // nanoseconds gives -1000 + 999 = -1.
  if (name == "UnixMilli") return Value::int64(t_.sec * 1000 + t_.nsec / 1000000);
  if (name == "UnixMicro") return Value::int64(t_.sec * 1000000 + t_.nsec / 1000);
  if (name == "UnixNano") return Value::int64(t_.sec * 1000000000 + t_.nsec);
  if (name == "String") return Value::string(toString(t_));
  // This is 1 January of year 1 at midnight UTC, Go's zero time, and not the Unix epoch.
  if (name == "IsZero") return Value::boolean(t_.sec == -62135596800 && t_.nsec == 0);
  if (name == "Location") return Value::object(std::make_shared<LocationObject>(t_.loc));
  if (name == "UTC" || name == "Local" || name == "Round" || name == "Truncate") {
    Time t = t_;
    // Dropping the monotonic reading keeps the "m=" suffix out of the converted time's text.
    t.mono.reset();
    if (name == "UTC") t.loc = utc();
    if (name == "Local") t.loc = local();
    if (name == "Round" || name == "Truncate") return std::nullopt;
    return timeValue(std::move(t));
  }
  return std::nullopt;
}

// The outer nullopt says there is no such method, while an error inside the result says the method
// exists but was called wrongly.
std::optional<plinthor::Result<value::Value>> TimeObject::call(std::string_view name,
                                                              std::span<const value::Value> args) const {
  using value::Value;
  // Returns an error on a mismatch and nothing when the count fits. It has to run before args is
  // indexed.
  auto arity = [&](std::size_t n) -> std::optional<plinthor::Error> {
    if (args.size() == n) return std::nullopt;
    return plinthor::Error("wrong number of args for " + std::string(name) + ": want " + std::to_string(n) +
                           " got " + std::to_string(args.size()));
  };
  if (name == "Format") {
    if (auto e = arity(1)) return plinthor::Result<Value>(plinthor::fail(*e));
    if (!args[0].isString()) return plinthor::Result<Value>(plinthor::fail(wrongArg("string", args[0])));
    return plinthor::Result<Value>(Value::string(format(t_, args[0].asString())));
  }
  if (name == "Add") {
    if (auto e = arity(1)) return plinthor::Result<Value>(plinthor::fail(*e));
    auto d = intArg(args[0]);
    if (!d) return plinthor::Result<Value>(plinthor::fail(wrongArg("time.Duration", args[0])));
    return plinthor::Result<Value>(timeValue(addDuration(t_, *d)));
  }
  if (name == "AddDate") {
    if (auto e = arity(3)) return plinthor::Result<Value>(plinthor::fail(*e));
    std::int64_t v[3];
    for (int i = 0; i < 3; ++i) {
      auto a = intArg(args[i]);
      if (!a) return plinthor::Result<Value>(plinthor::fail(wrongArg("int", args[i])));
      v[i] = *a;
    }
    // Works on calendar fields, not seconds, so the wall clock hour survives a daylight change. 31
    // January 2023 plus one month asks makeDate for 31 February and gets 3 March.
    const Civil c = civil(t_);
    return plinthor::Result<Value>(timeValue(makeDate(c.year + v[0], static_cast<int>(c.month + v[1]),
                                                      static_cast<int>(c.day + v[2]), c.hour, c.minute, c.second,
                                                      t_.nsec, t_.loc)));
  }
  if (name == "Before" || name == "After" || name == "Equal") {
    if (auto e = arity(1)) return plinthor::Result<Value>(plinthor::fail(*e));
    const Time* o = asTime(args[0]);
    if (!o) return plinthor::Result<Value>(plinthor::fail(wrongArg("time.Time", args[0])));
    // Compares the instants alone, so the same moment in two zones is equal, and monotonic
    // readings play no part.
    auto key = [](const Time& t) { return std::make_pair(t.sec, t.nsec); };
    bool r = name == "Before" ? key(t_) < key(*o) : name == "After" ? key(*o) < key(t_) : key(t_) == key(*o);
    return plinthor::Result<Value>(Value::boolean(r));
  }
  if (args.empty()) {
    if (auto f = field(name)) return plinthor::Result<Value>(std::move(*f));
  }
  return std::nullopt;
}

}  // namespace gotime
