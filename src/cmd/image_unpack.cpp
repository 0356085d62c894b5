/*
 * Builds the `unpack` command, which takes exactly one bundle path and leaves the unpacking and
 * checking to transfer::unpackBundle. The flag targets live in shared pointers captured by the run
 * hook, because parsing writes to them after the builder has returned.
 */
#include "cmd/image.h"
#include "cmd/image_report.h"
#include "transfer/progress.h"
#include "transfer/stop.h"
#include "transfer/unpack.h"

namespace cmd {

std::unique_ptr<cli::Command> newUnpackCmd() {
  auto c = std::make_unique<cli::Command>(
      "unpack BUNDLE", "Unpacks an image bundle (images.tgz or images.tar.zst) and verifies its images",
      "Unpacks an image bundle, gzip or zstd, into a directory in one pass and checks every image tar against\n"
      "the bundle's index.yaml. A file whose checksum differs is not kept. With --key, the bundle's signature and\n"
      "SHA256SUMS must hold or nothing is kept. Run docker-push.sh in the directory afterwards. A bundle split\n"
      "into parts is named by its first part (images.tgz.001) or by its unsplit name.");
  auto dir = std::make_shared<std::string>();
  c->flags().addString("to", "", dir.get(), ".", "The directory to unpack into (created when missing)");
  auto keys = std::make_shared<std::vector<std::string>>();
  c->flags().addStringArray("key", "", keys.get(),
                            "A PEM public key that must have signed the bundle's SHA256SUMS (repeatable: any one may match)");
  c->run = [dir, keys](cli::Command&, const std::vector<std::string>& args) {
    // No argument and two or more both end here; reportImageStop does not return, so args[0] below
    // is in range.
    if (args.size() != 1) {
      reportImageStop(transfer::abortError("image unpack takes one argument, the bundle file; got " +
                                           std::to_string(args.size())));
    }
    transfer::UnpackOptions o;
    o.bundle = args[0];
    o.dir = *dir;
    o.keys = *keys;
    o.showProgress = transfer::canRedraw();
    // On failure the error is reported only after standard output has been flushed, so lines
    // already printed come out before it.
    endOnError(transfer::unpackBundle(o, plinthor::stdoutStream()));
  };
  return c;
}

}  // namespace cmd
