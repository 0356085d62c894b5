/*
 * Builds random texts and shuffles strings for templates. Random text is drawn one character at a
 * time from secureBelow, and characters outside the wanted set are thrown away and drawn again.
 * Shuffling takes its positions from fastIndex, whose generator lives once per thread.
 */
#include <openssl/rand.h>

#include <random>

#include "core/utf8.h"
#include "gofmt/quote.h"
#include "funclib/random_source.h"
#include "funclib/funclib.h"

namespace funclib {

namespace random {

// The limit is the largest multiple of n that fits, and draws from it upwards are repeated. If the
// largest draw were 10 and n were 4, the limit would be 8, so 0 to 7 give each remainder twice and
// 8 to 10 are redrawn.
std::uint64_t secureBelow(std::uint64_t n) {
  // Rejection sampling keeps the result uniform.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  while (true) {
    std::uint64_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) {
      std::random_device rd;
      v = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }
    if (v < limit) return v % n;
  }
}

std::size_t fastIndex(std::size_t n) {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  // The distribution includes both ends, hence n - 1; an n of zero would wrap around to the
  // largest value.
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
}

}  // namespace random

namespace {

using value::Value;
using R = plinthor::Result<Value>;

// `count` characters drawn uniformly from the code range [lo, hi) that pass
// `keep`; a negative count gives the empty text, as the library swallows
// its error.
template <class Keep>
std::string randomText(std::int64_t count, char lo, char hi, Keep keep) {
  std::string out;
  if (count <= 0) return out;
  // Must come after the count check, since a negative count would turn into a huge size.
  out.reserve(static_cast<std::size_t>(count));
  while (static_cast<std::int64_t>(out.size()) < count) {
    const char c = static_cast<char>(lo + static_cast<char>(random::secureBelow(static_cast<std::uint64_t>(hi - lo))));
    if (keep(c)) out += c;
  }
  return out;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Shuffles code points; invalid UTF-8 bytes become U+FFFD first.
std::string shuffle(const std::string& s) {
  std::vector<std::string> runes;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t w = 1;
    const char32_t r = plinthor::decodeRune(s, i, w);
    runes.emplace_back();
    plinthor::appendRune(runes.back(), r);
    i += w;
  }
  // Fisher-Yates from the back: the last open place swaps with any place up to and including
  // itself. Empty and one-character texts skip the loop.
  for (std::size_t i = runes.size(); i > 1; --i) std::swap(runes[i - 1], runes[random::fastIndex(i)]);
  std::string out;
  for (const auto& r : runes) out += r;
  return out;
}

gotmpl::Function textFn(std::function<std::string(std::int64_t)> f) {
  gotmpl::Function r;
  r.params = {"int"};
  r.fn = [f = std::move(f)](std::span<const Value> a) -> R { return Value::string(f(a[0].asInt())); };
  return r;
}

}  // namespace

void addRandomFuncs(gotmpl::FuncMap& m) {
  // The upper bound is exclusive, so 'z' + 1 lets 'z' be drawn. The range holds 91 characters, of
  // which 62 pass here.
  m["randAlphaNum"] =
      textFn([](auto n) { return randomText(n, ' ', 'z' + 1, [](char c) { return isAlpha(c) || isDigit(c); }); });
  m["randAlpha"] = textFn([](auto n) { return randomText(n, ' ', 'z' + 1, isAlpha); });
  m["randNumeric"] = textFn([](auto n) { return randomText(n, ' ', 'z' + 1, isDigit); });
  m["randAscii"] = textFn([](auto n) { return randomText(n, ' ', 127, [](char) { return true; }); });
  gotmpl::Function sh;
  sh.params = {"string"};
  sh.fn = [](std::span<const Value> a) -> R { return Value::string(shuffle(a[0].asString())); };
  m["shuffle"] = sh;
}

}  // namespace funclib
