// Readers of the kernel's text tables behind the host facts: /proc/cpuinfo,
// /proc/stat, /proc/meminfo, the CPU topology lists and a mountinfo table.
// Pure functions of the text, so each source's quirks can be tested alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "hostinfo/facts.h"

namespace hostinfo {

// Logical CPUs: the "processor : N" entries of /proc/cpuinfo; when there are
// none, the "cpuN" lines of /proc/stat. 0 when neither has any.
int64_t countLogicalCpus(std::string_view cpuinfo, std::string_view stat);

// Physical cores: the number of distinct one-line core sibling lists (each
// CPU's topology/core_cpus_list, else thread_siblings_list); when there are
// none, the sum of "cpu cores" over the distinct "physical id" values of
// /proc/cpuinfo. 0 when neither source tells.
int64_t countPhysicalCpus(const std::vector<std::string>& siblingLists, std::string_view cpuinfo);

// "MemTotal:" of /proc/meminfo, in bytes. Fails with "MemTotal not found in
// /proc/meminfo" or "invalid MemTotal in /proc/meminfo: LINE".
plinthor::Result<uint64_t> parseMemTotal(std::string_view meminfo);

// Undoes the kernel's octal escapes (\040 space, \011 tab, \012 newline,
// \134 backslash, any \ooo); every other byte stays as it is.
std::string unescapeOctal(std::string_view field);

struct MountInfoEntry {
  Partition partition;
  std::string deviceNumber;  // "major:minor" of the file system
};

// One entry per line of a mountinfo table, in table order. The mount point
// is unescaped; the device and type are kept as the table writes them. The
// options are the per-mount ones, with "bind" added when the mount shows a
// sub-tree of its file system. Fails with "invalid mountinfo line in
// SOURCE: LINE" for a line without the " - " separator or fields missing.
plinthor::Result<std::vector<MountInfoEntry>> parseMountInfo(std::string_view table, std::string_view source);

}  // namespace hostinfo
