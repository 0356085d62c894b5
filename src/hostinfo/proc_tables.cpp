/*
 * Turns the text of kernel tables into counts, sizes and mount entries without touching the
 * system. Text is cut into lines, each read as a key and value or as blank-separated fields, and a
 * number must fill its whole field to be accepted. The CPU counters skip lines they can't use and
 * return 0 when nothing matches, while the memory and mount parsers fail with a message. The
 * pieces are views into the caller's text, which must outlive the call.
 */
#include "hostinfo/proc_tables.h"

#include <charconv>
#include <map>
#include <set>

#include "core/strings.h"

namespace hostinfo {
namespace {

std::vector<std::string_view> lineViews(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Fields separated by single blanks, as the kernel writes its tables (an
// empty field stays an empty field).
std::vector<std::string_view> blankFields(std::string_view line) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t sp = line.find(' ');
    out.push_back(line.substr(0, sp));
    if (sp == std::string_view::npos) return out;
    line.remove_prefix(sp + 1);
  }
}

template <class T>
bool parseInt(std::string_view text, T& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The key and value of a "key : value" line, both trimmed; false without ':'.
bool keyValue(std::string_view line, std::string& key, std::string& value) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  key = plinthor::asciiLower(plinthor::trimSpace(line.substr(0, colon)));
  value = plinthor::trimSpace(line.substr(colon + 1));
  return true;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

int64_t countLogicalCpus(std::string_view cpuinfo, std::string_view stat) {
  int64_t count = 0;
  std::string key, value;
  for (auto line : lineViews(cpuinfo)) {
    long n = 0;
    // Keys are lower-cased, so a line such as "Processor : ARMv7" also has the key "processor";
    // the number test keeps it out of the count.
    if (keyValue(line, key, value) && key == "processor" && parseInt(value, n)) ++count;
  }
  if (count > 0) return count;
  for (auto line : lineViews(stat)) {
    if (line.size() > 3 && line.substr(0, 3) == "cpu" && line[3] >= '0' && line[3] <= '9') ++count;
  }
  return count;
}

int64_t countPhysicalCpus(const std::vector<std::string>& siblingLists, std::string_view cpuinfo) {
  std::set<std::string_view> distinct;
  for (const auto& content : siblingLists) {
    std::string_view list = content;
    if (!list.empty() && list.back() == '\n') list.remove_suffix(1);
    // Empty or multi-line content is no usable list. CPUs of one core report the same text, so the
    // contents 0,4 then 1,5 then 0,4 then 1,5 leave two distinct lists: two cores.
    if (list.empty() || list.find('\n') != std::string_view::npos) continue;
    distinct.insert(list);
  }
  if (!distinct.empty()) return static_cast<int64_t>(distinct.size());

  // Sections of /proc/cpuinfo are separated by blank lines; each package
  // ("physical id") reports its core count in every one of its sections.
  std::map<long, long> coresPerPackage;
  long id = -1, cores = -1;
  auto endSection = [&] {
    // This assigns and doesn't add: eight sections with physical id 0 and cpu cores 4 store 4
    // once, and a second package with 4 brings the total to 8. A section lacking either value adds
    // nothing.
    if (id >= 0 && cores >= 0) coresPerPackage[id] = cores;
    id = cores = -1;
  };
  std::string key, value;
  for (auto line : lineViews(cpuinfo)) {
    if (plinthor::trimSpace(line).empty()) {
      endSection();
      continue;
    }
    long n = 0;
    if (!keyValue(line, key, value) || !parseInt(value, n) || n < 0) continue;
    if (key == "physical id") id = n;
    if (key == "cpu cores") cores = n;
  }
  // The last section may end without a blank line, so it is closed here. After a blank line both
  // values are -1 and the call does nothing.
  endSection();
  int64_t total = 0;
  for (const auto& [pkg, n] : coresPerPackage) total += n;
  return total;
}

plinthor::Result<uint64_t> parseMemTotal(std::string_view meminfo) {
  for (auto line : lineViews(meminfo)) {
    if (line.substr(0, 9) != "MemTotal:") continue;
    const std::string rest = plinthor::trimSpace(line.substr(9));
    std::string_view digits = rest;
    uint64_t scale = 1;
    if (plinthor::endsWith(digits, "kB")) {
      digits.remove_suffix(2);
      scale = 1024;
    }
    uint64_t n = 0;
    if (!parseInt(plinthor::trimSpace(digits), n)) {
      return plinthor::fail("invalid MemTotal in /proc/meminfo: " + std::string(line));
    }
    // "16384 kB" gives 16384 * 1024 = 16777216; without the suffix the number is taken as bytes.
    return n * scale;
  }
  return plinthor::fail("MemTotal not found in /proc/meminfo");
}

std::string unescapeOctal(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
        isOctal(field[i + 3])) {
      const int code = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Three octal digits reach 511, so \777 is no byte and stays as written, while \040 gives 0
      // * 64 + 4 * 8 + 0 = 32, a space.
      if (code <= 0xff) {
        out += static_cast<char>(code);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

plinthor::Result<std::vector<MountInfoEntry>> parseMountInfo(std::string_view table, std::string_view source) {
  std::vector<MountInfoEntry> out;
  for (auto line : lineViews(table)) {
    if (line.empty()) continue;
    auto invalid = [&] {
      return plinthor::fail("invalid mountinfo line in " + std::string(source) + ": " + std::string(line));
    };
    // ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPEROPTIONS
    const std::size_t sep = line.find(" - ");
    if (sep == std::string_view::npos) return invalid();
    // The number of optional fields varies, so each half is indexed from its own start. Blanks
    // inside paths are written as \040, which makes the first " - " the separator.
    const auto left = blankFields(line.substr(0, sep));
    const auto right = blankFields(line.substr(sep + 3));
    if (left.size() < 6 || right.size() < 2) return invalid();
    MountInfoEntry e;
    e.deviceNumber = std::string(left[2]);
    e.partition.Mountpoint = unescapeOctal(left[4]);
    e.partition.Opts = std::string(left[5]);
    // A root of /srv/a with the options "rw" gives "rw,bind"; a root of / leaves them alone.
    if (!left[3].empty() && left[3] != "/") e.partition.Opts += ",bind";
    e.partition.Fstype = std::string(right[0]);
    e.partition.Device = std::string(right[1]);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace hostinfo
