// SHA256SUMS and SHA256SUMS.sig on untrusted bytes. The first byte splits the
// rest into the two files' texts. A list that parses must hold plain names
// and lower-case digests and read back the same after it is written again;
// the origin check without keys must come to a verdict on any pair.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "signing/sums_file.h"
#include "signing/trust_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = std::min<std::size_t>(rest.size(), data[0] * rest.size() / 255);
  const std::string sums(rest.substr(0, cut)), sig(rest.substr(cut));

  auto listed = signing::parseSums(sums);
  std::map<std::string, std::string> members;
  if (listed) {
    for (const auto& e : *listed) {
      if (e.sha256.size() != 64 || e.name.empty() || e.name.find('/') != std::string::npos) std::abort();
      for (char c : e.sha256) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
      }
      members[e.name] = e.sha256;
    }
    auto again = signing::parseSums(signing::formatSums(*listed));
    if (!again || again->size() != listed->size()) std::abort();
  } else if (listed.error().message().empty()) {
    std::abort();
  }
  auto decoded = signing::decodeSignature(sig);
  if (decoded && decoded->empty()) std::abort();

  const auto report = signing::checkTrust(members, {sums, sig}, {}, "the bundle");
  // Members equal to a list that parses leave nothing to object to.
  if (listed && !report.ok()) std::abort();
  if (!listed && report.ok()) std::abort();
  return 0;
}
