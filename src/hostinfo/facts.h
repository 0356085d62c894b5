// Facts about the machine the tool runs on, behind an interface so that the
// pre-flight checks can be tested with any figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"

namespace hostinfo {

// One mounted file system, as the mount table lists it.
struct Partition {
  std::string Device;
  std::string Mountpoint;
  std::string Fstype;
  std::string Opts;  // the mount's options, comma-separated ("rw,relatime")
};

class HostFacts {
 public:
  virtual ~HostFacts() = default;
  virtual plinthor::Result<int64_t> LogicalCpus() const = 0;
  virtual plinthor::Result<int64_t> PhysicalCpus() const = 0;
  virtual plinthor::Result<uint64_t> MemTotal() const = 0;
  // Every mounted file system, virtual ones included, in mount-table order.
  virtual plinthor::Result<std::vector<Partition>> Partitions() const = 0;
  // Free bytes under path available to unprivileged users.
  virtual plinthor::Result<uint64_t> FreeBytes(const std::string& path) const = 0;
};

// The real machine: /proc/cpuinfo (else /proc/stat) and the CPU topology
// lists under /sys, /proc/meminfo, the process's own /proc/self/mountinfo
// (a device shown as /dev/root or under /dev/mapper is given its real
// block-device name), and statvfs (available blocks times fragment size).
const HostFacts& systemFacts();

}  // namespace hostinfo
