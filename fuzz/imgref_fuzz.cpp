// Image references on arbitrary bytes: whatever parses has a name within the
// length limit, a tag or a digest, and reads back as itself from its
// normalised text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "images/reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ref = images::parseReference(text);
  if (!ref) {
    if (ref.error().message().empty()) std::abort();
    return 0;
  }
  if (ref->path.empty() || ref->name().size() > images::kNameTotalLengthMax) std::abort();
  if (ref->tag.empty() && ref->digest.empty()) std::abort();
  const auto again = images::parseReference(ref->string());
  if (!again || again->domain != ref->domain || again->path != ref->path || again->tag != ref->tag ||
      again->digest != ref->digest) {
    std::abort();
  }
  (void)ref->familiarString();
  return 0;
}
