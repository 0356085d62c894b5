/*
 * Cuts a layout string into elements and prints a time through them. format converts the instant
 * to calendar fields once, then repeatedly asks nextChunk for the leading literal text and the
 * next element, appends both, and goes on with the rest until no element is left. The chunks are
 * views into the layout, so its text must outlive them. toString is format with a fixed layout
 * plus the monotonic reading, when there is one.
 */
#include "gotime/layout.h"

#include <algorithm>
#include <cstdlib>

#include "gotime/calendar.h"
#include "gotime/time.h"

namespace gotime {

namespace {

// Keeps a short name from matching inside a longer word: "Jan" in "Janet" stays literal text.
bool lowerAt(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= 'a' && s[i] <= 'z'; }

}  // namespace

// Returns the leftmost element. Where several elements start alike, the longer spelling is tested
// first, since the first match wins; with "2" ahead of "2006", a year would be read as a day
// followed by "006".
Chunk nextChunk(std::string_view l) {
  auto at = [&](std::size_t i, std::size_t n, Std s) { return Chunk{l.substr(0, i), s, 0, '.', l.substr(i + n)}; };
  auto has = [&](std::size_t i, std::string_view w) { return l.substr(i, w.size()) == w; };
  for (std::size_t i = 0; i < l.size(); ++i) {
    switch (l[i]) {
      case 'J':
        if (has(i, "January")) return at(i, 7, kLongMonth);
        if (has(i, "Jan") && !lowerAt(l, i + 3)) return at(i, 3, kMonth);
        break;
      case 'M':
        if (has(i, "Monday")) return at(i, 6, kLongWeekDay);
        if (has(i, "Mon") && !lowerAt(l, i + 3)) return at(i, 3, kWeekDay);
        if (has(i, "MST")) return at(i, 3, kTZ);
        break;
      case '0':
        // "01" to "06" index the table by their second digit, so "01" gives kZeroMonth and "06"
        // gives kYear. "002" has '0' there and falls through to the next test.
        if (i + 1 < l.size() && l[i + 1] >= '1' && l[i + 1] <= '6') {
          static constexpr Std zeros[] = {kZeroMonth, kZeroDay, kZeroHour12, kZeroMinute, kZeroSecond, kYear};
          return at(i, 2, zeros[l[i + 1] - '1']);
        }
        if (has(i, "002")) return at(i, 3, kZeroYearDay);
        break;
      case '1':
        if (has(i, "15")) return at(i, 2, kHour);
        return at(i, 1, kNumMonth);
      case '2':
        if (has(i, "2006")) return at(i, 4, kLongYear);
        return at(i, 1, kDay);
      case '_':
        if (has(i, "_2")) {
          // In "_2006" the underscore is literal text, so it goes into the prefix and the element
          // is the four-digit year, not a space-padded day followed by "006".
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
        // A fraction is a separator and a run of one repeated digit, 0 or 9, with no other digit
        // after it. ".000 " gives a width of 3, while in ".05" the 5 ends the run, so the dot
        // stays literal and "05" is found next as the seconds.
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
  // Negating in unsigned arithmetic also handles the lowest int64 value, whose magnitude does not
  // fit in int64.
  std::uint64_t u = neg ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + u % 10));
    u /= 10;
  } while (u != 0);
  // The minus sign does not count toward the width: -5 with width 4 gives "-0005".
  if (neg) b += '-';
  for (int i = static_cast<int>(digits.size()); i < width; ++i) b += '0';
  b += digits;
}

// Relies on the ISO elements standing together in Std, from kISO8601TZ to kISO8601ColonSecondsTZ;
// reordering the enum would break it.
bool isISO(Std s) { return s >= kISO8601TZ && s <= kISO8601ColonSecondsTZ; }
bool isColon(Std s) {
  return s == kISO8601ColonTZ || s == kNumColonTZ || s == kISO8601ColonSecondsTZ || s == kNumColonSecondsTZ;
}
bool hasSeconds(Std s) {
  return s == kISO8601SecondsTZ || s == kNumSecondsTZ || s == kISO8601ColonSecondsTZ || s == kNumColonSecondsTZ;
}

namespace {

// Pads nsec to nine digits and cuts it to the layout's width without rounding. For 120000000,
// ".000" prints ".120" and ".999" prints ".12". A kFrac9 fraction whose kept digits are all zero
// prints nothing, not even the separator.
void appendNano(std::string& b, int nsec, const Chunk& c) {
  const bool trim = c.std == kFrac9;
  if (trim && (c.digits == 0 || nsec == 0)) return;
  std::string d;
  appendInt(d, nsec, 9);
  d.resize(std::min<std::size_t>(d.size(), c.digits));
  if (trim) {
    while (!d.empty() && d.back() == '0') d.pop_back();
    if (d.empty()) return;
  }
  b += c.sep;
  b += d;
}

}  // namespace

std::string format(const Time& t, std::string_view layout) {
  const Civil c = civil(t);
  std::string b;
  while (!layout.empty()) {
    Chunk ch = nextChunk(layout);
    b += ch.prefix;
    if (ch.std == kNone) break;
    layout = ch.rest;
    const int off = c.zone.offset;
    switch (ch.std) {
      // Adding 100 keeps the two digits non-negative for years below zero: year -1 prints 99.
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
        // Both tests apply to a one-digit day, so 7 gets two spaces and 42 gets one, for a
        // constant width of three.
        if (c.yday < 100) b += ' ';
        if (c.yday < 10) b += ' ';
        appendInt(b, c.yday, 0);
        break;
      case kZeroYearDay: appendInt(b, c.yday, 3); break;
      case kHour: appendInt(b, c.hour, 2); break;
      // Hours 0 and 12 both print as 12; 13 prints as 1.
      case kHour12: appendInt(b, c.hour % 12 == 0 ? 12 : c.hour % 12, 0); break;
      case kZeroHour12: appendInt(b, c.hour % 12 == 0 ? 12 : c.hour % 12, 2); break;
      case kMinute: appendInt(b, c.minute, 0); break;
      case kZeroMinute: appendInt(b, c.minute, 2); break;
      case kSecond: appendInt(b, c.second, 0); break;
      case kZeroSecond: appendInt(b, c.second, 2); break;
      case kPM: b += c.hour >= 12 ? "PM" : "AM"; break;
      case kpm: b += c.hour >= 12 ? "pm" : "am"; break;
      case kTZ:
        // A zone without an abbreviation prints its offset as hours and minutes instead: -12600
        // seconds is -210 minutes, printed "-0330".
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
        // The test is on the offset, not on the zone's identity, so any zone at offset zero prints
        // Z here.
        if (off == 0 && isISO(ch.std)) {
          b += 'Z';
          break;
        }
        // Works in whole minutes: an offset of -12600 gives 210 after the minus sign, so "-07:00"
        // prints "-03:30" and "-07" prints just "-03".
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

std::string toString(const Time& t) {
  std::string s = format(t, "2006-01-02 15:04:05.999999999 -0700 MST");
  if (t.mono) {
    // The monotonic reading is in nanoseconds and is shown as signed seconds with nine decimals:
    // 1500000000 prints " m=+1.500000000".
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

}  // namespace gotime
