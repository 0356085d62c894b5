// Delimited-record splitting on arbitrary bytes, with the delimiter taken
// from the first byte.
#include <cstdint>
#include <string_view>

#include "text/fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char32_t delim = data[0] < 0x80 ? data[0] : 0x80u + data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)text::SplitStr(text, delim);
  (void)text::SplitStr(text, '.');
  return 0;
}
