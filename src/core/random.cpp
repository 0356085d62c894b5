/*
 * Fills a buffer from getrandom and, for uuidV4, formats 16 such bytes as hex; a failed read comes
 * back as an error, never as partial bytes.
 */
#include "core/random.h"

#include <sys/random.h>

#include <cerrno>

#include "core/syserr.h"

namespace plinthor {

Result<std::string> randomBytes(std::size_t n) {
  std::string out(n, '\0');
  std::size_t got = 0;
  // A call may deliver fewer bytes than asked, so the loop continues at offset got.
  while (got < n) {
    const ssize_t r = ::getrandom(out.data() + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return fail("getrandom: " + errnoText(errno));
    }
    got += static_cast<std::size_t>(r);
  }
  return out;
}

Result<std::string> uuidV4() {
  auto bytes = randomBytes(16);
  if (!bytes) return fail(bytes.error());
  auto& b = *bytes;
  // Only the high nibble is replaced: 0xAB becomes 0x4B.
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[(static_cast<unsigned char>(b[i]) >> 4) & 0xF];
    out += hex[static_cast<unsigned char>(b[i]) & 0xF];
  }
  return out;
}

}  // namespace plinthor
