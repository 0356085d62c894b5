#include "archive/tar_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace archive {
namespace {

// Field offsets and widths of a ustar header block.
struct Field {
  std::size_t offset;
  std::size_t width;
};
constexpr Field kName{0, 100};
constexpr Field kMode{100, 8};
constexpr Field kUid{108, 8};
constexpr Field kGid{116, 8};
constexpr Field kSize{124, 12};
constexpr Field kMtime{136, 12};
constexpr Field kChecksum{148, 8};
constexpr std::size_t kTypeFlag = 156;
constexpr Field kMagic{257, 6};
constexpr Field kVersion{263, 2};
constexpr Field kUname{265, 32};
constexpr Field kGname{297, 32};
constexpr Field kDevMajor{329, 8};
constexpr Field kDevMinor{337, 8};
constexpr Field kPrefix{345, 155};

using Block = std::array<char, kTarBlockSize>;

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u != 0 && u < 0x80;
  });
}

// Drops every byte outside 1..127 (the bytes of a multi-byte character and
// invalid UTF-8 alike).
std::string toAscii(std::string_view s) {
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u != 0 && u < 0x80) out.push_back(c);
  }
  return out;
}

// Whether x has an octal form of width-1 digits (the last byte is a NUL).
bool fitsOctal(std::int64_t x, std::size_t width) {
  return x >= 0 && (width >= 22 || x < (std::int64_t{1} << ((width - 1) * 3)));
}

// Copies s into the field, NUL-terminated when shorter; a value cut at a '/'
// loses its trailing slashes so that no reader takes the entry for a directory.
void putString(Block& b, Field f, std::string_view s) {
  char* p = b.data() + f.offset;
  std::size_t n = std::min(s.size(), f.width);
  std::memcpy(p, s.data(), n);
  if (s.size() < f.width) p[s.size()] = 0;
  if (s.size() > f.width && p[f.width - 1] == '/') {
    std::size_t keep = f.width - 1;
    while (keep > 0 && s[keep - 1] == '/') --keep;
    p[keep] = 0;
  }
}

// Zero-padded octal in width-1 digits and a NUL; 0 when x does not fit.
void putOctal(Block& b, Field f, std::int64_t x) {
  if (!fitsOctal(x, f.width)) x = 0;
  std::string digits;
  auto u = static_cast<std::uint64_t>(x);
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (u & 7)));
    u >>= 3;
  } while (u != 0);
  if (digits.size() + 1 < f.width) digits.insert(0, f.width - 1 - digits.size(), '0');
  putString(b, f, digits);
}

// ustar magic and the checksum, computed with its own field read as blanks.
void finishBlock(Block& b) {
  std::memcpy(b.data() + kMagic.offset, "ustar\0", kMagic.width);
  std::memcpy(b.data() + kVersion.offset, "00", kVersion.width);
  std::memset(b.data() + kChecksum.offset, ' ', kChecksum.width);
  std::int64_t sum = 0;
  for (char c : b) sum += static_cast<unsigned char>(c);
  putOctal(b, Field{kChecksum.offset, 7}, sum);
  b[kChecksum.offset + 7] = ' ';
}

