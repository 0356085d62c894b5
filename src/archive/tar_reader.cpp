/*
 * Parses tar headers from a byte source that is read forward, and hands out one file at a time.
 * next() skips what the caller left unread of the previous entry, then reads blocks until one
 * describes a file, gathering PAX and GNU long-name data on the way. readFull() and skip() move
 * the stream and keep offset_ in step with it. next() sets left_ and padding_, and read() counts
 * left_ down, so read() returns 0 until next() has yielded an entry.
 */
#include "archive/tar_reader.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "archive/tar_header.h"

namespace archive {

namespace {

// Extended headers are small; a larger one is damage or an attack.
constexpr std::uint64_t kMaxExtended = 1 << 20;
// Sizes beyond this cannot be real and would overflow offsets.
constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 62;

// A value that fills the whole width has no NUL. The view points into the given buffer and must
// not outlive it.
std::string_view field(const char* block, std::size_t at, std::size_t len) {
  std::string_view f(block + at, len);
  const std::size_t nul = f.find('\0');
  return nul == std::string_view::npos ? f : f.substr(0, nul);
}

// A numeric field: octal digits between optional spaces and NULs, or GNU's
// base-256 form (first byte 0x80) for values octal cannot hold.
std::optional<std::uint64_t> number(const char* block, std::size_t at, std::size_t len) {
  const auto* p = reinterpret_cast<const unsigned char*>(block + at);
  if (p[0] == 0x80) {
    std::uint64_t v = 0;
    for (std::size_t i = 1; i < len; ++i) {
      // Checked before the shift: a v below 2^55 stays below 2^63 after taking eight more bits, so
      // no high bits are lost.
      if (v >> 55 != 0) return std::nullopt;
      v = v << 8 | p[i];
    }
    return v;
  }
  std::size_t i = 0, end = len;
  while (i < end && (p[i] == ' ' || p[i] == 0)) ++i;
  while (end > i && (p[end - 1] == ' ' || p[end - 1] == 0)) --end;
  // A field of nothing but spaces and NULs leaves no digits and counts as 0; "0000644" with a NUL
  // gives 420.
  std::uint64_t v = 0;
  for (; i < end; ++i) {
    if (p[i] < '0' || p[i] > '7') return std::nullopt;
    v = v * 8 + (p[i] - '0');
  }
  return v;
}

bool checksumMatches(const char* block) {
  const auto want = number(block, 148, 8);
  if (!want) return false;
  std::uint64_t unsignedSum = 0;
  std::int64_t signedSum = 0;
  for (std::size_t i = 0; i < kTarBlockSize; ++i) {
    // The checksum's own field counts as eight blanks. The two sums differ for bytes from 0x80 up:
    // 0xc3 adds 195 to one and -61 to the other.
    const char c = i >= 148 && i < 156 ? ' ' : block[i];
    unsignedSum += static_cast<unsigned char>(c);
    signedSum += static_cast<signed char>(c);
  }
  // Some old writers summed signed bytes.
  return *want == unsignedSum || static_cast<std::int64_t>(*want) == signedSum;
}

// The name as it may appear in a message: control bytes escaped.
std::string shown(std::string_view name) {
  // A newline becomes \x0a, while bytes from 0x80 up pass unchanged so that UTF-8 names stay
  // readable.
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string kindOf(char type) {
  switch (type) {
    case '1': return "a hard link";
    case '2': return "a symbolic link";
    case '3': return "a character device";
    case '4': return "a block device";
    case '5': return "a directory";
    case '6': return "a FIFO";
    case 'K': return "a link";
    default: break;
  }
  if (type > 0x20 && type < 0x7f) return std::string("an entry of type '") + type + "'";
  return "an entry of type " + shown(std::string_view(&type, 1));
}

// PAX records "<length> <key>=<value>\n"; false when malformed.
bool parsePax(std::string_view data, std::map<std::string, std::string>& out) {
  while (!data.empty()) {
    const std::size_t sp = data.find(' ');
    if (sp == 0 || sp == std::string_view::npos || sp > 20) return false;
    std::uint64_t len = 0;
    for (std::size_t i = 0; i < sp; ++i) {
      if (data[i] < '0' || data[i] > '9') return false;
      len = len * 10 + static_cast<std::uint64_t>(data[i] - '0');
    }
    // The length covers the whole record, its own digits and the newline included. For "12
    // path=abc\n" sp is 2 and kv takes 12 - 2 - 2 = 8 bytes. Requiring more than sp + 1 keeps that
    // subtraction from wrapping below zero.
    if (len <= sp + 1 || len > data.size() || data[len - 1] != '\n') return false;
    const std::string_view kv = data.substr(sp + 1, len - sp - 2);
    const std::size_t eq = kv.find('=');
    if (eq == 0 || eq == std::string_view::npos) return false;
    // A repeated key overwrites the earlier value, and a value may be empty or hold further '='
    // signs.
    out[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    data.remove_prefix(len);
  }
  return true;
}

std::optional<std::uint64_t> decimal(std::string_view s) {
  // Nineteen decimal digits fit in 64 bits, so the loop needs no overflow check.
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

// The order of the tests decides which reason is reported: "/../a" is an absolute name, "a/../b"
// has a .. component, and "a/b" or "a/" just has a directory part.
std::string flatNameProblem(std::string_view name) {
  if (name.empty()) return "an empty name";
  if (name.find('\0') != std::string_view::npos) return "a name with a NUL byte";
  if (name.front() == '/') return "an absolute name";
  if (name == "." || name == "..") return "the name " + std::string(name);
  if (name.find('/') == std::string_view::npos) return "";
  // A parent step anywhere is the worst kind of directory part; say so.
  std::string_view rest = name;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return "a name with a .. component";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return "a name with a directory part";
}

plinthor::Status TarReader::readFull(char* buf, std::size_t n) {
  while (n > 0) {
    auto got = in_.read(buf, n);
    if (!got) return plinthor::fail(got.error());
    if (*got == 0) return plinthor::fail("the archive ends unexpectedly");
    buf += *got;
    n -= *got;
    offset_ += *got;
  }
  return plinthor::ok();
}

plinthor::Status TarReader::skip(std::uint64_t n) {
  auto got = in_.skip(n);
  if (!got) return plinthor::fail(got.error());
  offset_ += *got;
  if (*got < n) return plinthor::fail("the archive ends unexpectedly");
  return plinthor::ok();
}

plinthor::Result<std::string> TarReader::readExtended(std::uint64_t size, std::uint64_t headerOffset) {
  // The size comes from the archive itself, so it is checked before memory is set aside for it.
  if (size > kMaxExtended) {
    return plinthor::fail("damaged tar header at offset " + std::to_string(headerOffset) +
                          ": an extended header of " + std::to_string(size) + " bytes");
  }
  std::string data(static_cast<std::size_t>(size), '\0');
  if (auto st = readFull(data.data(), data.size()); !st) return plinthor::fail(st.error());
  // Data fills whole blocks: 30 bytes of records are followed by 482 of padding, and passing them
  // puts the stream at the next header.
  if (auto st = skip(tarPadding(size)); !st) return plinthor::fail(st.error());
  return data;
}

plinthor::Result<std::optional<TarFileEntry>> TarReader::next() {
  if (ended_) return std::optional<TarFileEntry>();
  if (auto st = skip(left_ + padding_); !st) return plinthor::fail(st.error());
  left_ = padding_ = 0;

  std::map<std::string, std::string> pax;
  std::optional<std::string> longName;
  bool pending = false;  // an extended header waits for its entry
  for (;;) {
    const std::uint64_t at = offset_;
    char block[kTarBlockSize];
    if (auto st = readFull(block, sizeof block); !st) return plinthor::fail(st.error());
    auto bad = [&](const std::string& what) {
      return plinthor::fail("damaged tar header at offset " + std::to_string(at) + ": " + what);
    };
    // Tested before the checksum, which a zero block would fail: its stored value reads as 0 while
    // the eight blanks sum to 256. The first such block ends the archive, and later calls return
    // nullopt without reading.
    if (std::all_of(block, block + sizeof block, [](char c) { return c == 0; })) {
      if (pending) return bad("an extended header without its entry");
      ended_ = true;
      return std::optional<TarFileEntry>();
    }
    if (!checksumMatches(block)) return bad("checksum mismatch");
    const std::string_view magic(block + 257, 8);
    const bool posix = magic.substr(0, 6) == std::string_view("ustar\0", 6);
    if (!posix && magic != std::string_view("ustar  \0", 8)) return bad("not a ustar header");
    const auto size = number(block, 124, 12);
    const auto mode = number(block, 100, 8);
    if (!size || !mode) return bad("a malformed number");
    const char type = block[156];

    if (type == 'x' || type == 'g') {
      auto data = readExtended(*size, at);
      if (!data) return plinthor::fail(data.error());
      std::map<std::string, std::string> records;
      if (!parsePax(*data, records)) return bad("malformed PAX records");
      // Global records must parse but are then dropped. An entry's own are merged, so a later
      // header overrides an earlier one key by key.
      if (type == 'x') {
        for (auto& [k, v] : records) pax[k] = std::move(v);
        pending = true;
      }
      continue;
    }
    if (type == 'L') {
      auto data = readExtended(*size, at);
      if (!data) return plinthor::fail(data.error());
      longName = std::string(field(data->data(), 0, data->size()));
      pending = true;
      continue;
    }

    std::string name;
    // A PAX path wins over a GNU long name, which wins over the block's own name; an empty path
    // counts as absent.
    if (auto p = pax.find("path"); p != pax.end() && !p->second.empty()) {
      name = p->second;
    } else if (longName) {
      name = *longName;
    } else {
      name = std::string(field(block, 0, 100));
      // GNU headers use these bytes for other data, so the prefix is read for POSIX blocks alone.
      // The '/' that joins it means a split name cannot pass flatNameProblem().
      const std::string_view prefix = posix ? field(block, 345, 155) : std::string_view();
      if (!prefix.empty()) name = std::string(prefix) + "/" + name;
    }
    std::uint64_t dataSize = *size;
    if (auto p = pax.find("size"); p != pax.end()) {
      const auto s = decimal(p->second);
      if (!s) return bad("a malformed PAX size");
      dataSize = *s;
    }
    // The limit also keeps the size plus up to 511 bytes of padding within 64 bits, both in the
    // skip below and at the start of the next call.
    if (dataSize > kMaxSize) return bad("an impossible size");
    const bool regular = type == '0' || type == '\0';
    const std::string problem = regular ? flatNameProblem(name) : std::string();
    if (passOver_ && (!regular || !problem.empty())) {
      if (auto st = skip(dataSize + tarPadding(dataSize)); !st) return plinthor::fail(st.error());
      // Extended data belongs to one entry; if kept here, its path or size would be applied to the
      // next one.
      pax.clear();
      longName.reset();
      pending = false;
      continue;
    }
    if (!regular) return plinthor::fail("entry [" + shown(name) + "]: " + kindOf(type) + " is refused");
    if (!problem.empty()) return plinthor::fail("entry [" + shown(name) + "]: " + problem + " is refused");
    left_ = dataSize;
    padding_ = tarPadding(dataSize);
    return std::optional<TarFileEntry>(TarFileEntry{std::move(name), static_cast<unsigned>(*mode & 07777), dataSize});
  }
}

plinthor::Result<std::size_t> TarReader::read(char* buf, std::size_t cap) {
  if (left_ == 0) return std::size_t{0};
  // Stops at the end of the entry's data, so the padding and the next header are left for next().
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(cap, left_));
  auto got = in_.read(buf, want);
  if (!got) return plinthor::fail(got.error());
  if (*got == 0) return plinthor::fail("the archive ends unexpectedly");
  left_ -= *got;
  offset_ += *got;
  return *got;
}

}  // namespace archive
