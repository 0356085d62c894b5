// Byte counts written by people and for them.
#include "core/byte_size.h"

#include <gtest/gtest.h>

namespace {

// Pins both directions of the byte-count code: text into a count or an error, and a count into
// text. The first two tests are tables that meet at the limit of 64 bits, the largest count that
// fits standing in one and the next one up in the other. Error messages are compared whole, so
// rewording one means changing its row here.
TEST(ByteSize, ParsesPlainAndSuffixedCounts) {
  struct Case {
    const char* text;
    std::uint64_t bytes;
  };
  // K, M and G alone are powers of 1024, while KB, MB and GB are powers of 1000: 4K is 4096 but
  // 4KB is 4000. The last row is the largest whole G that fits: 17179869183 is 2^34 - 1, and
  // shifted by 30 bits it gives 2^64 - 2^30.
  for (const Case& c : std::initializer_list<Case>{{"1", 1},
                                                   {"1000", 1000},
                                                   {"4K", 4096},
                                                   {"4k", 4096},
                                                   {"700M", 700ull << 20},
                                                   {"4G", 4ull << 30},
                                                   {"4KB", 4000},
                                                   {"700mb", 700000000},
                                                   {"4GB", 4000000000},
                                                   {"007", 7},
                                                   {"18446744073709551615", UINT64_MAX},
                                                   {"17179869183G", 17179869183ull << 30}}) {
    auto r = plinthor::parseByteSize(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.bytes) << c.text;
  }
}

TEST(ByteSize, RefusesZeroJunkAndOverflow) {
  const std::string syntax = "want a number of bytes, optionally followed by K, M, G, KB, MB or GB";
  struct Case {
    const char* text;
    std::string error;
  };
  // Zero is refused with or without a suffix. 17179869184G is 2^34 times 2^30, exactly 2^64, which
  // would wrap to 0 if the multiplication went unchecked.
  for (const Case& c : std::initializer_list<Case>{{"", syntax},
                                                   {"0", "must be more than 0 bytes"},
                                                   {"0G", "must be more than 0 bytes"},
                                                   {"-5", syntax},
                                                   {"+5", syntax},
                                                   {" 5", syntax},
                                                   {"5 ", syntax},
                                                   {"1.5G", syntax},
                                                   {"G", syntax},
                                                   {"5T", syntax},
                                                   {"5KiB", syntax},
                                                   {"0x10", syntax},
                                                   {"18446744073709551616", "is too large"},
                                                   {"17179869184G", "is too large"},
                                                   {"99999999999999999999999", "is too large"}}) {
    auto r = plinthor::parseByteSize(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.error) << c.text;
  }
}

TEST(ByteSize, TextsForPeople) {
  EXPECT_EQ(plinthor::bytesText(512), "512 B");
  // One byte short of 4 GiB rounds up to 4.0, so only the count in brackets tells the two apart.
  EXPECT_EQ(plinthor::bytesTextExact(4294967295ull), "4.0 GiB (4294967295 bytes)");
  EXPECT_EQ(plinthor::bytesTextExact(0), "0 B (0 bytes)");
}

}  // namespace
