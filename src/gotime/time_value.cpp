/*
 * Wraps Go times and durations as objects that templates can hold, print, compare, encode and call
 * methods on. timeValue and durationValue build the objects, and asTime gets the Time back out.
 * Looking up a method by name returns a Method whose closure holds its own copy of the value, so
 * results come back as new objects and the receiver stays as it was. The closures read arguments
 * by position and rely on the caller having matched the declared parameter types. Locations are
 * compared by shared pointer, so utc() and local() must keep handing out the same pointer.
 */
#include <cmath>
#include <functional>
#include <limits>

#include "gofmt/quote.h"
#include "gotime/calendar.h"
#include "gotime/time.h"

namespace gotime {

namespace {

using value::Method;
using value::Value;
using R = plinthor::Result<Value>;

constexpr std::int64_t kSecond = 1000000000;
// The limits that sub and Abs clamp to instead of wrapping; they lie about 292 years either side
// of zero.
constexpr std::int64_t kMinDuration = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxDuration = std::numeric_limits<std::int64_t>::max();
// Seconds from Go's zero time (January 1, year 1) to the Unix epoch.
constexpr std::int64_t kZeroToUnix = 62135596800;

// A method with fixed parameter types.
Method method(std::vector<std::string> params, std::function<R(std::span<const Value>)> fn) {
  Method m;
  // The types are Go type names for the caller to check. Functions such as the one for Add read
  // a[0] without testing the count, so params must describe exactly what fn reads.
  m.params = std::move(params);
  m.fn = std::move(fn);
  return m;
}

// A method a template cannot call: Go reports its result count.
Method unusable(std::vector<std::string> params, int results) {
  Method m;
  m.params = std::move(params);
  m.unusableResults = results;
  // Set so that a call which gets this far yields an error result instead of running into an unset
  // function.
  m.fn = [](std::span<const Value>) -> R { return plinthor::fail("not callable"); };
  return m;
}

// An integer argument of a named integer parameter: a converted literal
// arrives as a plain integer, a value of the type as its object.
std::int64_t intOf(const Value& v) {
  if (v.isSignedInt()) return v.asInt();
  if (v.isUnsignedInt()) return static_cast<std::int64_t>(v.asUint());
  // A time.Duration argument takes this path, since its underlying() is an int64 value.
  if (v.isObject())
    if (auto u = v.asObject()->underlying()) return u->isSignedInt() ? u->asInt() : static_cast<std::int64_t>(u->asUint());
  // Anything with no integer form counts as 0, which truncate and round below treat as a request
  // to leave the time as it is.
  return 0;
}

// Go's []byte result.
Value bytesValue(std::string_view b) {
  Value l = Value::newList("uint8");
  auto& items = l.asList()->items;
  items.reserve(b.size());
  // The unsigned loop variable keeps bytes from 0x80 up positive: the 0xff bytes marshalBinary
  // writes for UTC become 255, not a sign-extended number.
  for (unsigned char c : b) items.push_back(Value::unsignedOf(value::Kind::Uint8, c));
  return l;
}

// Named integer types of package time that print as names.
class MonthObject : public value::Object {
 public:
  explicit MonthObject(std::int64_t m) : m_(m) {}
  std::string typeName() const override { return "time.Month"; }
  std::string kindName() const override { return "int"; }
  std::string defaultText() const override {
    if (m_ >= 1 && m_ <= 12) return kMonths[static_cast<std::size_t>(m_ - 1)];
    // Out-of-range numbers print through uint64, so 13 gives "%!Month(13)" and -1 gives
    // "%!Month(18446744073709551615)".
    return "%!Month(" + std::to_string(static_cast<std::uint64_t>(m_)) + ")";
  }
  std::optional<Method> method(std::string_view name) const override {
    // The gotime:: prefix is needed because this member function hides the free helper of the same
    // name. The text is computed now and stored in the closure, which may therefore outlive this
    // object.
    if (name == "String") return gotime::method({}, [s = defaultText()](auto) -> R { return Value::string(s); });
    return std::nullopt;
  }
  std::optional<Value> underlying() const override { return Value::integer(m_); }
  // The cast is unchecked: the caller must already know that both objects have the same type. The
  // other equals methods here have the same precondition.
  bool equals(const Object& o) const override { return m_ == static_cast<const MonthObject&>(o).m_; }
  std::optional<R> jsonValue() const override { return R(Value::integer(m_)); }

