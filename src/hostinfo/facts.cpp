/*
 * Gathers CPU, memory, mount and disk figures by reading the kernel's files anew on each call, and
 * leaves the parsing of the tables to the functions of proc_tables.h. An unreadable source becomes
 * the call's error, except where another source is tried next. The object behind systemFacts() has
 * no fields, so calls share no state and may come in any order.
 */
#include "hostinfo/facts.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/syserr.h"
#include "fs/files.h"
#include "fs/free_space.h"
#include "fs/path.h"
#include "hostinfo/proc_tables.h"

namespace hostinfo {
namespace {

constexpr const char* kCpuDir = "/sys/devices/system/cpu";
constexpr const char* kMountInfo = "/proc/self/mountinfo";

// The content of FILE under every cpuN directory that has one.
std::vector<std::string> perCpuFiles(const std::string& file) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(kCpuDir);
  if (dir == nullptr) return out;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    // The length test comes first so that name[3] exists; the digit test then drops entries such
    // as "cpufreq" while "cpu0" passes.
    if (name.size() < 4 || name.substr(0, 3) != "cpu" || name[3] < '0' || name[3] > '9') continue;
    // A CPU without a readable file is skipped, so the result can be shorter than the list of
    // CPUs.
    auto text = fs::readWholeFile(std::string(kCpuDir) + "/" + std::string(name) + "/topology/" + file);
    if (text) out.push_back(std::move(*text));
  }
  ::closedir(dir);
  return out;
}

// The block-device name behind the names the mount table may show instead.
std::string realDevice(const std::string& device, const std::string& deviceNumber) {
  if (device.rfind("/dev/mapper/", 0) == 0) {
    char buf[PATH_MAX];
    if (::realpath(device.c_str(), buf) != nullptr) return buf;
  } else if (device == "/dev/root") {
    char buf[PATH_MAX];
    const std::string link = "/sys/dev/block/" + deviceNumber;
    // readlink writes no terminating zero, so the text is bounded by n. For device number 8:1, a
    // link ending in "/sda1" gives "/dev/sda1"; a failed read keeps "/dev/root".
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0) return "/dev/" + fs::Base(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  return device;
}

class SystemFacts final : public HostFacts {
 public:
  plinthor::Result<int64_t> LogicalCpus() const override {
    auto cpuinfo = fs::readWholeFile("/proc/cpuinfo");
    // An unreadable cpuinfo counts as empty text, giving 0 and moving on to /proc/stat.
    const int64_t n = countLogicalCpus(cpuinfo ? *cpuinfo : "", "");
    if (n > 0) return n;
    auto stat = fs::readWholeFile("/proc/stat");
    if (!stat) return plinthor::fail(stat.error());
    return countLogicalCpus("", *stat);
  }

  plinthor::Result<int64_t> PhysicalCpus() const override {
    // Threads of one core show the same list: 0-1, 0-1, 2-3, 2-3 makes 2 cores.
    if (int64_t n = countPhysicalCpus(perCpuFiles("core_cpus_list"), ""); n > 0) return n;
    if (int64_t n = countPhysicalCpus(perCpuFiles("thread_siblings_list"), ""); n > 0) return n;
    auto cpuinfo = fs::readWholeFile("/proc/cpuinfo");
    if (!cpuinfo) return plinthor::fail(cpuinfo.error());
    return countPhysicalCpus({}, *cpuinfo);
  }

  plinthor::Result<uint64_t> MemTotal() const override {
    auto meminfo = fs::readWholeFile("/proc/meminfo");
    if (!meminfo) return plinthor::fail(meminfo.error());
    return parseMemTotal(*meminfo);
  }

  plinthor::Result<std::vector<Partition>> Partitions() const override {
    auto table = fs::readWholeFile(kMountInfo);
    if (!table) return plinthor::fail(table.error());
    // One malformed line fails the whole call, not just its entry.
    auto entries = parseMountInfo(*table, kMountInfo);
    if (!entries) return plinthor::fail(entries.error());
    std::vector<Partition> out;
    out.reserve(entries->size());
    for (auto& e : *entries) {
      e.partition.Device = realDevice(e.partition.Device, e.deviceNumber);
      out.push_back(std::move(e.partition));
    }
    return out;
  }

  plinthor::Result<uint64_t> FreeBytes(const std::string& path) const override {
    auto space = fs::QueryDiskSpace(path);
    if (!space) return plinthor::fail(space.error());
    return space->available;
  }
};

}  // namespace

const HostFacts& systemFacts() {
  static const SystemFacts facts;
  return facts;
}

}  // namespace hostinfo
