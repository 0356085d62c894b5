/*
 * Registers the date functions in the template function table. Most formatting entries funnel into
 * dateInZone, which turns a loosely typed argument into an instant, moves it to a zone and prints
 * it with a Go layout. Bad zones, durations and date texts do not raise errors here; each has a
 * fallback value.
 */
#include <limits>

#include "gotime/time.h"
#include "funclib/funclib.h"

namespace funclib {

namespace {

using gotime::Time;
using value::Value;

// The instant a date argument stands for: times as they are, integers as
// unix seconds, anything else (a float from a values file included) now.
Time instantOf(const Value& v) {
  // asTime gives a null pointer for a value that is not a time, which sends integers and the rest
  // to the cases below.
  if (const Time* t = gotime::asTime(v)) return *t;
  if (v.kind() == value::Kind::Int || v.kind() == value::Kind::Int64 || v.kind() == value::Kind::Int32)
    return gotime::fromUnix(v.asInt());
  return gotime::now();
}

// A zone that cannot be loaded falls back to UTC, so a misspelt name still gives a date.
std::string dateInZone(const std::string& layout, const Value& date, const std::string& zone) {
  auto loc = gotime::loadLocation(zone);
  return gotime::format(gotime::in(instantOf(date), loc ? *loc : gotime::utc()), layout);
}

}  // namespace

void addDateFuncs(gotmpl::FuncMap& m) {
  auto dateZone =
      gotmpl::Function{.params = {"string", "interface {}", "string"}, .fn = [](auto a) -> plinthor::Result<Value> {
                         return Value::string(dateInZone(a[0].asString(), a[1], a[2].asString()));
                       }};
  auto dateModify = gotmpl::Function{.params = {"string", "time.Time"}, .fn = [](auto a) -> plinthor::Result<Value> {
                                       // The dereference relies on the declared "time.Time"
                                       // parameter: the argument must already be a time when this
                                       // runs.
                                       const Time& t = *gotime::asTime(a[1]);
                                       auto d = gotime::parseDuration(a[0].asString());
                                       // An unparsable duration returns the time unchanged;
                                       // "-1.5h" moves it back 90 minutes.
                                       return gotime::timeValue(d ? gotime::addDuration(t, *d) : t);
                                     }};
  m["date"] = gotmpl::Function{.params = {"string", "interface {}"}, .fn = [](auto a) -> plinthor::Result<Value> {
                                 return Value::string(dateInZone(a[0].asString(), a[1], "Local"));
                               }};
  m["dateInZone"] = dateZone;
  m["date_in_zone"] = dateZone;
  m["dateModify"] = dateModify;
  m["date_modify"] = dateModify;
  m["htmlDate"] = gotmpl::Function{.params = {"interface {}"}, .fn = [](auto a) -> plinthor::Result<Value> {
                                     // The layout is Go's reference date, so 5 March 2024 prints
                                     // as 2024-03-05.
                                     return Value::string(dateInZone("2006-01-02", a[0], "Local"));
                                   }};
  m["htmlDateInZone"] =
      gotmpl::Function{.params = {"interface {}", "string"}, .fn = [](auto a) -> plinthor::Result<Value> {
                         return Value::string(dateInZone("2006-01-02", a[0], a[1].asString()));
                       }};
  m["now"] = gotmpl::Function{.params = {},
                              .fn = [](auto) -> plinthor::Result<Value> { return gotime::timeValue(gotime::now()); }};
  m["ago"] =
      gotmpl::Function{.params = {"interface {}"}, .fn = [](auto a) -> plinthor::Result<Value> {
                         // Unlike date, an int32 is not a unix time here: it means now.
                         const bool int32 = a[0].kind() == value::Kind::Int32;
                         const Time t = int32 ? gotime::now() : instantOf(a[0]);
                         // Worked in 128 bits so the multiplication cannot overflow. From 8 s 900
                         // ns to 10 s 100 ns gives 2000000000 - 800 = 1999999200 ns, which rounds
                         // to 2 s; a future time gives a negative result.
                         const Time n = gotime::now();
                         // Go saturates the difference at the limits of a Duration.
                         __int128 diff = (static_cast<__int128>(n.sec) - t.sec) * 1000000000 + (n.nsec - t.nsec);
                         // These limits are about 292 years either way, and clamping comes before
                         // the cast so the value cannot wrap.
                         constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
                         constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();
                         const auto d = static_cast<std::int64_t>(diff > kMax ? kMax : diff < kMin ? kMin : diff);
                         return Value::string(gotime::durationString(gotime::roundDuration(d, 1000000000)));
                       }};
  m["toDate"] = gotmpl::Function{.params = {"string", "string"}, .fn = [](auto a) -> plinthor::Result<Value> {
                                   // Text that does not match the layout gives a default Time, not
                                   // an error. The local zone applies when the text names none.
                                   auto t = gotime::parseInLocation(a[0].asString(), a[1].asString(), gotime::local());
                                   return gotime::timeValue(t ? *t : Time{});
                                 }};
  m["unixEpoch"] = gotmpl::Function{.params = {"time.Time"}, .fn = [](auto a) -> plinthor::Result<Value> {
                                      // Returns the seconds as text, not as a number, and leaves
                                      // out the nanoseconds.
                                      return Value::string(std::to_string(gotime::asTime(a[0])->sec));
                                    }};
}

}  // namespace funclib
