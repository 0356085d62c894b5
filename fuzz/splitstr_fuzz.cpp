// Delimited-record splitting on arbitrary bytes, with the delimiter taken
// from the first byte.
#include <cstdint>
#include <string_view>

#include "utils2/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char32_t delim = data[0] < 0x80 ? data[0] : 0x80u + data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)utils2::SplitStr(text, delim);
  (void)utils2::SplitStr(text, '.');
  return 0;
}
