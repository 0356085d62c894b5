// Base64 and base32 (standard alphabets, padded). A text that does not
// decode gives the decoder's error text as the result, not a failure.
#include "sprig/sprig.h"
#include "sprig/conversion_cast.h"

namespace sprig {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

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

// Go's decoder over padded input: skips CR and LF, and reports the offset
// of the first bad symbol as "illegal base64 data at input byte N".
Result<std::string> decode(std::string_view in, std::string_view alphabet, int bits, std::size_t chars,
                           const char* what) {
  auto bad = [what](std::size_t at) {
    return plinthor::fail(std::string("illegal ") + what + " data at input byte " + std::to_string(at));
  };
  // Offsets in errors count the original input, line breaks included.
  std::vector<std::size_t> pos;
  std::string s;
  for (std::size_t i = 0; i < in.size(); ++i)
    if (in[i] != '\r' && in[i] != '\n') {
      s += in[i];
      pos.push_back(i);
    }
  auto at = [&](std::size_t k) { return k < pos.size() ? pos[k] : in.size(); };
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += chars) {
    unsigned __int128 acc = 0;
    std::size_t got = 0;
    std::size_t k = 0;
    for (; k < chars && i + k < s.size(); ++k) {
      const char c = s[i + k];
      if (c == '=') break;
      const std::size_t sym = alphabet.find(c);
      if (sym == std::string_view::npos) return bad(at(i + k));
      acc = (acc << bits) | sym;
      ++got;
    }
    if (k < chars && i + k >= s.size()) return bad(at(i + k == s.size() && got == 0 ? i : s.size()));
    if (k < chars) {
      // Padding: the rest of the group must be '=' and end the input.
      for (std::size_t j = k; j < chars; ++j)
        if (i + j >= s.size() || s[i + j] != '=') return bad(at(std::min(i + j, s.size())));
      if (i + chars < s.size()) return bad(at(i + chars));
      const std::size_t validBytes = got * static_cast<std::size_t>(bits) / 8;
      const std::size_t minChars = (validBytes * 8 + static_cast<std::size_t>(bits) - 1) / static_cast<std::size_t>(bits);
      if (got == 0 || got != minChars) return bad(at(i + k));
      acc <<= bits * static_cast<int>(chars - got);
      for (std::size_t j = 0; j < validBytes; ++j)
        out += static_cast<char>((acc >> (8 * (chars * static_cast<std::size_t>(bits) / 8 - 1 - j))) & 0xFF);
      return out;
    }
    const std::size_t groupBytes = chars * static_cast<std::size_t>(bits) / 8;
    for (std::size_t j = 0; j < groupBytes; ++j) out += static_cast<char>((acc >> (8 * (groupBytes - 1 - j))) & 0xFF);
  }
  return out;
}

gotmpl::Function decoder(std::string_view alphabet, int bits, std::size_t chars, const char* what) {
  return fn({"string"}, [=](Args a) -> Result<Value> {
    auto r = decode(a[0].asString(), alphabet, bits, chars, what);
    return Value::string(r ? *r : r.error().message());
  });
}

}  // namespace

void addEncodingFuncs(gotmpl::FuncMap& m) {
  m["b64enc"] = fn({"string"}, [](Args a) -> Result<Value> { return Value::string(encode(a[0].asString(), kB64, 6, 3, 4)); });
  m["b64dec"] = decoder(kB64, 6, 4, "base64");
  m["b32enc"] = fn({"string"}, [](Args a) -> Result<Value> { return Value::string(encode(a[0].asString(), kB32, 5, 5, 8)); });
  m["b32dec"] = decoder(kB32, 5, 8, "base32");
}

}  // namespace sprig
