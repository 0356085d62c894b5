/*
 * Checks the conversion of size strings to byte counts and back, with tables of inputs and
 * expected results. K, M, G and T count in thousands, Ki, Mi, Gi and Ti in 1024s, and parsing
 * refuses a count beyond 64 bits. Formatting rounds to whole units, so a formatted value may not
 * parse back to the same count.
 */
#include <gtest/gtest.h>

#include "quantity/quantity.h"

namespace {

// Blanks around the text are dropped. 16777215Ti is the largest whole Ti count that fits: 16777215
// * 2^40 is 2^64 - 2^40, and one Ti more, in the table of rejects, overflows.
TEST(ParseQuantityUnit, Accepts) {
  struct Case {
    const char* in;
    std::uint64_t want;
  } cases[] = {
      {"16Gi", 17179869184ULL}, {" 8Gi ", 8589934592ULL}, {"10K", 10000},   {"100", 100},
      {"x10Gi", 10737418240ULL}, {"Gi10", 10},             {"1Ti", 1ULL << 40}, {"15M", 15000000},
      {"007", 7},                 {"3Mi\nrest", 3ULL << 20}, {"16777215Ti", 16777215ULL << 40},
      {"18446744073709551615", 18446744073709551615ULL},
  };
  for (const auto& c : cases) {
    auto r = quantity::ParseQuantityUnit(c.in);
    ASSERT_TRUE(r.has_value()) << c.in << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.in;
  }
}

TEST(ParseQuantityUnit, Rejects) {
  struct Case {
    const char* in;
    const char* err;
  } cases[] = {
      {"1K", "invalid value [1K]"},
      {"5", "invalid value [5]"},
      {"", "invalid value []"},
      {"  \t ", "invalid value []"},
      {"10gi", "invalid value [10gi]"},
      {"10 Gi", "invalid value [10 Gi]"},
      {"1.5Gi", "invalid value [1.5Gi]"},
      {"abc", "invalid value [abc]"},
      {"10GiB", "invalid value [10GiB]"},
      {"99999999999999999999",
       "cannot parse [99999999999999999999] as number: strconv.ParseUint: parsing "
       "\"99999999999999999999\": value out of range"},
      // The byte count does not fit 64 bits: an error, never a wrapped number.
      {"16777216Ti", "invalid value [16777216Ti]: value out of range"},
      {"18446744073709551615K", "invalid value [18446744073709551615K]: value out of range"},
  };
  for (const auto& c : cases) {
    auto r = quantity::ParseQuantityUnit(c.in);
    // *r is evaluated only when the assertion fails, which is when a value exists.
    ASSERT_FALSE(r.has_value()) << c.in << " gave " << *r;
    EXPECT_EQ(r.error().message(), c.err);
  }
}

// The unit is chosen before rounding: 1073741823 is below 2^30, so it is divided by 2^20, and
// 1023.999 rounds to 1024Mi, not 1Gi. No larger unit follows Ti, so 2^60 gives 1048576 of them,
// printed with an exponent.
TEST(FormatQuantityUnit, BinaryAndDecimal) {
  struct Case {
    std::uint64_t in;
    bool ibi;
    const char* want;
  } cases[] = {
      {1023, true, "1023"},
      {1024, true, "1Ki"},
      {1610612736, true, "2Gi"},   // 1.5 GiB rounds half away from zero
      {1503238553, true, "1Gi"},   // 1.4 GiB
      {0, true, "0"},
      {1073741823, true, "1024Mi"},  // just under a boundary
      {1ULL << 60, true, "1.048576e+06Ti"},
      {999, false, "999"},
      {1000, false, "1K"},
      {1500000, false, "2M"},
      {1ULL << 30, false, "1G"},
      {18446744073709551615ULL, false, "1.8446744e+07T"},
  };
  for (const auto& c : cases) EXPECT_EQ(quantity::formatQuantityUnit(c.in, c.ibi), c.want) << c.in;
  EXPECT_EQ(quantity::FormatQuantityUnitIbi(17179869184ULL), "16Gi");
  EXPECT_EQ(quantity::sizeUnitMap().size(), 8u);
  EXPECT_EQ(quantity::sizeUnitMap().at("Mi"), 1048576u);
}

// The cases and Go's answers recorded by testdata/splitstr/regen.sh.

}  // namespace
