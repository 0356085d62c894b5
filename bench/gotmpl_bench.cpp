// Rendering a large values template in-process: parse and execute (what one
// render of a values file costs), and execute alone. The input comes from
// bench/gotmpl_values.py (run it first; see bench/gotmpl_render.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "gotmpl/template.h"
#include "json/json.h"

namespace {

// An unset variable selects the /tmp directory. One that is set but empty is used as it is, and
// the input paths then start at the root, as in /values.tmpl.
std::string benchDir() {
  const char* d = std::getenv("PLINTHOR_GOTMPL_BENCH_DIR");
  return d ? d : "/tmp/plinthor-gotmpl-bench";
}

// When the file can't be opened, out keeps its old value. Binary mode keeps the bytes exactly as
// they are on disk.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

struct Input {
  std::string text;
  value::Value data;
  // Stays false unless both files were read and the JSON parsed, so check it before using text or
  // data.
  bool ok = false;
};

const Input& input() {
  // The first call loads the files and later calls return the same object, so both benchmarks
  // share one input and disk and JSON time stay out of their loops. Each early return leaves ok
  // false.
  static const Input in = [] {
    Input i;
    std::string json;
    if (!readFile(benchDir() + "/values.tmpl", i.text) || !readFile(benchDir() + "/values.json", json)) return i;
    auto d = json::parseJson(json);
    if (!d) return i;
    i.data = *d;
    i.ok = true;
    return i;
  }();
  return in;
}

void BM_GotmplParseAndExecute(benchmark::State& state) {
  const Input& in = input();
  if (!in.ok) {
    state.SkipWithError("run bench/gotmpl_values.py first");
    return;
  }
  for (auto _ : state) {
    // A fresh template for each iteration makes the parse part of the measured cost.
    gotmpl::Template t("base");
    if (!t.parse(in.text)) state.SkipWithError("parse failed");
    auto out = t.execute(in.data);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GotmplParseAndExecute)->Unit(benchmark::kMillisecond);

void BM_GotmplExecute(benchmark::State& state) {
  const Input& in = input();
  if (!in.ok) {
    state.SkipWithError("run bench/gotmpl_values.py first");
    return;
  }
  // Parsing once ahead of the loop leaves execution as the timed work.
  gotmpl::Template t("base");
  if (!t.parse(in.text)) state.SkipWithError("parse failed");
  for (auto _ : state) {
    auto out = t.execute(in.data);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_GotmplExecute)->Unit(benchmark::kMillisecond);

}  // namespace
