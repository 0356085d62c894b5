// Cost of the default text form and of Sprintf, which every rendered
// template and log message goes through.
#include <benchmark/benchmark.h>

#include <vector>

#include "gofmt/fmt.h"

namespace {

using value::Value;

// Numbers are held as float64 even when whole, such as 3 and 17179869184, so printing this
// document exercises float formatting as well as the walk through a list and a nested map. The
// reference m points into the map that doc holds, so doc must stay in place while the fields are
// being filled.
Value sampleDocument() {
  Value doc = Value::newMap();
  auto& m = doc.asMap()->items;
  m["name"] = Value::string("installer");
  m["replicas"] = Value::float64(3);
  m["memory"] = Value::float64(17179869184.0);
  m["ratio"] = Value::float64(0.75);
  m["enabled"] = Value::boolean(true);
  Value ports = Value::newList();
  for (int p : {80, 443, 8080, 8443}) ports.asList()->items.push_back(Value::float64(p));
  m["ports"] = ports;
  Value labels = Value::newMap();
  labels.asMap()->items["app"] = Value::string("nembrix");
  labels.asMap()->items["tier"] = Value::string("backend");
  m["labels"] = labels;
  return doc;
}

// The operand is built before the loop, so the timing covers formatting and the release of its
// result. DoNotOptimize keeps the compiler from dropping a result that nothing reads.
void BM_SprintFloat(benchmark::State& state) {
  const Value v = Value::float64(3.14159);
  for (auto _ : state) benchmark::DoNotOptimize(gofmt::sprint(v));
}
BENCHMARK(BM_SprintFloat);

void BM_SprintInt(benchmark::State& state) {
  const Value v = Value::integer(123456789);
  for (auto _ : state) benchmark::DoNotOptimize(gofmt::sprint(v));
}
BENCHMARK(BM_SprintInt);

void BM_SprintDocument(benchmark::State& state) {
  const Value doc = sampleDocument();
  for (auto _ : state) benchmark::DoNotOptimize(gofmt::sprint(doc));
}
BENCHMARK(BM_SprintDocument);

// The four verbs take the operands in order: %s gets node-1, %d gets 42, %.2f turns 2.5 into 2.50,
// and %v prints false.
void BM_SprintfMixed(benchmark::State& state) {
  const std::vector<Value> args = {Value::string("node-1"), Value::integer(42), Value::float64(2.5),
                                   Value::boolean(false)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(gofmt::sprintf("host %s has %d pods, load %.2f, ready=%v", args));
  }
}
BENCHMARK(BM_SprintfMixed);

void BM_SprintfQuotedHex(benchmark::State& state) {
  // The text holds a two-byte UTF-8 letter, double quotes and a newline, so %q meets both
  // multi-byte and escaped characters.
  const std::vector<Value> args = {Value::string("h\xc3\xa9llo \"w\"\n"), Value::integer(0xdeadbeef)};
  for (auto _ : state) benchmark::DoNotOptimize(gofmt::sprintf("%q %#010x %-8X|", args));
}
BENCHMARK(BM_SprintfQuotedHex);

}  // namespace
