#include "cmd/image.h"
#include "cmd/image_report.h"
#include "transfer/progress.h"
#include "transfer/stop.h"
#include "transfer/verify.h"

namespace cmd {

std::unique_ptr<cli::Command> newVerifyCmd() {
  auto c = std::make_unique<cli::Command>(
      "verify DIR|BUNDLE", "Verifies image tars against their index.yaml without extracting anything",
      "Checks every image tar named in index.yaml: in a bundle file (gzip or zstd, which must also be whole),\n"
      "in a download work directory (tars under images/) or in an unpacked bundle. Prints one line per problem\n"
      "and a summary; exits with status 1 when anything is wrong. A bundle split into parts is named by its\n"
      "first part (images.tgz.001) or by its unsplit name.");
  c->run = [](cli::Command&, const std::vector<std::string>& args) {
    if (args.size() != 1) {
      reportImageStop(transfer::abortError("image verify takes one argument, a directory or a bundle file; got " +
                                           std::to_string(args.size())));
    }
    endOnError(transfer::verifyImages(args[0], plinthor::stdoutStream(), transfer::stdoutIsTerminal()));
  };
  return c;
}

}  // namespace cmd
