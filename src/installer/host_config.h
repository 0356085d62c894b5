// The bundle's host configuration file, "config.yaml" in the base directory:
// the data directories of a single-node install and the pre-flight minimums.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "records/nilable.h"

namespace installer {

struct MountPointCfg {
  std::string Dir;    // absolute path of a data directory on the host
  std::string Label;  // its class; "data" marks the database directories
};

struct MountCfg {
  records::Slice<MountPointCfg> Points;  // in the order they are checked and mounted
};

struct PfProfile {
  records::Dict<std::string> MinDiskSize;  // label -> quantity text
  long long MinCpu = 0;  // Go's int: 64 bits, "int" in decoding errors
  std::string MinMemory;  // quantity text
};

struct PreflightsCfg {
  bool Enabled = false;
  bool IgnoreErrors = false;
  records::Dict<PfProfile> Profiles;
};

struct PlinthorCfg {
  MountCfg Mount;
  PreflightsCfg Preflights;
};

// Reads <dir>/config.yaml into a zero-valued record. A missing file (or a
// directory of that name) is a warning "the file [PATH] is missing" and the
// zero record. Fails with the typed-record decoder's error for a file that
// cannot be read or decoded.
plinthor::Result<PlinthorCfg> LoadConfig(const std::string& dir);

}  // namespace installer
