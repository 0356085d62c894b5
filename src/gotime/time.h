// Go's time model for the date functions: instants with a nanosecond part,
// locations read from the system zoneinfo, Go layouts ("2006-01-02 15:04"),
// durations ("1h30m") and the time.Time value templates see.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "value/value.h"

namespace gotime {

struct Zone {
  std::string name;
  int offset = 0;  // seconds east of UTC
  bool isDST = false;
};

struct Transition {
  std::int64_t when = 0;
  std::size_t zone = 0;
};

// What is in effect at one instant, and for how long.
struct ZoneAt {
  std::string name;
  int offset = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool isDST = false;
};

class Location {
 public:
  std::string name;
  std::vector<Zone> zones;
  std::vector<Transition> tx;
  std::string extend;  // POSIX TZ rule for instants past the table

  ZoneAt lookup(std::int64_t unix) const;
  // The offset of a zone abbreviation in effect near `unix`.
  std::optional<int> lookupName(std::string_view abbrev, std::int64_t unix) const;

 private:
  std::size_t firstZone() const;
};

using LocPtr = std::shared_ptr<const Location>;

LocPtr utc();
// The process's local zone: TZ as Go reads it, else /etc/localtime.
LocPtr local();
LocPtr fixedZone(std::string name, int offset);
// "" and "UTC" give UTC, "Local" the local zone, anything else a zoneinfo file.
plinthor::Result<LocPtr> loadLocation(const std::string& name);
// A location from TZif bytes.
plinthor::Result<LocPtr> locationFromTZif(std::string name, std::string_view data);

struct Time {
  std::int64_t sec = -62135596800;  // unix seconds; the default is Go's zero time
  std::int32_t nsec = 0;
  LocPtr loc = utc();
  std::optional<std::int64_t> mono;  // monotonic reading (ns since process start)
};

struct Civil {
  std::int64_t year;
  int month, day, hour, minute, second, weekday, yday;  // weekday 0 = Sunday, yday from 1
  ZoneAt zone;
};

Civil civil(const Time& t);
Time now();
Time fromUnix(std::int64_t sec, std::int64_t nsec = 0);
// Go's time.Date: normalises out-of-range fields, resolves gaps like Go.
Time makeDate(std::int64_t year, int month, int day, int hour, int min, int sec, std::int64_t nsec, LocPtr loc);
Time in(Time t, LocPtr loc);
Time addDuration(Time t, std::int64_t d);

std::string format(const Time& t, std::string_view layout);
// The %v text, with the monotonic reading when there is one.
std::string toString(const Time& t);
plinthor::Result<Time> parseInLocation(std::string_view layout, std::string_view value, const LocPtr& loc);

plinthor::Result<std::int64_t> parseDuration(std::string_view s);
std::string durationString(std::int64_t d);
std::int64_t roundDuration(std::int64_t d, std::int64_t m);

// time.Time as a template value: its exported methods, Go's == and its JSON.
class TimeObject : public value::Object {
 public:
  explicit TimeObject(Time t) : t_(std::move(t)) {}
  std::string typeName() const override { return "time.Time"; }
  std::string kindName() const override { return "struct"; }
  std::string defaultText() const override { return toString(t_); }
  std::optional<value::Method> method(std::string_view name) const override;
  // Same instant, location and monotonic reading.
  bool equals(const value::Object& other) const override;
  // RFC 3339 with nanoseconds; fails outside the years 0-9999.
  std::optional<plinthor::Result<value::Value>> jsonValue() const override;
  std::optional<std::string> goString() const override;
  bool hasUnexportedField(std::string_view n) const override { return n == "wall" || n == "ext" || n == "loc"; }
  // wall, ext and loc in Go's encoding (loc is nil for UTC).
  std::vector<value::StructField> structFields() const override;
  const Time& time() const { return t_; }

 private:
  Time t_;
};

// time.Duration as a template value: an int64 of nanoseconds that prints as "1h2m3s".
class DurationObject : public value::Object {
 public:
  explicit DurationObject(std::int64_t d) : d_(d) {}
  std::string typeName() const override { return "time.Duration"; }
  std::string kindName() const override { return "int64"; }
  std::string defaultText() const override;
  std::optional<value::Method> method(std::string_view name) const override;
  std::optional<value::Value> underlying() const override { return value::Value::int64(d_); }
  bool equals(const value::Object& other) const override {
    return d_ == static_cast<const DurationObject&>(other).d_;
  }
  std::optional<plinthor::Result<value::Value>> jsonValue() const override {
    return plinthor::Result<value::Value>(value::Value::int64(d_));
  }

 private:
  std::int64_t d_;
};

value::Value timeValue(Time t);
value::Value durationValue(std::int64_t d);
// The Time inside a time.Time value, if it is one.
const Time* asTime(const value::Value& v);

}  // namespace gotime
