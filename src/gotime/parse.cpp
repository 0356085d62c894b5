/*
 * Reads a time from text by walking the layout and the value side by side. For each chunk from
 * nextChunk, parseInLocation matches the literal text, then lets the element consume its part of
 * the value from the front. Fields are only collected in the loop; the AM/PM shift, the day of the
 * year, the day's range and the zone are settled afterwards, because elements may come in any
 * order. The small parsers take the value by reference and leave it unchanged when they fail,
 * apart from skipLiteral.
 */
#include "gotime/time.h"

#include <algorithm>
#include <cstdlib>

#include "gotime/calendar.h"
#include "gotime/layout.h"

namespace gotime {

namespace {

// Matches a name at the start of v, ignoring ASCII case, and returns its index or -1. With abbrev
// only three letters are compared and consumed, so "January" read as a short month leaves "uary"
// behind for the next literal to reject.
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
  if (!digitAt(v, 0)) return false;
  if (!digitAt(v, 1)) {
    if (fixed) return false;
    out = v[0] - '0';
    v.remove_prefix(1);
    return true;
  }
  // Two digits are taken whenever they are there, even if not demanded: "123" yields 12 and leaves
  // "3".
  out = (v[0] - '0') * 10 + (v[1] - '0');
  v.remove_prefix(2);
  return true;
}

// Takes up to three digits; `fixed` demands all three, so "45" passes only without it.
bool getnum3(std::string_view& v, bool fixed, int& out) {
  int n = 0, i = 0;
  for (; i < 3 && digitAt(v, i); ++i) n = n * 10 + (v[i] - '0');
  if (i == 0 || (fixed && i != 3)) return false;
  out = n;
  v.remove_prefix(i);
  return true;
}

// A run of spaces in the layout matches one or more spaces in the value, or none if the value has
// already ended. Other characters must match exactly.
bool skipLiteral(std::string_view& v, std::string_view prefix) {
  auto cutspace = [](std::string_view s) {
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
    return s;
  };
  while (!prefix.empty()) {
    if (prefix[0] == ' ') {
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

// n counts the separator as well as the digits. Digits beyond the ninth must still be digits but
// are dropped. For ".25" n is 3, x is 25 after the loop, and seven multiplications by ten make it
// 250000000.
bool parseNanos(std::string_view v, std::size_t n, std::int64_t& ns) {
  if (v.empty() || (v[0] != '.' && v[0] != ',')) return false;
  std::size_t digits = std::min<std::size_t>(n, 10) - 1;
  std::int64_t x = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (!digitAt(v, i)) return false;
    if (i <= 9) x = x * 10 + (v[i] - '0');
  }
  for (std::size_t i = digits; i < 9; ++i) x *= 10;
  ns = x;
  return true;
}

// Returns the length of a sign and an hour count up to 23, or 0 if there is none.
std::size_t signedOffsetLen(std::string_view v) {
  if (v.empty() || (v[0] != '-' && v[0] != '+')) return 0;
  std::size_t i = 1;
  std::int64_t x = 0;
  while (i < v.size() && digitAt(v, i)) {
    x = x * 10 + (v[i] - '0');
    // Stopping here keeps a long run of digits from overflowing x.
    if (x > 1000000) return 0;
    ++i;
  }
  if (i == 1 || x > 23) return 0;
  return i;
}

// Returns how many characters at the front form a zone abbreviation, or 0 for none. "GMT" may
// carry an offset, so "GMT-8" gives 5, and a bare "+03" counts as a name as well.
std::size_t zoneNameLen(std::string_view v) {
  if (v.size() < 3) return 0;
  // These two contain lower-case letters, which the scan for capitals below would stop at.
  if (v.substr(0, 4) == "ChST" || v.substr(0, 4) == "MeST") return 4;
  if (v.substr(0, 3) == "GMT") return 3 + signedOffsetLen(v.substr(3));
  if (v[0] == '+' || v[0] == '-') return signedOffsetLen(v);
  std::size_t n = 0;
  while (n < 6 && n < v.size() && v[n] >= 'A' && v[n] <= 'Z') ++n;
  // Four or five letters must end in T, "WITA" excepted. The scan goes up to six so that a longer
  // run is refused rather than cut to five.
  switch (n) {
    case 3: return 3;
    case 4: return v[3] == 'T' || v.substr(0, 4) == "WITA" ? 4 : 0;
    case 5: return v[4] == 'T' ? 5 : 0;
    default: return 0;
  }
}

}  // namespace

plinthor::Result<Time> parseInLocation(std::string_view layout, std::string_view value, const LocPtr& loc) {
  // layout and value shrink as they are consumed, so the error message needs copies of the full
  // texts.
  const std::string origLayout(layout), origValue(value);
  auto bad = [&] { return plinthor::fail("parsing time \"" + origValue + "\" as \"" + origLayout + "\": cannot parse"); };
  std::int64_t year = 0, nsec = 0;
  // For month, day and yday, -1 means the value did not give them, which the code after the loop
  // must tell apart from a real number.
  int month = -1, day = -1, yday = -1, hour = 0, min = 0, sec = 0;
  bool pmSet = false, amSet = false;
  LocPtr z;
  int zoneOffset = -1;
  std::string zoneName;
  while (true) {
    Chunk ch = nextChunk(layout);
    if (!skipLiteral(value, ch.prefix)) return bad();
    if (ch.std == kNone) {
      // Text left over once the layout is used up is an error.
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
        // Two digits cover 1969 to 2068: 69 becomes 1969 and 68 becomes 2068.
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
      case kLongWeekDay: ok = lookupName(value, ch.std == kWeekDay, kDays) >= 0; break;
      case kDay:
      case kUnderDay:
      case kZeroDay:
        if (ch.std == kUnderDay && !value.empty() && value[0] == ' ') value.remove_prefix(1);
        // The day's range is checked after the loop, when month and year are known.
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
          // If the layout's next element is itself a fraction, the digits are left for it.
          // Otherwise they are consumed here, so "15:04:05" accepts "10:20:30.25" and sets nsec to
          // 250000000.
          Chunk next = nextChunk(layout);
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
          amSet = true;
        } else {
          return bad();
        }
        value.remove_prefix(2);
        break;
      }
      case kTZ: {
        if (value.size() >= 3 && value.substr(0, 3) == "UTC") {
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
        // The width is exact: ".000" needs a separator and three digits, and a fourth digit is
        // left for the next literal to reject.
        std::size_t nd = 1 + ch.digits;
        if (value.size() < nd) return bad();
        ok = parseNanos(value, nd, nsec);
        value.remove_prefix(nd);
        break;
      }
      case kFrac9: {
        // A kFrac9 fraction is optional; when none is there, nothing is consumed and nsec keeps
        // its value.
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
        // Forms without minutes or seconds keep "00", so all the forms go through the same digit
        // checks below.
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
        if (!getnum(hh, true, h) || !getnum(mm, true, m) || !getnum(ss, true, s)) return bad();
        if (h > 24 || m > 60 || s > 60) return bad();
        // "-03:30" gives (3 * 60 + 30) * 60 = 12600, then -12600.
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
  // Done after the loop because the marker may come before the hour. 12 PM stays 12, 12 AM becomes
  // 0, and 1 PM becomes 13.
  if (pmSet && hour < 12) hour += 12;
  if (amSet && hour == 12) hour = 0;
  if (yday >= 0) {
    int m = 0, d = 0;
    if (isLeap(year) ? yday > 366 : yday > 365) return bad();
    int rem = yday;
    // Takes off whole months until the rest fits into one. Day 60 leaves 29 after January: in a
    // leap year that is 29 February, otherwise February's 28 go too and it is 1 March.
    for (m = 1; m <= 12 && rem > daysIn(m, year); ++m) rem -= daysIn(m, year);
    d = rem;
    // A month or day that was also given must agree with the day of the year.
    if ((month >= 0 && month != m) || (day >= 0 && day != d)) return bad();
    month = m;
    day = d;
  } else {
    if (month < 0) month = 1;
    if (day < 0) day = 1;
  }
  // makeDate would roll 30 February over into March, so such a day has to be refused here.
  if (day < 1 || day > daysIn(month, year)) return bad();

  // An explicit UTC, from "UTC" or an ISO "Z", takes precedence over any offset or abbreviation
  // that was read.
  if (z) return makeDate(year, month, day, hour, min, sec, nsec, z);
  if (zoneOffset != -1) {
    // The fields are first read as UTC and the offset is then taken off: 12:00 at -18000 becomes
    // 17:00 UTC. The given location is kept if it has the same offset at that instant, and the
    // same abbreviation if one was read; otherwise a fixed zone carries the offset.
    Time t = makeDate(year, month, day, hour, min, sec, nsec, utc());
    t.sec -= zoneOffset;
    ZoneAt at = loc->lookup(t.sec);
    if (at.offset == zoneOffset && (zoneName.empty() || at.name == zoneName)) {
      t.loc = loc;
      return t;
    }
    t.loc = fixedZone(zoneName, zoneOffset);
    return t;
  }
  if (!zoneName.empty()) {
    Time t = makeDate(year, month, day, hour, min, sec, nsec, utc());
    // t.sec still holds the wall-clock reading, which is what Location::lookupName expects; the
    // offset it finds turns that into the instant.
    if (auto off = loc->lookupName(zoneName, t.sec)) {
      t.sec -= *off;
      t.loc = loc;
      return t;
    }
    int offset = 0;
    if (zoneName.size() > 3 && zoneName.substr(0, 3) == "GMT") offset = std::atoi(zoneName.c_str() + 3) * 3600;
    t.loc = fixedZone(zoneName, offset);
    return t;
  }
  // With no zone in the text, the fields are wall-clock time in the given location.
  return makeDate(year, month, day, hour, min, sec, nsec, loc);
}

}  // namespace gotime
