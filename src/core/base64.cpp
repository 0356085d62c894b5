#include "core/base64.h"

#include <algorithm>

namespace plinthor {

namespace {

constexpr std::string_view kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kB32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Groups of `bytes` input bytes become `chars` symbols of `bits` bits each.
std::string encode(std::string_view in, std::string_view alphabet, int bits, std::size_t bytes, std::size_t chars) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += bytes) {
    const std::size_t n = std::min(bytes, in.size() - i);
    unsigned __int128 acc = 0;
    for (std::size_t k = 0; k < bytes; ++k) acc = (acc << 8) | (k < n ? static_cast<unsigned char>(in[i + k]) : 0);
    const std::size_t used = (n * 8 + static_cast<std::size_t>(bits) - 1) / static_cast<std::size_t>(bits);
    for (std::size_t k = 0; k < chars; ++k) {
      const auto sym = static_cast<std::size_t>((acc >> (bits * static_cast<int>(chars - 1 - k))) & ((1u << bits) - 1));
      out += k < used ? alphabet[sym] : '=';
    }
  }
  return out;
}

// Go's decoders over padded input, quantum by quantum, with the offsets its
// errors report ("illegal base64 data at input byte N"). Base64 skips line
// breaks as it goes; base32 drops them first, so its offsets count without them.
Result<std::string> decode(std::string_view in, std::string_view alphabet, int bits, std::size_t quantum,
                           const char* what) {
  auto bad = [what](std::size_t at) {
    return plinthor::fail(std::string("illegal ") + what + " data at input byte " + std::to_string(at));
  };
  const bool b32 = quantum == 8;
  std::string stripped;
  if (b32) {
    for (char c : in)
      if (c != '\r' && c != '\n') stripped += c;
    in = stripped;
  }
  auto newline = [&](std::size_t i) { return !b32 && (in[i] == '\r' || in[i] == '\n'); };
  std::string out;
  std::size_t si = 0;
  for (bool end = false; !end;) {
    unsigned __int128 acc = 0;
    std::size_t j = 0;
    for (; j < quantum; ++j) {
      if (si == in.size()) {
        if (j == 0) return out;
        return bad(si - j);
      }
      const char c = in[si++];
      const std::size_t sym = alphabet.find(c);
      if (sym != std::string_view::npos && c != '\0') {
        acc = (acc << bits) | sym;
        continue;
      }
      if (newline(si - 1)) {
        --j;
        continue;
      }
      if (c != '=') return bad(si - 1);
      // Padding: only where it leaves whole bytes, then to the quantum's end.
      const bool validAt = b32 ? (j == 2 || j == 4 || j == 5 || j == 7) : (j == 2 || j == 3);
      if (!validAt) return bad(si - 1);
      if (b32) {
        if (in.size() - si + j < quantum - 1) return bad(in.size());
        for (std::size_t k = 0; k < quantum - 1 - j; ++k)
          if (si + k < in.size() && in[si + k] != '=') return bad(si + k - 1);
      } else {
        if (j == 2) {
          while (si < in.size() && newline(si)) ++si;
          if (si == in.size()) return bad(in.size());
          if (in[si] != '=') return bad(si - 1);
          ++si;
        }
        while (si < in.size() && newline(si)) ++si;
        if (si < in.size()) return bad(si);
      }
      end = true;
      break;
    }
    // j symbols carry j * bits bits; whole bytes of them are data.
    const std::size_t nbytes = j * static_cast<std::size_t>(bits) / 8;
    acc <<= bits * static_cast<int>(quantum - j);
    const std::size_t full = quantum * static_cast<std::size_t>(bits) / 8;
    for (std::size_t k = 0; k < nbytes; ++k) out += static_cast<char>((acc >> (8 * (full - 1 - k))) & 0xFF);
    if (si >= in.size()) end = true;
  }
  return out;
}

}  // namespace

std::string base64Encode(std::string_view in) { return encode(in, kB64, 6, 3, 4); }
Result<std::string> base64Decode(std::string_view in) { return decode(in, kB64, 6, 4, "base64"); }
std::string base32Encode(std::string_view in) { return encode(in, kB32, 5, 5, 8); }
Result<std::string> base32Decode(std::string_view in) { return decode(in, kB32, 5, 8, "base32"); }

}  // namespace plinthor
