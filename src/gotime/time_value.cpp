#include "gotime/time.h"

#include "gotime/calendar.h"

namespace gotime {

namespace {

// time.Month and time.Weekday: integers that print as names.
class NamedInt : public value::Object {
 public:
  NamedInt(std::string type, std::string text) : type_(std::move(type)), text_(std::move(text)) {}
  std::string typeName() const override { return type_; }
  std::string kindName() const override { return "int"; }
  std::string defaultText() const override { return text_; }

 private:
  std::string type_, text_;
};

class LocationObject : public value::Object {
 public:
  explicit LocationObject(LocPtr l) : l_(std::move(l)) {}
  std::string typeName() const override { return "*time.Location"; }
  std::string defaultText() const override { return l_->name; }

 private:
  LocPtr l_;
};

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

const Time* asTime(const value::Value& v) {
  if (!v.isObject()) return nullptr;
  auto* o = dynamic_cast<const TimeObject*>(v.asObject().get());
  return o ? &o->time() : nullptr;
}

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
  if (name == "UnixMilli") return Value::int64(t_.sec * 1000 + t_.nsec / 1000000);
  if (name == "UnixMicro") return Value::int64(t_.sec * 1000000 + t_.nsec / 1000);
  if (name == "UnixNano") return Value::int64(t_.sec * 1000000000 + t_.nsec);
  if (name == "String") return Value::string(toString(t_));
  if (name == "IsZero") return Value::boolean(t_.sec == -62135596800 && t_.nsec == 0);
  if (name == "Location") return Value::object(std::make_shared<LocationObject>(t_.loc));
  if (name == "UTC" || name == "Local" || name == "Round" || name == "Truncate") {
    Time t = t_;
    t.mono.reset();
    if (name == "UTC") t.loc = utc();
    if (name == "Local") t.loc = local();
    if (name == "Round" || name == "Truncate") return std::nullopt;
    return timeValue(std::move(t));
  }
  return std::nullopt;
}

std::optional<plinthor::Result<value::Value>> TimeObject::call(std::string_view name,
                                                              std::span<const value::Value> args) const {
  using value::Value;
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
    const Civil c = civil(t_);
    return plinthor::Result<Value>(timeValue(makeDate(c.year + v[0], static_cast<int>(c.month + v[1]),
                                                      static_cast<int>(c.day + v[2]), c.hour, c.minute, c.second,
                                                      t_.nsec, t_.loc)));
  }
  if (name == "Before" || name == "After" || name == "Equal") {
    if (auto e = arity(1)) return plinthor::Result<Value>(plinthor::fail(*e));
    const Time* o = asTime(args[0]);
    if (!o) return plinthor::Result<Value>(plinthor::fail(wrongArg("time.Time", args[0])));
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