// Splits a long ASCII name at a '/' into a prefix of at most 155 bytes and a
// rest of 1 to 100 bytes; false when no such split exists.
bool splitUstarName(std::string_view name, std::string_view& prefix, std::string_view& rest) {
  std::size_t length = name.size();
  if (length <= kName.width || !isAscii(name)) return false;
  if (length > kPrefix.width + 1) {
    length = kPrefix.width + 1;
  } else if (name[length - 1] == '/') {
    --length;
  }
  std::size_t slash = name.substr(0, length).rfind('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  std::size_t restLen = name.size() - slash - 1;
  if (restLen == 0 || restLen > kName.width || slash > kPrefix.width) return false;
  prefix = name.substr(0, slash);
  rest = name.substr(slash + 1);
  return true;
}

std::string decimal(std::int64_t x) { return std::to_string(x); }

// The ustar block of the entry, with names and numbers as given (the
// callers have already made them fit or replaced them).
Block mainBlock(const TarEntry& e, std::string_view name, std::string_view prefix,
                std::string_view uname, std::string_view gname) {
  Block b{};
  b[kTypeFlag] = '0';
  putString(b, kName, name);
  putOctal(b, kMode, e.mode);
  putOctal(b, kUid, e.uid);
  putOctal(b, kGid, e.gid);
  putOctal(b, kSize, e.size);
  putOctal(b, kMtime, e.mtime);
  putString(b, kUname, uname);
  putString(b, kGname, gname);
  putOctal(b, kDevMajor, 0);
  putOctal(b, kDevMinor, 0);
  if (!prefix.empty()) putString(b, kPrefix, prefix);
  finishBlock(b);
  return b;
}

void append(std::string& out, const Block& b) { out.append(b.data(), b.size()); }

}  // namespace

std::string paxRecord(std::string_view key, std::string_view value) {
  std::string body = " " + std::string(key) + "=" + std::string(value) + "\n";
  std::size_t size = body.size();
  size += std::to_string(size).size();
  std::string record = std::to_string(size) + body;
  // Counting the length's own digits can add one more digit.
  if (record.size() != size) record = std::to_string(record.size()) + body;
  return record;
}

std::string encodeTarHeader(const TarEntry& e) {
  bool ustar = true;
  std::map<std::string, std::string> pax;  // sorted by key

  std::string_view prefix, rest;
  bool split = false;
  if (!isAscii(e.name) || e.name.size() > kName.width) {
    split = splitUstarName(e.name, prefix, rest);
    if (!split) ustar = false;
    pax["path"] = e.name;
  }
  auto checkName = [&](const std::string& s, Field f, const char* key) {
    if (!isAscii(s) || s.size() > f.width) {
      ustar = false;
      pax[key] = s;
    }
  };
  checkName(e.uname, kUname, "uname");
  checkName(e.gname, kGname, "gname");
  auto checkNumber = [&](std::int64_t x, Field f, const char* key) {
    if (!fitsOctal(x, f.width)) {
      ustar = false;
      pax[key] = decimal(x);
    }
  };
  checkNumber(e.uid, kUid, "uid");
  checkNumber(e.gid, kGid, "gid");
  checkNumber(e.size, kSize, "size");
  checkNumber(e.mtime, kMtime, "mtime");

  std::string out;
  if (ustar) {
    if (split) {
      append(out, mainBlock(e, rest, prefix, e.uname, e.gname));
    } else {
      append(out, mainBlock(e, e.name, {}, e.uname, e.gname));
    }
    return out;
  }

  std::string records;
  for (const auto& [key, value] : pax) records += paxRecord(key, value);

  // The extended header is named "PaxHeaders.0/<base>" in the entry's directory.
  std::size_t slash = e.name.rfind('/');
  std::string dir = slash == std::string::npos ? "" : e.name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? e.name : e.name.substr(slash + 1);
  std::string paxName = toAscii(dir + "PaxHeaders.0/" + base);
  if (paxName.size() > kName.width) paxName.resize(kName.width);
  while (!paxName.empty() && paxName.back() == '/') paxName.pop_back();

  Block h{};
  h[kTypeFlag] = 'x';
  putString(h, kName, paxName);
  putOctal(h, kMode, 0);
  putOctal(h, kUid, 0);
  putOctal(h, kGid, 0);
  putOctal(h, kSize, static_cast<std::int64_t>(records.size()));
  putOctal(h, kMtime, 0);
  finishBlock(h);
  append(out, h);
  out += records;
  out.append(tarPadding(records.size()), '\0');

  append(out, mainBlock(e, toAscii(e.name), {}, toAscii(e.uname), toAscii(e.gname)));
  return out;
}

}  // namespace archive
