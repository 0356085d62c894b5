#include "installer/bind_mounts.h"

#include "log/logger.h"

namespace installer {

plinthor::Status ProcessMounts(process::Runner&, const MountOpts& opts, const PlinthorCfg&) {
  if (opts.MountAllTo.empty() && opts.MountDataTo.empty()) {
    logging::info("not mounting any directories");
    return plinthor::ok();
  }
  return plinthor::fail("not implemented yet");
}

}  // namespace installer
