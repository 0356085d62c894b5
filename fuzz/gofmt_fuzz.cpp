// Sprintf with an arbitrary format over operands of every kind, and Sprint of
// an arbitrary JSON document: nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gofmt/errors.h"
#include "gofmt/fmt.h"
#include "json/json.h"

using value::Kind;
using value::Value;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const std::vector<Value> operands = [] {
    Value list = Value::newList();
    list.asList()->items = {Value::float64(1.5), Value::nil(), Value::string("x")};
    Value map = Value::newMap();
    map.asMap()->items["k"] = list;
    Value bytes = Value::newList("uint8");
    bytes.asList()->items = {Value::unsignedOf(Kind::Uint8, 0xff), Value::unsignedOf(Kind::Uint8, 'a')};
    return std::vector<Value>{Value::integer(-7), Value::float64(-0.000123), Value::string("h\xc3\xa9\xff"),
                              Value::integer(3), Value::unsignedOf(Kind::Uint64, ~0ull), list, map,
                              Value::nil(), gofmt::newError("e"), Value::boolean(true), bytes,
                              Value::float32(1e-40f), Value::invalid(), Value::list(nullptr)};
  }();
  // Width and precision can ask for a million characters; keep runs fast.
  if (size < 64) (void)gofmt::sprintf(input, operands);
  if (auto doc = json::parseJson(input)) {
    const Value one[] = {*doc};
    (void)gofmt::sprint(*doc);
    (void)gofmt::sprintf("%#v %x %q %d %+.3e", std::vector<Value>(5, one[0]));
  }
  return 0;
}
