/*
 * Compares the host's disk, CPU and memory with the minimums of one cluster profile. RunPreFlights
 * resolves the profile name, finds its minimums, lets doRunPreflights collect the failures and
 * then decides whether they stop the installation. The disk check works in two passes, first
 * summing the minimums per device and then comparing each sum with the free space, because
 * directories on one device share its room.
 */
#include "installer/preflight.h"

#include <algorithm>
#include <limits>

#include "core/strings.h"
#include "fs/path.h"
#include "installer/preflight_checks.h"
#include "installer/values.h"
#include "log/logger.h"
#include "quantity/quantity.h"
#include "text/fields.h"

namespace installer {
namespace {

using quantity::FormatQuantityUnitIbi;

// The minimum free space wanted on one device and the directories behind it.
struct deviceSize {
  // size grows with each directory that lands on the device; dirs serves only the messages.
  std::string device;
  uint64_t size = 0;
  std::vector<std::string> dirs;
};

// Saturates instead of wrapping, so that huge minimums can never add up to a
// small requirement.
uint64_t addSizes(uint64_t a, uint64_t b) {
  // Compares by subtraction, which cannot wrap, where testing a + b could. With a = max - 1 and b
  // = 2, a exceeds max - 2 and the result is max; with b = 1 the plain sum is exactly max.
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

plinthor::Result<std::string> computeProfile(process::Runner& runner, const std::string& baseDir,
                                             const InstallerOpts& instOpts) {
  auto profile = getHelmValue(runner, "cluster.profile", baseDir, instOpts);
  if (!profile) return plinthor::fail(profile.error());
  // An empty name must fail here: a miss in the profile map counts as "no pre-flights defined",
  // and RunPreFlights would let the installation go on unchecked.
  if (profile->empty()) return plinthor::fail("unable to compulte the cluster.profile for running the pre-flights");
  return profile;
}

std::string getMountDevice(const MountPointCfg& point, const std::map<std::string, hostinfo::Partition>& partitions,
                           const MountOpts& opts) {
  // MountAllTo redirects every point and wins over MountDataTo, which applies only to points
  // labelled "data".
  std::string dir = point.Dir;
  if (!opts.MountAllTo.empty()) {
    dir = opts.MountAllTo;
  } else if (!opts.MountDataTo.empty() && point.Label == "data") {
    dir = opts.MountDataTo;
  }
  logging::debug("using the dir [" + dir + "] for the disk label " + point.Label);
  // Climbs from the directory to its parents, so the first hit is the deepest mount. For
  // /var/lib/x with mounts at / and /var, it tries /var/lib/x and /var/lib, then returns the
  // device of /var. Whole paths are compared, so a mount at /var never matches /variant.
  std::string current = dir;
  while (true) {
    if (auto it = partitions.find(current); it != partitions.end()) return it->second.Device;
    // Tested after the lookup, so that a mount at / still gets its turn.
    if (current == "/") return "";
    std::string parent = fs::Dir(current);
    // A path that never reaches "/", such as a relative one, ends here; without this test the loop
    // would not stop.
    if (parent == current) return "";
    current = std::move(parent);
  }
}

plinthor::Result<uint64_t> getFreeDiskSpaceByDevice(const hostinfo::HostFacts& facts, const std::string& device,
                                                    const std::vector<hostinfo::Partition>& partitions) {
  // One device can be mounted at several points. A failed query is logged and the next mount point
  // of the device is tried, so the final error appears only after each of them failed or when none
  // matched.
  for (const auto& p : partitions) {
    if (p.Device != device) continue;
    auto free = facts.FreeBytes(p.Mountpoint);
    if (free) {
      logging::debug("the free space available at [" + p.Mountpoint + "] of device [" + device + "] is " +
                     std::to_string(*free) + " / " + FormatQuantityUnitIbi(*free));
      return free;
    }
    logging::error("cannot compute the free space of the mount point [" + p.Mountpoint + "] of device [" + device + "]",
                   free.error());
  }
  return plinthor::fail("cannot compute the free space available for the device [" + device +
                        "], due to previous errors");
}

plinthor::Status diskPreflights(const hostinfo::HostFacts& facts, const PfProfile& profile,
                                const PlinthorCfg& config, const MountOpts& opts) {
  auto partitions = facts.Partitions();
  if (!partitions) return plinthor::fail("error while listing the mounts for pre-flights", partitions.error());
  // A mount point listed twice is known by its later (covering) mount.
  const auto byMountpoint =
      text::MapStrArray(*partitions, [](const hostinfo::Partition& p) { return p.Mountpoint; });

  std::vector<deviceSize> devices;  // in the order the configuration first reaches them
  for (const auto& point : config.Mount.Points) {
    logging::debug("checking the disk size for [" + point.Dir + "]");
    // A label missing from the profile and one with an empty text are treated alike: the directory
    // has no minimum.
    auto minSize = profile.MinDiskSize.find(point.Label);
    if (minSize == profile.MinDiskSize.end() || minSize->second.empty()) {
      logging::info("Ignoring the [" + point.Dir + "] from pre-flights since the min size is not set");
      continue;
    }
    // A bad disk minimum only drops this directory from the sum, unlike a bad MinMemory, which
    // fails memoryPreflights.
    auto size = quantity::ParseQuantityUnit(minSize->second);
    if (!size) {
      logging::error("cannot parse size unit [" + minSize->second + "]", size.error());
      continue;
    }
    const std::string device = getMountDevice(point, byMountpoint, opts);
    if (device.empty()) {
      logging::error("cannot locate a mount device for [" + point.Dir + "]");
      continue;
    }
    auto it = std::find_if(devices.begin(), devices.end(), [&](const deviceSize& d) { return d.device == device; });
    // insert may move the vector's elements, so the iterator it returns has to replace the old
    // one.
    if (it == devices.end()) it = devices.insert(devices.end(), deviceSize{device, 0, {}});
    // Minimums on one device add up: directories wanting 50Gi and 100Gi need 150Gi together, so
    // 120Gi free fails although either would fit alone.
    it->size = addSizes(it->size, *size);
    it->dirs.push_back(point.Dir);
  }

  // Runs only once the sums are complete; a comparison inside the first loop would see partial
  // requirements.
  for (const auto& d : devices) {
    auto free = getFreeDiskSpaceByDevice(facts, d.device, *partitions);
    // A directory without a device was merely skipped, but a known device whose free space cannot
    // be read fails the check.
    if (!free) return plinthor::fail(free.error());
    const std::string dirs = plinthor::join(d.dirs, ", ");
    const std::string required = FormatQuantityUnitIbi(d.size), available = FormatQuantityUnitIbi(*free);
    // Free space equal to the requirement passes.
    if (*free < d.size) {
      // The hint is pointless once a target was chosen, so it appears only when neither mount
      // option is given.
      if (opts.MountAllTo.empty() && opts.MountDataTo.empty()) {
        logging::info(
            "HINT: use the `--mount-to=/nembrix-data` option to use a different mounted directory eg. "
            "`/nembrix-data` instead");
      }
      return plinthor::fail("the disk size pre-flights failed for directories [" + dirs + "] mounted at [" +
                            d.device + "]; required=" + required + ", free=" + available);
    }
    logging::debug("the disk space ok for directories [" + dirs + "] mounted at [" + d.device +
                   "]. required=" + required + ", free=" + available);
  }
  return plinthor::ok();
}

plinthor::Status cpuPreflights(const hostinfo::HostFacts& facts, const PfProfile& profile) {
  auto logical = facts.LogicalCpus();
  if (!logical) return plinthor::fail("cannot get the logical cpu count for pre-flights", logical.error());
  auto physical = facts.PhysicalCpus();
  if (!physical) return plinthor::fail("cannot get the logical cpu count for pre-flights", physical.error());
  logging::debug("the cpu counts are logical=" + std::to_string(*logical) + ", physical=" + std::to_string(*physical) +
                 " and required=" + std::to_string(profile.MinCpu));
  // Taking the larger count means 4 physical and 8 logical CPUs satisfy a minimum of 6. Both
  // queries must succeed, even if one count alone would be enough.
  const int64_t count = std::max(*logical, *physical);
  if (count >= profile.MinCpu) return plinthor::ok();
  return plinthor::fail("the cpu pre-flights failed; required=" + std::to_string(profile.MinCpu) +
                        ", total=" + std::to_string(count));
}

plinthor::Status memoryPreflights(const hostinfo::HostFacts& facts, const PfProfile& profile) {
  auto total = facts.MemTotal();
  if (!total) return plinthor::fail("cannot get the logical virtial memory for pre-flights", total.error());
  logging::debug("the total memory available is " + std::to_string(*total) + " / " + FormatQuantityUnitIbi(*total));
  // Parsed only after the memory query, so a host that cannot report its memory fails with that
  // error first. Exactly the minimum passes.
  auto minimum = quantity::ParseQuantityUnit(profile.MinMemory);
  if (!minimum) return plinthor::fail("error while parsing the memory unit " + profile.MinMemory, minimum.error());
  if (*total >= *minimum) return plinthor::ok();
  return plinthor::fail("the memory pre-flights failed; required=" + profile.MinMemory +
                        ", total=" + FormatQuantityUnitIbi(*total));
}

std::vector<plinthor::Error> doRunPreflights(const hostinfo::HostFacts& facts, const PfProfile& profile,
                                             const PlinthorCfg& config, const MountOpts& mountOpts) {
  logging::info("running the pre-flight checks");
  std::vector<plinthor::Error> failures;
  // The braced list runs all three checks, left to right, before the loop looks at a result, so a
  // disk failure does not hide a CPU or memory one.
  for (const auto& status : {diskPreflights(facts, profile, config, mountOpts), cpuPreflights(facts, profile),
                      memoryPreflights(facts, profile)}) {
    if (!status) failures.push_back(status.error());
  }
  return failures;
}

plinthor::Status RunPreFlights(process::Runner& runner, const hostinfo::HostFacts& facts, const std::string& baseDir,
                               const PlinthorCfg& config, const InstallerOpts& instOpts, const MountOpts& mountOpts) {
  // Comes before computeProfile, so a configuration with the checks off cannot fail on resolving
  // the profile.
  if (!config.Preflights.Enabled) {
    logging::info("skipping the pre-flight checks as they are not enabled");
    return plinthor::ok();
  }
  auto profileName = computeProfile(runner, baseDir, instOpts);
  // IgnoreErrors does not cover this: it is consulted only for failed checks, so an unresolved
  // profile stops the run regardless.
  if (!profileName) return plinthor::fail(profileName.error());
  auto profile = config.Preflights.Profiles.find(*profileName);
  if (profile == config.Preflights.Profiles.end()) {
    logging::info("there are no pre-flights defined for the profile [" + *profileName + "]");
    return plinthor::ok();
  }
  const auto failures = doRunPreflights(facts, profile->second, config, mountOpts);
  if (failures.empty()) return plinthor::ok();
  // Each failure is logged here because the returned error is only a summary without the causes.
  for (const auto& f : failures) logging::error("FAILED: " + f.message());
  if (!config.Preflights.IgnoreErrors) return plinthor::fail("aborting the installation due to pre-flight errors");
  logging::warn("the pre-flights have errors, ignoring it since the `ignoreErrors` is set");
  return plinthor::ok();
}

}  // namespace installer
