/*
 * Builds the check command, whose run hook turns the parsed flags into CheckOptions and passes the
 * outcome of transfer::runCheck to endOnError.
 */
#include "cmd/image.h"
#include "cmd/image_report.h"
#include "process/runner.h"
#include "transfer/digest_check.h"

namespace cmd {

std::unique_ptr<cli::Command> newCheckCmd(std::shared_ptr<imgCmdOpts> img) {
  auto c = std::make_unique<cli::Command>("check", "Checks the manifests and save it");
  auto opts = std::make_shared<checkCmdOpts>();
  auto& f = c->flags();
  f.addBool("source", "s", &opts->source, false, "Checks the source");
  f.addBool("destination", "d", &opts->dest, false, "Checks the destination");
  f.addString("digest-cache-file", "c", &opts->digestCache, "digest-cache.yaml",
              "The index file to store the digests");
  auto jobs = std::make_shared<jobCmdOpts>();
  addJobFlags(f, *jobs);
  // Captured by value, the shared pointers keep the flag targets alive as long as the hook.
  c->run = [img, opts, jobs](cli::Command&, const std::vector<std::string>&) {
    // Filled by position: swapping the two booleans would still compile but exchange source and
    // destination.
    transfer::CheckOptions o{imageFlags(*img), opts->source, opts->dest, opts->digestCache, runSettings(*jobs)};
    endOnError(transfer::runCheck(process::systemRunner(), o, plinthor::stdoutStream()));
  };
  return c;
}

}  // namespace cmd
