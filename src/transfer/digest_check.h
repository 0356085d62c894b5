// `image check`: records the layer digests of each image at the source and
// the destination registry, with skopeo, and keeps them in the mapping file
// and a digest cache so that a later run looks up only what is missing.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "core/error.h"
#include "process/runner.h"
#include "transfer/naming.h"

namespace transfer {

struct CheckOptions {
  ImageFlags image;
  bool source = false;
  bool destination = false;
  std::string digestCacheFile;
};

using DigestCache = std::map<std::string, std::string>;

// The layers text skopeo reports for the image (linux/amd64), or the empty
// text after printing why not to `out`.
std::string getDigestRemote(process::Runner& runner, const std::string& image, std::ostream& out);

// The layers text of imagePath: from the cache when it holds a non-empty
// value and the tag is not "latest", else looked up (and stored). A leading
// "http://" or "https://" is not part of the name that is parsed or looked
// up; the cache key is imagePath as written. Empty when the lookup failed.
std::string getDigest(process::Runner& runner, const std::string& imagePath, DigestCache& cache, std::ostream& out);

// The whole command. Progress goes to `out`. Errors carry the stop codes of
// transfer/stop.h. The mapping file and the cache are each written
// atomically after every pass, so an interrupted run leaves them either as
// before or complete.
plinthor::Status runCheck(process::Runner& runner, const CheckOptions& opts, std::ostream& out);

}  // namespace transfer
