/*
 * Parses a TZ rule string and works out which offset applies at a given second. The parsing
 * helpers take the text by reference and cut what they have read off its front, so tzset has to
 * call them in the order of the grammar: name, offset, second name, optional offset, two rules.
 * ruleTime then places both rules in the year of the queried second, and comparing that second
 * with the two moments picks the span to return. A parse failure at any step ends in an empty
 * result, with the text possibly half consumed.
 */
#include "gotime/zone_rules.h"

#include <string>
#include <utility>

#include "gotime/calendar.h"

namespace gotime {

namespace {

struct Rule {
  char kind = 'M';  // 'J' julian day without Feb 29, 'D' zero-based day of year, 'M' month.week.day
  int day = 0, week = 0, mon = 0;
  int time = 7200;
};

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
  // An unquoted name needs three characters, so "AB3" fails. A name in angle brackets skips this
  // test and may hold digits and signs, as in "<+03>-3".
  if (i < 3) return false;
  out = std::string(s.substr(0, i));
  s.remove_prefix(i);
  return true;
}

bool tzNum(std::string_view& s, int min, int max, int& out) {
  std::size_t i = 0;
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    // Checked after each digit, so v is at most max before the next multiplication and a long run
    // of digits can't overflow.
    if (v > max) return false;
    ++i;
  }
  if (i == 0 || v < min) return false;
  out = v;
  s.remove_prefix(i);
  return true;
}

bool tzOffset(std::string_view& s, int& out) {
  if (s.empty()) return false;
  int sign = 1;
  if (s[0] == '+' || s[0] == '-') {
    sign = s[0] == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  int h = 0, m = 0, sec = 0;
  if (!tzNum(s, 0, 24 * 7, h)) return false;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    if (!tzNum(s, 0, 59, m)) return false;
    if (!s.empty() && s[0] == ':') {
      s.remove_prefix(1);
      if (!tzNum(s, 0, 59, sec)) return false;
    }
  }
  // The sign covers minutes and seconds too: "-1:30" gives -(3600 + 1800) = -5400.
  out = sign * (h * 3600 + m * 60 + sec);
  return true;
}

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
    // Day 60 means March 1 in every year: index 59 normally, 60 when February 29 comes before it.
    d = r.day - 1 + (isLeap(year) && r.day >= 60 ? 1 : 0);
  } else if (r.kind == 'D') {
    d = r.day;
  } else {
    const std::int64_t first = daysFromCivil(year, r.mon, 1);
    const int dow = static_cast<int>(((first % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    int dm = r.day - dow;
    if (dm < 0) dm += 7;
    // Week 5 means the last such weekday of the month. For M3.5.0 in 2023, March 1 is a Wednesday,
    // so dm starts at 0 - 3 + 7 = 4 and goes to 11, 18 and 25; 32 would leave the month, which
    // makes it March 26.
    for (int i = 1; i < r.week; ++i) {
      if (dm + 7 >= daysIn(r.mon, year)) break;
      dm += 7;
    }
    d = first - daysFromCivil(year, 1, 1) + dm;
  }
  // r.time is wall clock time under the offset in force before the change, so that offset is what
  // the caller passes: 02:00 at +3600 is 01:00 UTC.
  return d * kSecsPerDay + r.time - off;
}

}  // namespace

std::optional<ZoneAt> tzset(std::string_view s, std::int64_t lastTx, std::int64_t sec) {
  std::string stdName, dstName;
  int stdOff = 0, dstOff = 0;
  if (!tzName(s, stdName) || !tzOffset(s, stdOff)) return std::nullopt;
  // The text counts west of Greenwich as positive, the result counts east: "CET-1" reads as -3600
  // and becomes 3600.
  stdOff = -stdOff;
  if (s.empty() || s[0] == ',') return ZoneAt{stdName, stdOff, lastTx, kOmega, false};
  if (!tzName(s, dstName)) return std::nullopt;
  if (s.empty() || s[0] == ',') {
    dstOff = stdOff + 3600;
  } else {
    if (!tzOffset(s, dstOff)) return std::nullopt;
    dstOff = -dstOff;
  }
  std::string_view rules = s.empty() ? std::string_view(",M3.2.0,M11.1.0") : s;
  if (rules[0] != ',' && rules[0] != ';') return std::nullopt;
  rules.remove_prefix(1);
  Rule a, b;
  if (!tzRule(rules, a) || rules.empty() || rules[0] != ',') return std::nullopt;
  rules.remove_prefix(1);
  if (!tzRule(rules, b) || !rules.empty()) return std::nullopt;

  std::int64_t year;
  int m, d;
  const std::int64_t days = floorDiv(sec, kSecsPerDay);
  civilFromDays(days, year, m, d);
  const std::int64_t yearStart = daysFromCivil(year, 1, 1) * kSecsPerDay;
  const std::int64_t ysec = sec - yearStart;
  std::int64_t startSec = ruleTime(year, a, stdOff);
  std::int64_t endSec = ruleTime(year, b, dstOff);
  bool dstIsDST = true, stdIsDST = false;
  // When daylight time runs over New Year, as in the southern hemisphere, the second rule comes
  // first. After the swap the std variables describe the outer parts of the year and the dst ones
  // the middle, whatever their names say.
  if (endSec < startSec) {
    std::swap(startSec, endSec);
    std::swap(stdName, dstName);
    std::swap(stdOff, dstOff);
    std::swap(stdIsDST, dstIsDST);
  }
  if (ysec < startSec) return ZoneAt{stdName, stdOff, yearStart, startSec + yearStart, stdIsDST};
  if (ysec >= endSec) return ZoneAt{stdName, stdOff, endSec + yearStart, yearStart + 365 * kSecsPerDay, stdIsDST};
  return ZoneAt{dstName, dstOff, startSec + yearStart, endSec + yearStart, dstIsDST};
}

}  // namespace gotime
