#include "installer/preflight.h"

#include "log/logger.h"

namespace installer {

plinthor::Status RunPreFlights(process::Runner&, const hostinfo::HostFacts&, const std::string&,
                               const PlinthorCfg& config, const InstallerOpts&, const MountOpts&) {
  if (!config.Preflights.Enabled) {
    logging::info("skipping the pre-flight checks as they are not enabled");
    return plinthor::ok();
  }
  return plinthor::fail("not implemented yet");
}

}  // namespace installer
