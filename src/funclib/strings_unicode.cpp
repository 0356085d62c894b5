/*
 * Answers questions about the class and case of single code points, and walks UTF-8 text rune by
 * rune. ASCII is settled by plain comparisons; beyond it, the answers come from a binary search in
 * tables of runs defined in the included .inc file, except for the white space listed in
 * isSpaceRune. Categories and case offsets have separate tables but share one lookup, findRun.
 */
#include "funclib/strings_unicode.h"

#include <algorithm>
#include <cstdint>

#include "core/utf8.h"
#include "gofmt/quote.h"


namespace funclib {

namespace {

enum class Cat : std::uint8_t { Lu, Ll, Lt, Lo, Nd, No, M };

struct CatRun {
  char32_t lo, hi;
  Cat cat;
};

// The offsets are signed and added to the rune, so one run serves a range whose members shift by
// the same amount; 0 leaves the rune as it is.
struct CaseRun {
  char32_t lo, hi;
  std::int32_t upper, lower, title;
};

#include "funclib/strings_unicode.inc"

// Needs runs sorted by lo and not overlapping: upper_bound finds the first run that starts after
// r, so the one before it is the only candidate, and r must still lie within its hi.
template <class Run, std::size_t N>
const Run* findRun(const Run (&runs)[N], char32_t r) {
  auto it = std::upper_bound(std::begin(runs), std::end(runs), r,
                             [](char32_t x, const Run& run) { return x < run.lo; });
  if (it == std::begin(runs)) return nullptr;
  --it;
  return r <= it->hi ? &*it : nullptr;
}

bool catIs(char32_t r, std::initializer_list<Cat> cats) {
  const CatRun* run = findRun(kCatRuns, r);
  return run && std::find(cats.begin(), cats.end(), run->cat) != cats.end();
}

}  // namespace

bool isSpaceRune(char32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default: return r >= 0x2000 && r <= 0x200A;
  }
}

bool isUpperRune(char32_t r) { return r < 0x80 ? (r >= 'A' && r <= 'Z') : catIs(r, {Cat::Lu}); }
bool isLowerRune(char32_t r) { return r < 0x80 ? (r >= 'a' && r <= 'z') : catIs(r, {Cat::Ll}); }
bool isTitleRune(char32_t r) { return r >= 0x80 && catIs(r, {Cat::Lt}); }
bool isLetterRune(char32_t r) {
  // Setting bit 0x20 folds 'A'..'Z' onto 'a'..'z', so one range check covers both cases; '['
  // (0x5B) becomes '{' (0x7B), just above 'z'.
  if (r < 0x80) return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
  return catIs(r, {Cat::Lu, Cat::Ll, Cat::Lt, Cat::Lo});
}
bool isDigitRune(char32_t r) { return r < 0x80 ? (r >= '0' && r <= '9') : catIs(r, {Cat::Nd}); }
bool isNumberRune(char32_t r) { return r < 0x80 ? (r >= '0' && r <= '9') : catIs(r, {Cat::Nd, Cat::No}); }
bool isMarkRune(char32_t r) { return r >= 0x80 && catIs(r, {Cat::M}); }

char32_t toUpperRune(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
  const CaseRun* run = findRun(kCaseRuns, r);
  return run ? static_cast<char32_t>(static_cast<std::int32_t>(r) + run->upper) : r;
}
char32_t toLowerRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  const CaseRun* run = findRun(kCaseRuns, r);
  return run ? static_cast<char32_t>(static_cast<std::int32_t>(r) + run->lower) : r;
}
char32_t toTitleRune(char32_t r) {
  if (r < 0x80) return toUpperRune(r);
  const CaseRun* run = findRun(kCaseRuns, r);
  return run ? static_cast<char32_t>(static_cast<std::int32_t>(r) + run->title) : r;
}

void forEachRune(std::string_view s, const std::function<void(char32_t, std::size_t, std::size_t)>& f) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t w = 1;
    const char32_t r = plinthor::decodeRune(s, i, w);
    f(r, i, w);
    i += w;
  }
}

std::string mapRunes(std::string_view s, const std::function<char32_t(char32_t)>& f) {
  std::string out;
  out.reserve(s.size());
  forEachRune(s, [&](char32_t r, std::size_t, std::size_t) { plinthor::appendRune(out, f(r)); });
  return out;
}

}  // namespace funclib
