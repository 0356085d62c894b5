/*
 * Builds time values from the clock, Unix counts or calendar fields, and breaks them back into
 * fields. A value is Unix seconds plus nanoseconds kept in 0 to 999999999, even before 1970, so
 * seconds are floored. The location leaves the instant alone; civil and makeDate consult it to
 * convert to and from wall-clock fields.
 */
#include "gotime/time.h"

#include <chrono>

#include "gotime/calendar.h"

namespace gotime {

namespace {
const auto kProcessStart = std::chrono::steady_clock::now();
}

Time now() {
  auto wall = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count();
  Time t;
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
  sec += floorDiv(nsec, 1000000000);
  nsec -= floorDiv(nsec, 1000000000) * 1000000000;
  t.sec = sec;
  t.nsec = static_cast<std::int32_t>(nsec);
  t.loc = local();
  return t;
}

Time in(Time t, LocPtr loc) {
  t.loc = std::move(loc);
  return t;
}

Time addDuration(Time t, std::int64_t d) {
  // Division truncates toward zero, so the remainder has the sign of d and one correction is
  // enough. With nsec 200000000 and d -1500000000 the sum is -300000000, which becomes 700000000
  // with dsec at -2.
  std::int64_t dsec = d / 1000000000;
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
  if (t.mono) *t.mono += d;
  return t;
}

Civil civil(const Time& t) {
  Civil c{};
  c.zone = t.loc->lookup(t.sec);
  const std::int64_t local = t.sec + c.zone.offset;
  const std::int64_t days = floorDiv(local, kSecsPerDay);
  const std::int64_t secs = local - days * kSecsPerDay;
  civilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  // Day 0 (1970-01-01) is a Thursday, hence the 4; adding 7 keeps earlier days from going
  // negative.
  c.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);
  c.yday = static_cast<int>(days - daysFromCivil(c.year, 1, 1)) + 1;
  return c;
}

namespace {
// Carries whole units of base from lo into hi until lo is in 0 to base - 1: lo -1 with base 12
// becomes 11 and hi drops by one.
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

Time makeDate(std::int64_t year, int month, int day, int hour, int min, int sec, std::int64_t nsec, LocPtr loc) {
  std::int64_t m = month - 1;
  norm<std::int64_t>(year, m, 12);
  std::int64_t s = sec, mi = min, h = hour, d = day;
  norm<std::int64_t>(s, nsec, 1000000000);
  norm<std::int64_t>(mi, s, 60);
  norm<std::int64_t>(h, mi, 60);
  norm<std::int64_t>(d, h, 24);
  std::int64_t unix = (daysFromCivil(year, static_cast<int>(m) + 1, 1) + d - 1) * kSecsPerDay + h * 3600 + mi * 60 + s;
  // The first lookup treats the wall reading as UTC, so it can pick the wrong side of a
  // transition. If -18000 gives way to -14400 at 07:00 UTC, wall 03:00 first finds -18000; 08:00
  // is past z.end, so the second lookup yields -14400 and the result is 07:00.
  ZoneAt z = loc->lookup(unix);
  if (z.offset != 0) {
    std::int64_t u = unix - z.offset;
    if (u < z.start || u >= z.end) z = loc->lookup(u);
    unix -= z.offset;
  }
  Time t;
  t.sec = unix;
  t.nsec = static_cast<std::int32_t>(nsec);
  t.loc = std::move(loc);
  return t;
}

}  // namespace gotime
