#include "installer/kurl.h"

namespace installer {

std::vector<std::string> getKurlOptsAsArgs(bool, const std::string&) { return {}; }

plinthor::Status InstallKurl(process::Runner&, const InstallerOpts&, const std::string&, const std::string&,
                             const std::string&) {
  return plinthor::fail("not implemented yet");
}

}  // namespace installer
