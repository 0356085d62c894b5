/*
 * Builds the `verify` command, which passes its single argument, the --key values and the progress
 * choice straight to transfer::verifyImages. The argument can name a directory or a bundle file;
 * nothing here tells them apart, so that decision belongs to the engine. The status it returns
 * decides how the process ends.
 */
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
      "and a summary; exits with status 1 when anything is wrong. With --key, the signature of SHA256SUMS must\n"
      "verify with one of the keys and every file must match SHA256SUMS. A bundle split into parts is named by\n"
      "its first part (images.tgz.001) or by its unsplit name.");
  auto keys = std::make_shared<std::vector<std::string>>();
  c->flags().addStringArray("key", "", keys.get(),
                            "A PEM public key that must have signed SHA256SUMS (repeatable: any one may match)");
  // The hook owns a share of the key list, which flag parsing fills in place after this function
  // has returned.
  c->run = [keys](cli::Command&, const std::vector<std::string>& args) {
    if (args.size() != 1) {
      reportImageStop(transfer::abortError("image verify takes one argument, a directory or a bundle file; got " +
                                           std::to_string(args.size())));
    }
    endOnError(transfer::verifyImages(args[0], plinthor::stdoutStream(), transfer::canRedraw(), *keys));
  };
  return c;
}

}  // namespace cmd