 private:
  std::int64_t m_;
};

class WeekdayObject : public value::Object {
 public:
  explicit WeekdayObject(std::int64_t d) : d_(d) {}
  std::string typeName() const override { return "time.Weekday"; }
  std::string kindName() const override { return "int"; }
  std::string defaultText() const override {
    // Weekdays count from 0 for Sunday, so the number indexes the table directly, whereas a month
    // needs one subtracted.
    if (d_ >= 0 && d_ <= 6) return kDays[static_cast<std::size_t>(d_)];
    return "%!Weekday(" + std::to_string(static_cast<std::uint64_t>(d_)) + ")";
  }
  std::optional<Method> method(std::string_view name) const override {
    if (name == "String") return gotime::method({}, [s = defaultText()](auto) -> R { return Value::string(s); });
    return std::nullopt;
  }
  std::optional<Value> underlying() const override { return Value::integer(d_); }
  bool equals(const Object& o) const override { return d_ == static_cast<const WeekdayObject&>(o).d_; }
  std::optional<R> jsonValue() const override { return R(Value::integer(d_)); }

 private:
  std::int64_t d_;
};

// A typed nil pointer inside a struct (a UTC time's location).
class NilPointer : public value::Object {
 public:
  explicit NilPointer(std::string type) : type_(std::move(type)) {}
  std::string typeName() const override { return type_; }
  std::string defaultText() const override { return "<nil>"; }
  bool isNilPointer() const override { return true; }

 private:
  std::string type_;
};

// What Location returns and In accepts. It shares ownership of the zone data, so the data lives as
// long as a value refers to it.
class LocationObject : public value::Object {
 public:
  explicit LocationObject(LocPtr l) : l_(std::move(l)) {}
  std::string typeName() const override { return "*time.Location"; }
  std::string defaultText() const override { return l_->name; }
  std::optional<Method> method(std::string_view name) const override {
    if (name == "String") return gotime::method({}, [s = l_->name](auto) -> R { return Value::string(s); });
    return std::nullopt;
  }
  // Identity, not content: two locations built separately are unequal even if their names and
  // transitions match.
  bool equals(const Object& o) const override { return l_ == static_cast<const LocationObject&>(o).l_; }
  bool hasUnexportedField(std::string_view n) const override {
    return n == "name" || n == "zone" || n == "tx" || n == "extend" || n == "cacheStart" || n == "cacheEnd" ||
           n == "cacheZone";
  }
  // A struct of unexported fields only.
  std::optional<R> jsonValue() const override { return R(Value::newMap()); }
  // Go's UTC location: a name and nothing else. The fields of other
  // locations hold a lookup cache and its address, which differ per process.
  std::vector<value::StructField> structFields() const override {
    if (l_ != utc()) return {};
    return {{"name", Value::string(l_->name)},
            {"zone", Value::list(nullptr)},
            {"tx", Value::list(nullptr)},
            {"extend", Value::string("")},
            {"cacheStart", Value::int64(0)},
            {"cacheEnd", Value::int64(0)},
            {"cacheZone", Value::object(std::make_shared<NilPointer>("*time.zone"))}};
  }
  // This literal spells out the same fields and values as structFields, so the two have to change
  // together.
  std::optional<std::string> goString() const override {
    if (l_ != utc()) return std::nullopt;
    return "&time.Location{name:\"UTC\", zone:[]time.zone(nil), tx:[]time.zoneTrans(nil), extend:\"\", "
           "cacheStart:0, cacheEnd:0, cacheZone:(*time.zone)(nil)}";
  }
  const LocPtr& location() const { return l_; }

