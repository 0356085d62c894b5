// `image generate`: skopeo commands that copy each changed image from its
// source registry into the destination registry, printed, listed, or run.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "core/error.h"
#include "process/runner.h"
#include "transfer/naming.h"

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
};

// One block of the transfer script for image i of total: an echo line and a
// skopeo copy line, every name one shell word (quoted only when it holds a
// character the shell would act on), then an empty line.
std::string transferBlock(const std::string& src, const std::string& dest, std::size_t i, std::size_t total,
                          bool insecure);

// The whole command; results go to `out`. Errors carry the stop codes of
// transfer/stop.h. Failures of the script file or of the script's run are
// printed, not returned.
plinthor::Status runGenerate(process::Runner& runner, const GenerateOptions& opts, std::ostream& out);

}  // namespace transfer
