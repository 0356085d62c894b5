// Go layouts ("2006-01-02 15:04:05.000 MST") cut into their elements; shared
// by formatting and parsing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gotime {

// One layout element.
enum Std {
  kNone,
  kLongMonth,
  kMonth,
  kNumMonth,
  kZeroMonth,
  kLongWeekDay,
  kWeekDay,
  kDay,
  kUnderDay,
  kZeroDay,
  kUnderYearDay,
  kZeroYearDay,
  kHour,
  kHour12,
  kZeroHour12,
  kMinute,
  kZeroMinute,
  kSecond,
  kZeroSecond,
  kLongYear,
  kYear,
  kPM,
  kpm,
  kTZ,
  // zone offsets: ISO ("Z...") variants print Z for UTC
  kISO8601TZ,
  kISO8601SecondsTZ,
  kISO8601ShortTZ,
  kISO8601ColonTZ,
  kISO8601ColonSecondsTZ,
  kNumTZ,
  kNumSecondsTZ,
  kNumShortTZ,
  kNumColonTZ,
  kNumColonSecondsTZ,
  kFrac0,
  kFrac9,
};

// A layout up to its first element: the literal text before it, the element
// (kNone when there is none left) and the layout after it.
struct Chunk {
  std::string_view prefix;
  Std std = kNone;
  int digits = 0;  // fraction width
  char sep = '.';  // fraction separator
  std::string_view rest;
};

// Whether s[i] exists and is an ASCII digit.
inline bool digitAt(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

Chunk nextChunk(std::string_view layout);

// Appends x in decimal, zero-padded to `width` digits.
void appendInt(std::string& b, std::int64_t x, int width);

// Zone offset elements: the ISO ones print "Z" for UTC; some have a colon
// between their fields, some a seconds field.
bool isISO(Std s);
bool isColon(Std s);
bool hasSeconds(Std s);

}  // namespace gotime