 private:
  LocPtr l_;
};

// Go's Time.Sub: saturates at the ends of the duration range.
std::int64_t sub(const Time& t, const Time& u) {
  // The monotonic readings decide only when both times have one; otherwise the difference comes
  // from the wall seconds and nanoseconds.
  if (t.mono && u.mono) {
    const std::int64_t te = *t.mono, ue = *u.mono;
    // Subtracting as unsigned makes overflow wrap in a defined way. The wrap then shows as a sign
    // that contradicts the order of te and ue, which the next two tests turn into the matching
    // limit.
    const auto d = static_cast<std::int64_t>(static_cast<std::uint64_t>(te) - static_cast<std::uint64_t>(ue));
    if (d < 0 && te > ue) return kMaxDuration;
    if (d > 0 && te < ue) return kMinDuration;
    return d;
  }
  // Done in 128 bits because a gap of more than about 9.2 billion seconds no longer fits an int64
  // once counted in nanoseconds. The clamps must come before the narrowing cast.
  const __int128 d = static_cast<__int128>(t.sec - u.sec) * kSecond + (t.nsec - u.nsec);
  if (d > kMaxDuration) return kMaxDuration;
  if (d < kMinDuration) return kMinDuration;
  return static_cast<std::int64_t>(d);
}

// The non-negative remainder of t (counted from the zero time) divided by d > 0.
std::int64_t remainder(const Time& t, std::int64_t d) {
  // Needs 128 bits: the year 2000 is about 6.3e10 seconds after the zero time, or 6.3e19
  // nanoseconds, beyond the int64 maximum of about 9.2e18.
  const __int128 total = static_cast<__int128>(t.sec + kZeroToUnix) * kSecond + t.nsec;
  __int128 r = total % d;
  // % takes the sign of the dividend, so times before year 1 give a negative remainder. With total
  // -1 and d 10, r goes from -1 to 9, which makes truncate step back to -10 rather than forward to
  // 0.
  if (r < 0) r += d;
  return static_cast<std::int64_t>(r);
}

// Drops the monotonic reading, so that a later Sub on the result uses the wall clock, the part
// that rounding changes.
Time stripped(Time t) {
  t.mono.reset();
  return t;
}

// Rounds down to a multiple of d since the zero time, not since local midnight: truncating to 24h
// lands on midnight UTC whatever the location. A d of zero or less still strips the monotonic
// reading.
Time truncate(const Time& t0, std::int64_t d) {
  Time t = stripped(t0);
  if (d <= 0) return t;
  return addDuration(t, -remainder(t, d));
}

// Rounds to the nearest multiple of d since the zero time, with halves going up.
Time round(const Time& t0, std::int64_t d) {
  Time t = stripped(t0);
  if (d <= 0) return t;
  const std::int64_t r = remainder(t, d);
  // r is below d, so doubling it as unsigned cannot overflow. With d 10, a remainder of 4 gives 8
  // < 10 and moves back by 4, while 5 gives 10 and moves forward by 5.
  if (static_cast<std::uint64_t>(r) + static_cast<std::uint64_t>(r) < static_cast<std::uint64_t>(d))
    return addDuration(t, -r);
  return addDuration(t, d - r);
}

// Guards the JSON and text encodings, whose layout has room for a four-digit year only.
bool yearInRange(const Time& t) {
  const auto y = civil(t).year;
  return y >= 0 && y < 10000;
}

// In a Go layout the nines drop trailing zeros, so half a second prints as ".5" and a whole second
// prints no fraction; Z07:00 prints "Z" at offset zero.
const char* kRFC3339Nano = "2006-01-02T15:04:05.999999999Z07:00";

std::string goString(const Time& t) {
  const Civil c = civil(t);
  std::string s = "time.Date(" + std::to_string(c.year) + ", time." + kMonths[static_cast<std::size_t>(c.month - 1)] +
                  ", " + std::to_string(c.day) + ", " + std::to_string(c.hour) + ", " + std::to_string(c.minute) +
                  ", " + std::to_string(c.second) + ", " + std::to_string(t.nsec) + ", ";
  // A pointer test: a fixed zone named "UTC" with offset 0 is a different location and falls
  // through to the quoted form.
  if (t.loc == utc()) {
    s += "time.UTC";
  } else if (t.loc == local()) {
    s += "time.Local";
  } else {
    s += "time.Location(" + gofmt::quote(t.loc->name) + ")";
  }
  return s + ")";
}

// Encodes a version byte, eight bytes of seconds since the zero time, four of nanoseconds and two
// of zone offset in minutes, all big-endian. That makes 15 bytes, or 16 in version 2, which adds a
// byte of offset seconds.
R marshalBinary(const Time& t) {
  int offsetMin = 0;
  int offsetSec = 0;
  unsigned char version = 1;
  if (t.loc == utc()) {
    // -1 marks UTC itself, as opposed to another zone at offset 0. It is written as the bytes 0xff
    // 0xff.
    offsetMin = -1;
  } else {
    int offset = t.loc->lookup(t.sec).offset;
    // Offsets that are not whole minutes need version 2. For 5430 seconds, offsetSec is 30 and
    // offsetMin 90; for -5430 both are negative, since division and remainder truncate toward
    // zero.
    if (offset % 60 != 0) {
      version = 2;
      offsetSec = offset % 60;
    }
    offset /= 60;
    // The minutes must fit an int16, and a real offset of -1 minute is refused because it would
    // read back as UTC.
    if (offset < -32768 || offset == -1 || offset > 32767)
      return plinthor::fail("Time.MarshalBinary: unexpected zone offset");
    offsetMin = offset;
  }
  const auto sec = static_cast<std::uint64_t>(t.sec + kZeroToUnix);
  const auto nsec = static_cast<std::uint32_t>(t.nsec);
  std::string b(1, static_cast<char>(version));
  for (int shift = 56; shift >= 0; shift -= 8) b += static_cast<char>((sec >> shift) & 0xff);
  for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((nsec >> shift) & 0xff);
  const auto om = static_cast<std::uint16_t>(static_cast<std::int16_t>(offsetMin));
  b += static_cast<char>(om >> 8);
  b += static_cast<char>(om & 0xff);
  if (version == 2) b += static_cast<char>(static_cast<std::int8_t>(offsetSec));
  return bytesValue(b);
}

// v must hold a time.Time, because asTime returns null for anything else and the result is
// dereferenced. The reference points into the argument and is good only while that lives.
const Time& timeArg(const Value& v) { return *asTime(v); }

}  // namespace

value::Value timeValue(Time t) { return value::Value::object(std::make_shared<TimeObject>(std::move(t))); }

value::Value durationValue(std::int64_t d) { return value::Value::object(std::make_shared<DurationObject>(d)); }

// Gives null for other kinds of value and other object types. The pointer refers to the Time
// inside the object v holds, so keep that object alive while using it.
const Time* asTime(const value::Value& v) {
  if (!v.isObject()) return nullptr;
  auto* o = dynamic_cast<const TimeObject*>(v.asObject().get());
  return o ? &o->time() : nullptr;
}

bool TimeObject::equals(const Object& other) const {
  const Time& u = static_cast<const TimeObject&>(other).t_;
  // Stricter than the Equal method: the same instant in two locations differs here, and so does a
  // time compared with its copy stripped of the monotonic reading.
  return t_.sec == u.sec && t_.nsec == u.nsec && t_.loc == u.loc && t_.mono == u.mono;
}

std::optional<plinthor::Result<value::Value>> TimeObject::jsonValue() const {
  // The failure is returned inside the optional, so the caller sees an error rather than a missing
  // JSON form.
  if (!yearInRange(t_)) return R(plinthor::fail("Time.MarshalJSON: year outside of range [0,9999]"));
  return R(Value::string(format(t_, kRFC3339Nano)));
}

std::optional<std::string> TimeObject::goString() const { return gotime::goString(t_); }

std::vector<value::StructField> TimeObject::structFields() const {
  // Seconds from the zero time to 1885, where a monotonic time's 33-bit
  // wall seconds count from.
  constexpr std::int64_t kWallToInternal = 59453308800;
  const std::int64_t internal = t_.sec + kZeroToUnix;
  std::uint64_t wall = static_cast<std::uint64_t>(t_.nsec);
  std::int64_t ext = internal;
  if (t_.mono) {
    const std::int64_t wallSec = internal - kWallToInternal;
    // Only 33 bits are available for the seconds, which covers 1885 to 2157. Outside that span the
    // monotonic reading is left out and ext keeps the full seconds since the zero time.
    if (wallSec >= 0 && (static_cast<std::uint64_t>(wallSec) >> 33) == 0) {
      // Bit 63 flags a monotonic reading, bits 30 to 62 hold the seconds and the low 30 bits the
      // nanoseconds, which fit because 999999999 is below 2^30. ext then carries the reading
      // instead of the seconds.
      wall |= (std::uint64_t{1} << 63) | (static_cast<std::uint64_t>(wallSec) << 30);
      ext = *t_.mono;
    }
  }
  Value loc = t_.loc == utc() ? Value::object(std::make_shared<NilPointer>("*time.Location"))
                              : Value::object(std::make_shared<LocationObject>(t_.loc));
  return {{"wall", Value::unsignedOf(value::Kind::Uint64, wall)},
          {"ext", Value::int64(ext)},
          {"loc", std::move(loc)}};
}

std::optional<value::Method> TimeObject::method(std::string_view name) const {
  // The closures capture this copy instead of the object, so a Method stays valid after the
  // TimeObject is gone.
  const Time t = t_;
  auto niladic = [](std::function<Value()> f) { return gotime::method({}, [f = std::move(f)](auto) -> R { return f(); }); };
  // Captures niladic by reference, which is fine because civilField runs only during this lookup;
  // the closure it returns holds t and pick by value.
  auto civilField = [&](auto pick) {
    return niladic([t, pick] { return Value::integer(pick(civil(t))); });
  };
  // Switching on the first letter limits the string comparisons to a few names. The empty test
  // must come first, as an empty view has no name[0]. A new method has to go under its own initial
  // or it will not be found.
  switch (name.empty() ? '\0' : name[0]) {
    case 'A':
      if (name == "Add")
        return gotime::method({"time.Duration"}, [t](auto a) -> R { return timeValue(addDuration(t, intOf(a[0]))); });
      if (name == "AddDate")
        return gotime::method({"int", "int", "int"}, [t](auto a) -> R {
          // Adds to the calendar fields and leaves makeDate to normalise them: January 31 plus one
          // month becomes February 31, which turns into March 3, or March 2 in a leap year.
          const Civil c = civil(t);
          return timeValue(makeDate(c.year + a[0].asInt(), static_cast<int>(c.month + a[1].asInt()),
                                    static_cast<int>(c.day + a[2].asInt()), c.hour, c.minute, c.second, t.nsec, t.loc));
        });
      if (name == "After")
        return gotime::method({"time.Time"}, [t](auto a) -> R {
          const Time& u = timeArg(a[0]);
          return Value::boolean(t.sec > u.sec || (t.sec == u.sec && t.nsec > u.nsec));
        });
      if (name == "AppendFormat")
        return gotime::method({"[]byte", "string"}, [t](auto a) -> R {
          // Copies the incoming bytes into a new list, so the argument itself is not extended.
          std::string b;
          for (const auto& x : a[0].asList()->items) b += static_cast<char>(x.asUint());
          return bytesValue(b + format(t, a[1].asString()));
        });
      break;
    case 'B':
      if (name == "Before")
        return gotime::method({"time.Time"}, [t](auto a) -> R {
          const Time& u = timeArg(a[0]);
          return Value::boolean(t.sec < u.sec || (t.sec == u.sec && t.nsec < u.nsec));
        });
      break;
    case 'C':
      if (name == "Clock") return unusable({}, 3);
      break;
    case 'D':
      if (name == "Date") return unusable({}, 3);
      if (name == "Day") return civilField([](const Civil& c) { return c.day; });
      break;
    case 'E':
      if (name == "Equal")
        return gotime::method({"time.Time"}, [t](auto a) -> R {
          const Time& u = timeArg(a[0]);
          // Compares the instant alone: 12:00 in UTC equals 14:00 in a zone two hours east.
          return Value::boolean(t.sec == u.sec && t.nsec == u.nsec);
        });
      break;
    case 'F':
      if (name == "Format")
        return gotime::method({"string"}, [t](auto a) -> R { return Value::string(format(t, a[0].asString())); });
      break;
    case 'G':
      if (name == "GoString") return niladic([t] { return Value::string(gotime::goString(t)); });
      if (name == "GobEncode") return gotime::method({}, [t](auto) -> R { return marshalBinary(t); });
      break;
    case 'H':
      if (name == "Hour") return civilField([](const Civil& c) { return c.hour; });
      break;
    case 'I':
      if (name == "In")
        return gotime::method({"*time.Location"}, [t](auto a) -> R {
          // A nil location is a NilPointer, not a LocationObject, so it gives null here and ends
          // in the error below.
          const auto* l = a[0].isObject() ? dynamic_cast<const LocationObject*>(a[0].asObject().get()) : nullptr;
          if (l == nullptr) return plinthor::fail("time: missing Location in call to Time.In");
          return timeValue(in(stripped(t), l->location()));
        });
      if (name == "ISOWeek") return unusable({}, 2);
      if (name == "IsDST") return niladic([t] { return Value::boolean(t.loc->lookup(t.sec).isDST); });
      // Matches the default Time, whose sec is -62135596800, in any location.
      if (name == "IsZero") return niladic([t] { return Value::boolean(t.sec == -kZeroToUnix && t.nsec == 0); });
      break;
    case 'L':
      if (name == "Local") return niladic([t] { return timeValue(in(stripped(t), local())); });
      // Returns an object for UTC too, unlike the loc entry of structFields, which is nil there.
      if (name == "Location")
        return niladic([t] { return Value::object(std::make_shared<LocationObject>(t.loc)); });
      break;
    case 'M':
      if (name == "Minute") return civilField([](const Civil& c) { return c.minute; });
      if (name == "Month")
        return niladic([t] { return Value::object(std::make_shared<MonthObject>(civil(t).month)); });
      if (name == "MarshalBinary") return gotime::method({}, [t](auto) -> R { return marshalBinary(t); });
      if (name == "MarshalJSON")
        return gotime::method({}, [t](auto) -> R {
          if (!yearInRange(t)) return plinthor::fail("Time.MarshalJSON: year outside of range [0,9999]");
          return bytesValue("\"" + format(t, kRFC3339Nano) + "\"");
        });
      if (name == "MarshalText")
        return gotime::method({}, [t](auto) -> R {
          if (!yearInRange(t)) return plinthor::fail("Time.MarshalText: year outside of range [0,9999]");
          return bytesValue(format(t, kRFC3339Nano));
        });
      break;
    case 'N':
      if (name == "Nanosecond") return niladic([t] { return Value::integer(t.nsec); });
      break;
    case 'R':
      if (name == "Round")
        return gotime::method({"time.Duration"}, [t](auto a) -> R { return timeValue(round(t, intOf(a[0]))); });
      break;
    case 'S':
      if (name == "Second") return civilField([](const Civil& c) { return c.second; });
      if (name == "String") return niladic([t] { return Value::string(toString(t)); });
      if (name == "Sub")
        return gotime::method({"time.Time"}, [t](auto a) -> R { return durationValue(sub(t, timeArg(a[0]))); });
      break;
    case 'T':
      if (name == "Truncate")
        return gotime::method({"time.Duration"}, [t](auto a) -> R { return timeValue(truncate(t, intOf(a[0]))); });
      break;
    case 'U':
      if (name == "UTC") return niladic([t] { return timeValue(in(stripped(t), utc())); });
      if (name == "Unix") return niladic([t] { return Value::int64(t.sec); });
      // nsec counts forward from sec even before 1970: sec -1 with nsec 500000000 gives -1000 +
      // 500 = -500.
      if (name == "UnixMilli") return niladic([t] { return Value::int64(t.sec * 1000 + t.nsec / 1000000); });
      if (name == "UnixMicro") return niladic([t] { return Value::int64(t.sec * 1000000 + t.nsec / 1000); });
      if (name == "UnixNano") return niladic([t] { return Value::int64(t.sec * kSecond + t.nsec); });
      break;
    case 'W':
      if (name == "Weekday")
        return niladic([t] { return Value::object(std::make_shared<WeekdayObject>(civil(t).weekday)); });
      break;
    case 'Y':
      if (name == "Year") return civilField([](const Civil& c) { return c.year; });
      if (name == "YearDay") return civilField([](const Civil& c) { return c.yday; });
      break;
    case 'Z':
      if (name == "Zone" || name == "ZoneBounds") return unusable({}, 2);
      break;
    default: break;
  }
  return std::nullopt;
}

std::string DurationObject::defaultText() const { return durationString(d_); }

std::optional<value::Method> DurationObject::method(std::string_view name) const {
  const std::int64_t d = d_;
  auto niladic = [](std::function<Value()> f) { return gotime::method({}, [f = std::move(f)](auto) -> R { return f(); }); };
  // Whole units plus the fraction, in that order, as Go computes them.
  auto units = [d](std::int64_t unit) {
    // Converting the whole units and the rest separately loses less precision than turning a large
    // d into a double at once. Ninety seconds in minutes is 1 + 30/60 = 1.5.
    return static_cast<double>(d / unit) + static_cast<double>(d % unit) / static_cast<double>(unit);
  };
  if (name == "String") return niladic([d] { return Value::string(durationString(d)); });
  if (name == "Nanoseconds") return niladic([d] { return Value::int64(d); });
  if (name == "Microseconds") return niladic([d] { return Value::int64(d / 1000); });
  if (name == "Milliseconds") return niladic([d] { return Value::int64(d / 1000000); });
  if (name == "Seconds") return niladic([units] { return Value::float64(units(kSecond)); });
  if (name == "Minutes") return niladic([units] { return Value::float64(units(60 * kSecond)); });
  if (name == "Hours") return niladic([units] { return Value::float64(units(3600 * kSecond)); });
  // The minimum has no positive counterpart in an int64, so it becomes the maximum instead of
  // being negated.
  if (name == "Abs")
    return niladic([d] { return durationValue(d >= 0 ? d : d == kMinDuration ? kMaxDuration : -d); });
  if (name == "Truncate")
    return gotime::method({"time.Duration"}, [d](auto a) -> R {
      const std::int64_t m = intOf(a[0]);
      // Cuts toward zero, since % keeps the sign of d: -7 with m 5 gives -7 - (-2) = -5.
      // Truncating a time always moves to the earlier multiple instead. The m <= 0 test also
      // prevents a division by zero.
      return durationValue(m <= 0 ? d : d - d % m);
    });
  if (name == "Round")
    return gotime::method({"time.Duration"}, [d](auto a) -> R { return durationValue(roundDuration(d, intOf(a[0]))); });
  return std::nullopt;
}

}  // namespace gotime
