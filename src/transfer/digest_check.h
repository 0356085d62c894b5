// `image check`: records the layer digests of each image at the source and
// the destination registry, with skopeo, and keeps them in the mapping file
// and a digest cache so that a later run looks up only what is missing.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "core/error.h"
#include "process/runner.h"
#include "transfer/job_pool.h"
#include "transfer/naming.h"
#include "transfer/retry.h"

namespace transfer {

struct CheckOptions {
  ImageFlags image;
  bool source = false;
  bool destination = false;
  std::string digestCacheFile;
  // How many lookups run at once and how often a failed one is tried again.
  RunSettings run;
};

using DigestCache = std::map<std::string, std::string>;

// The layers text skopeo reports for the image (linux/amd64), or the empty
// text after printing why not to ctx.out(). A failed inspect is tried again
// as `retry` says (the retries announced on ctx.out()); only the last
// failure's text is printed. A reply that does not decode is not retried.
std::string getDigestRemote(process::Runner& runner, const std::string& image, const RetryPolicy& retry,
                            JobContext& ctx);

// The whole command. Progress goes to `out`. Errors carry the stop codes of
// transfer/stop.h. The mapping file and the cache are each written
// atomically after every pass, so an interrupted run leaves them either as
// before or complete.
//
// Each entry's layers come from the cache when it holds a non-empty value
// and the tag is not "latest", else from skopeo (and are stored). A leading
// "http://" or "https://" is not part of the name that is parsed or looked
// up; the cache key is the name as written. Lookups of a pass run up to
// opts.run.jobs at once, and the pass prints, records and caches exactly
// what a run of one entry after another would: an entry whose reference an
// earlier entry of the pass looks up takes that result when it succeeded
// (so the same reference is inspected once), and is looked up itself when
// it failed. A failed lookup never stops the pass.
plinthor::Status runCheck(process::Runner& runner, const CheckOptions& opts, std::ostream& out);

}  // namespace transfer
