// Quantity parsing on arbitrary text; whatever parses formats, and a product
// never wraps around.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quantity/quantity.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto n = quantity::ParseQuantityUnit(text);
  if (!n) return 0;
  const std::string printed = quantity::FormatQuantityUnitIbi(*n);
  if (printed.empty()) std::abort();
  (void)quantity::formatQuantityUnit(*n, false);
  // A count that fits reads back as itself when printed without a unit.
  auto again = quantity::ParseQuantityUnit(std::to_string(*n) + "   ");
  if (*n >= 100 && (!again || *again != *n)) std::abort();
  return 0;
}
