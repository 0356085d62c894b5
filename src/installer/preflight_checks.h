// The steps of the pre-flight checks, exposed for tests. RunPreFlights
// (preflight.h) is the entry point; the host is only queried through facts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "hostinfo/facts.h"
#include "installer/host_config.h"
#include "installer/options.h"
#include "process/runner.h"

namespace installer {

// The resolved value "cluster.profile". Fails with the lookup's error, or
// with "unable to compulte the cluster.profile for running the pre-flights"
// when it is empty.
plinthor::Result<std::string> computeProfile(process::Runner& runner, const std::string& baseDir,
                                             const InstallerOpts& instOpts);

// Disk, CPU and memory checks, each run whatever the others gave; the
// failures in that order.
std::vector<plinthor::Error> doRunPreflights(const hostinfo::HostFacts& facts, const PfProfile& profile,
                                             const PlinthorCfg& config, const MountOpts& mountOpts);

// Free space per device against the sum of the minimums of the data
// directories that land on it (with --mount-to / --mount-data-to the target
// decides). Directories without a minimum, with an unparsable one or without
// a device are skipped with a log line. Devices are checked in the order the
// configuration first names them; the first short one fails the check.
plinthor::Status diskPreflights(const hostinfo::HostFacts& facts, const PfProfile& profile,
                                const PlinthorCfg& config, const MountOpts& opts);
// The larger of the logical and physical counts against MinCpu.
plinthor::Status cpuPreflights(const hostinfo::HostFacts& facts, const PfProfile& profile);
// Total memory against MinMemory (a quantity text; empty fails).
plinthor::Status memoryPreflights(const hostinfo::HostFacts& facts, const PfProfile& profile);

// The device of the deepest mount point that holds the point's directory
// (--mount-to, else --mount-data-to for "data" directories, else Dir);
// empty when no mount point holds it. partitions is indexed by mount point.
std::string getMountDevice(const MountPointCfg& point, const std::map<std::string, hostinfo::Partition>& partitions,
                           const MountOpts& opts);

// The free space of the first mount point of device that can be queried, in
// mount-table order. Fails with "cannot compute the free space available for
// the device [DEVICE], due to previous errors" when none can.
plinthor::Result<uint64_t> getFreeDiskSpaceByDevice(const hostinfo::HostFacts& facts, const std::string& device,
                                                    const std::vector<hostinfo::Partition>& partitions);

}  // namespace installer
