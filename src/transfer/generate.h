// `image generate`: skopeo commands that copy each changed image from its
// source registry into the destination registry, printed, listed, or run.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "process/runner.h"
#include "transfer/naming.h"
#include "transfer/retry.h"

namespace transfer {

struct GenerateOptions {
  ImageFlags image;
  bool skopeo = false;
  bool execute = false;
  bool insecure = false;
  std::string srcHost;
  bool listSrc = false;
  bool listDest = false;
  // Where the script goes for --exec; empty: "/tmp/skopeo-exec-<ms since epoch>".
  std::string scriptPath;
  // How --exec copies: with one job the shell runs the script; with more,
  // the copies run that many at once, each failed one tried again.
  RunSettings run;
};

// skopeo's arguments (after "skopeo") for the copy of src to dest, both
// registry references: the words of the script's copy line.
std::vector<std::string> transferCopyArgs(const std::string& src, const std::string& dest, bool insecure);

// One block of the transfer script for image i of total: an echo line and a
// skopeo copy line, every name one shell word (quoted only when it holds a
// character the shell would act on), then an empty line.
std::string transferBlock(const std::string& src, const std::string& dest, std::size_t i, std::size_t total,
                          bool insecure);

// The whole command; results go to `out`. Errors carry the stop codes of
// transfer/stop.h. Failures of the script file or of the script's run are
// printed, not returned.
//
// --exec with opts.run.jobs > 1 writes the same script file and prints the
// same "running the command" line, then runs each block of the script
// itself (never through a shell), up to that many at once: for each image,
// in mapping order, the block's echo text, any "retrying" lines, then what
// the last skopeo attempt printed (its standard output, then its standard
// error). As in the script, a failed copy does not stop the others, and the
// run counts as failed when the last image's copy fails: then
// "command terminated with error \n<its failure>\n".
plinthor::Status runGenerate(process::Runner& runner, const GenerateOptions& opts, std::ostream& out);

}  // namespace transfer
