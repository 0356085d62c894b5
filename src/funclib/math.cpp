// Arithmetic over int64 with Go's wrap-around, truncating division and its
// failure on division by zero; operands convert loosely (texts parse,
// floats truncate). ceil, floor and round work in float64.
#include <cmath>
#include <limits>

#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

using I = std::int64_t;
using U = std::uint64_t;

I wrapAdd(I a, I b) { return static_cast<I>(static_cast<U>(a) + static_cast<U>(b)); }
I wrapSub(I a, I b) { return static_cast<I>(static_cast<U>(a) - static_cast<U>(b)); }
I wrapMul(I a, I b) { return static_cast<I>(static_cast<U>(a) * static_cast<U>(b)); }

Result<Value> divide(I a, I b, bool remainder) {
  if (b == 0) return plinthor::fail("runtime error: integer divide by zero");
  // MinInt64 / -1 overflows; Go wraps it to MinInt64 (remainder 0).
  if (b == -1) return Value::int64(remainder ? 0 : wrapSub(0, a));
  return Value::int64(remainder ? a % b : a / b);
}

Result<Value> steps(I start, I stop, I step) {
  Value out = Value::newList("int");
  auto& items = out.asList()->items;
  const bool down = stop < start;
  if ((down && step >= 0) || (!down && step <= 0)) return out;
  // The count is known up front, so a huge range fails before allocating.
  const auto span = static_cast<unsigned __int128>(down ? static_cast<__int128>(start) - stop : static_cast<__int128>(stop) - start);
  const auto stride = static_cast<unsigned __int128>(step < 0 ? -static_cast<__int128>(step) : step);
  if ((span + stride - 1) / stride > kMaxBuild / sizeof(Value)) return plinthor::fail(tooLarge("until"));
  for (__int128 i = start; down ? i > stop : i < stop; i += step) items.push_back(Value::integer(static_cast<I>(i)));
  return out;
}

gotmpl::Function fold(I (*op)(I, I)) {
  return variadicFn({"interface {}", "interface {}"}, [op](Args a) -> Result<Value> {
    I acc = toInt64(a[0]);
    for (const Value& v : a.subspan(1)) acc = op(acc, toInt64(v));
    return Value::int64(acc);
  });
}

gotmpl::Function unaryFloat(double (*f)(double)) {
  return fn({"interface {}"}, [f](Args a) -> Result<Value> { return Value::float64(f(toFloat64(a[0]))); });
}

}  // namespace

void addMathFuncs(gotmpl::FuncMap& m) {
  m["until"] = fn({"int"}, [](Args a) { return steps(0, a[0].asInt(), a[0].asInt() < 0 ? -1 : 1); });
  m["untilStep"] = fn({"int", "int", "int"}, [](Args a) { return steps(a[0].asInt(), a[1].asInt(), a[2].asInt()); });
  m["add1"] = fn({"interface {}"}, [](Args a) -> Result<Value> { return Value::int64(wrapAdd(toInt64(a[0]), 1)); });
  m["add"] = variadicFn({"interface {}"}, [](Args a) -> Result<Value> {
    I acc = 0;
    for (const Value& v : a) acc = wrapAdd(acc, toInt64(v));
    return Value::int64(acc);
  });
  m["sub"] = fn({"interface {}", "interface {}"}, [](Args a) -> Result<Value> {
    return Value::int64(wrapSub(toInt64(a[0]), toInt64(a[1])));
  });
  m["div"] = fn({"interface {}", "interface {}"}, [](Args a) { return divide(toInt64(a[0]), toInt64(a[1]), false); });
  m["mod"] = fn({"interface {}", "interface {}"}, [](Args a) { return divide(toInt64(a[0]), toInt64(a[1]), true); });
  m["mul"] = fold(wrapMul);
  m["biggest"] = fold([](I a, I b) { return a > b ? a : b; });
  m["max"] = m["biggest"];
  m["min"] = fold([](I a, I b) { return a < b ? a : b; });
  m["ceil"] = unaryFloat([](double x) { return std::ceil(x); });
  m["floor"] = unaryFloat([](double x) { return std::floor(x); });
  // Rounds at p decimal places: up when the fraction (signed, as Modf gives
  // it) reaches the threshold, else down; so -2.5 rounds to -3.
  m["round"] = variadicFn({"interface {}", "int", "float64"}, [](Args a) -> Result<Value> {
    const double on = a.size() > 2 ? a[2].asFloat() : 0.5;
    const double pow = std::pow(10.0, static_cast<double>(a[1].asInt()));
    const double digit = pow * toFloat64(a[0]);
    double whole = 0;
    const double frac = std::isinf(digit) ? 0.0 : std::modf(digit, &whole);
    return Value::float64((frac >= on ? std::ceil(digit) : std::floor(digit)) / pow);
  });
}

}  // namespace funclib
