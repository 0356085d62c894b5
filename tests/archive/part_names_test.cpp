// The names of a split bundle's parts and its sha256sum listing.
#include "archive/part_names.h"

#include <gtest/gtest.h>

namespace {

// Leading zeros pad the suffix and do not change the value: 042 reads as 42. The number 000 is
// refused, and so is any other width.
TEST(PartNames, NumbersHaveThreeDigits) {
  EXPECT_EQ(archive::partName("images.tgz", 1), "images.tgz.001");
  EXPECT_EQ(archive::partName("d/images.tar.zst", 999), "d/images.tar.zst.999");
  EXPECT_EQ(archive::partNumber("images.tgz", "images.tgz.042"), 42u);
  for (const char* other : {"images.tgz", "images.tgz.000", "images.tgz.01", "images.tgz.0001", "images.tgz.00a",
                            "images.tgz.sha256", "images.tgz.001.tmp", "images.tgzx001", "other.tgz.001"}) {
    EXPECT_FALSE(archive::partNumber("images.tgz", other)) << other;
  }
}

TEST(PartNames, SumsAreReadAsSha256sumWritesThem) {
  const std::string a(64, 'a'), b = std::string(63, 'B') + "0";
  const std::string text = archive::formatSums({{a, "images.tgz.001"}, {a, "name with  spaces"}});
  EXPECT_EQ(text, a + "  images.tgz.001\n" + a + "  name with  spaces\n");
  // The extra newline leaves an empty line, which yields no entry: four lines give three entries.
  // The binary marker * and the carriage return stay out of the name, and upper-case digits come
  // back in lower case.
  auto lines = archive::parseSums(text + "\n" + b + " *binary\r\n");
  ASSERT_TRUE(lines) << lines.error().message();
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ((*lines)[1].name, "name with  spaces");
  EXPECT_EQ((*lines)[2].sha256, std::string(63, 'b') + "0");
  EXPECT_EQ((*lines)[2].name, "binary");
  for (const std::string& bad : {a + " one-space", a.substr(1) + "  short", "z" + a.substr(1) + "  hex", a + "  "}) {
    auto r = archive::parseSums(text + bad + "\n");
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), "line 3: want <64 hex digits>  <name>");
  }
}

}  // namespace
