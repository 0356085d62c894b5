// The checksum list a signed bundle carries ("SHA256SUMS", in the format
// `sha256sum` writes and `sha256sum -c` reads) and its detached signature
// ("SHA256SUMS.sig", the signature's standard base64 on one line).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace signing {

inline constexpr std::string_view kSumsName = "SHA256SUMS";
inline constexpr std::string_view kSignatureName = "SHA256SUMS.sig";

// Whether a file is one of the two above, which travel beside the members
// they cover and are not members themselves.
bool isSumsFile(std::string_view name);

struct SumsEntry {
  std::string name;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// One "<sha256>  <name>\n" line per entry, in the given order.
std::string formatSums(const std::vector<SumsEntry>& entries);

// Reads the list strictly: every line is 64 hexadecimal digits (either case,
// kept in lower case), two spaces (or a space and "*", sha256sum's binary
// mark) and a plain file name (no "/", not "." or "..", no escapes), ended
// by a line break; no name twice. Fails with "line N: CAUSE" or "it is
// empty".
plinthor::Result<std::vector<SumsEntry>> parseSums(std::string_view text);

// The signature file's text: base64 of `signature`, then a line break.
std::string encodeSignature(std::string_view signature);

// The signature bytes from the file's text: standard base64 on one line or
// wrapped over several (as `openssl base64` writes it), each line ended by a
// line break except perhaps the last. Fails with "it is empty", "line N is
// empty" or "it is not base64: ...".
plinthor::Result<std::string> decodeSignature(std::string_view text);

}  // namespace signing
