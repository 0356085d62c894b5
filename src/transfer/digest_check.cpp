#include "transfer/digest_check.h"

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "core/strings.h"
#include "fs/atomic_file.h"
#include "fs/files.h"
#include "gofmt/fmt.h"
#include "images/reference.h"
#include "records/record.h"
#include "transfer/mapping.h"
#include "transfer/naming.h"
#include "transfer/skopeo.h"
#include "transfer/stop.h"
#include "yaml/yaml.h"

namespace transfer {

namespace {

// The one part of skopeo's JSON answer that is used here.
struct ImageInspect {
  records::Slice<std::string> Layers;
};

}  // namespace
}  // namespace transfer

// A specialization must be declared in a namespace that encloses its template, so transfer is
// closed around this one.
template <>
struct records::Record<transfer::ImageInspect> {
  static constexpr std::string_view name = "cmd.ImageInspect";
  static auto fields() { return std::tuple{records::field("layers", &transfer::ImageInspect::Layers)}; }
};

namespace transfer {

namespace {

// The name without a leading "http://" or "https://".
std::string withoutScheme(const std::string& name) {
  for (const char* scheme : {"http://", "https://"}) {
    if (plinthor::startsWith(name, scheme)) return name.substr(std::string_view(scheme).size());
  }
  return name;
}

// Takes the encoder's result unopened, so a failed encoding returns its error before the file at
// path is touched.
plinthor::Status writeYaml(const std::string& path, const plinthor::Result<std::string>& text, unsigned mode) {
  if (!text) return plinthor::fail(text.error());
  return fs::WriteFileAtomic(path, *text, {mode, true});
}

// The mapping file is written first; if the cache then fails to encode or write, the new mapping
// file stays.
plinthor::Status saveFile(const std::string& mappingFile, const std::vector<ImageInfo>& images,
                          const std::string& digestFile, const DigestCache& digests) {
  if (auto st = writeYaml(mappingFile, encodeImageMapping(images), 0755); !st) return plinthor::fail(abortError(st.error()));
  // An empty cache is an empty map, not a missing one.
  auto json = digests.empty() ? plinthor::Result<std::string>("{}") : records::marshalRecordJson(digests);
  if (!json) return plinthor::fail(abortError(json.error()));
  if (auto st = writeYaml(digestFile, yaml::jsonToYaml(*json), 0755); !st) return plinthor::fail(abortError(st.error()));
  return plinthor::ok();
}

}  // namespace

std::string getDigestRemote(process::Runner& runner, const std::string& image, const RetryPolicy& retry,
                            JobContext& ctx) {
  std::string output;
  plinthor::Status st = withRetries(retry, ctx, image, [&](int attempt) -> plinthor::Status {
    ctx.status(attempt == 1 ? "inspecting" : "inspecting, attempt " + std::to_string(attempt));
    auto got = runner.ExecAndGet(process::GetCmd("skopeo", skopeoInspectArgs(image)));
    if (!got) return plinthor::fail(got.error());
    output = std::move(*got);
    return plinthor::ok();
  });
  if (!st) {
    ctx.out() << st.error().message() << "\n";
    return "";
  }
  ImageInspect inspect;
  auto tree = json::parseJson(output);
  st = tree ? records::decodeTree(*tree, inspect) : plinthor::Status(plinthor::fail(tree.error()));
  if (!st) {
    ctx.out() << st.error().message() << "\n";
    return "";
  }
  return plinthor::join(inspect.Layers, "|");
}

namespace {

// Where one entry of a pass takes its layers from, decided in mapping order
// before any lookup runs.
enum class Source {
  BadReference,  // the name does not parse: its error is printed
  Cache,         // a non-empty cached value, tag not "latest"
  Remote,        // skopeo
  Earlier,       // the result of `earlier` when it has layers, else skopeo
};

struct Lookup {
  std::size_t entry = 0;    // position in the mapping
  std::string key;          // the name as written: the cache key and the printed name
  Source source = Source::Remote;
  std::string note;         // BadReference: the parser's error; Cache: the value
  std::size_t earlier = 0;  // Earlier: index of the lookup of the same key before it
  // Set by the job:
  std::string layers;
  bool fromRemote = false;  // layers came from skopeo (so they go into the cache)
  bool done = false;
};

// The lookups of one pass (source or destination): the entries whose layers
// on that side are not yet known, in mapping order.
class Pass {
 public:
  Pass(process::Runner& runner, const RunSettings& run, std::size_t total)
      : runner_(runner), run_(run), total_(total) {}

  // Adds the lookup of entry i under `key` (mapping order), resolving how
  // it gets its layers as a run of one entry after another would.
  void add(std::size_t i, const std::string& key, const DigestCache& cache) {
    Lookup l;
    l.entry = i;
    l.key = key;
    auto ref = images::parseReference(withoutScheme(key));
    if (!ref) {
      l.source = Source::BadReference;
      l.note = ref.error().message();
    } else if ((ref->tag.empty() ? ref->digest : ref->tag) == "latest") {
      l.source = Source::Remote;
    } else if (auto hit = cache.find(key); hit != cache.end() && !hit->second.empty()) {
      l.source = Source::Cache;
      l.note = hit->second;
    } else if (auto prev = lastOf_.find(key); prev != lastOf_.end()) {
      l.source = Source::Earlier;
      l.earlier = prev->second;
    }
    if (l.source == Source::Remote || l.source == Source::Earlier) lastOf_[key] = lookups_.size();
    lookups_.push_back(std::move(l));
  }

  // Runs every lookup, their text reaching `out` in mapping order.
  plinthor::Status run(std::ostream& out) {
    PoolOptions pool{run_.jobs, run_.live, [this](std::size_t i) { return lookups_[i].key; }};
    return runJobs(lookups_.size(), pool, out, [this](JobContext& ctx) {
      lookOne(lookups_[ctx.index()], ctx);
      return plinthor::ok();
    });
  }

  // Every entry's layers, and the cache updated as the lookups would have
  // updated it one after another.
  template <typename Set>
  void apply(DigestCache& cache, const Set& setLayers) const {
    for (const Lookup& l : lookups_) {
      setLayers(l.entry, l.layers);
      if (l.fromRemote && !l.layers.empty()) cache[l.key] = l.layers;
    }
  }

 private:
  void lookOne(Lookup& l, JobContext& ctx) {
    ctx.out() << "checking the image [" << l.key << "] (" << l.entry + 1 << " of " << total_ << ")\n";
    ctx.out().flush();
    std::string layers;
    bool remote = false;
    switch (l.source) {
      case Source::BadReference:
        ctx.out() << l.note << "\n";
        break;
      case Source::Cache:
        layers = l.note;
        break;
      case Source::Earlier:
        // Jobs start in mapping order, so the earlier one is running or done.
        layers = waitFor(l.earlier);
        remote = layers.empty();
        break;
      case Source::Remote:
        remote = true;
        break;
    }
    if (remote) {
      layers = getDigestRemote(runner_, withoutScheme(l.key), run_.retry, ctx);
      if (layers.empty()) ctx.out() << "unable to get the layers for " << l.key << "\n";
    }
    std::lock_guard lock(mu_);
    l.layers = std::move(layers);
    l.fromRemote = remote;
    l.done = true;
    cv_.notify_all();
  }

  std::string waitFor(std::size_t i) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return lookups_[i].done; });
    return lookups_[i].layers;
  }

  process::Runner& runner_;
  const RunSettings& run_;
  std::size_t total_;
  std::vector<Lookup> lookups_;
  std::map<std::string, std::size_t> lastOf_;  // the last lookup per key that may reach skopeo
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace

plinthor::Status runCheck(process::Runner& runner, const CheckOptions& opts, std::ostream& out) {
  auto text = fs::readWholeFile(opts.image.mappingFile);
  if (!text) return plinthor::fail(abortError(text.error()));
  auto decoded = decodeImageMapping(*text);
  if (!decoded) return plinthor::fail(abortError(decoded.error()));
  std::vector<ImageInfo> images = std::move(*decoded);

  DigestCache cache;
  if (auto cacheText = fs::readWholeFile(opts.digestCacheFile)) {
    if (auto st = records::UnmarshallYaml(*cacheText, cache); !st) return plinthor::fail(abortError(st.error()));
  }

  const std::size_t total = images.size();
  if (opts.source) {
    Pass pass(runner, opts.run, total);
    for (std::size_t i = 0; i < total; ++i) {
      if (images[i].SrcLayers.empty()) pass.add(i, images[i].Src, cache);
    }
    if (auto st = pass.run(out); !st) return plinthor::fail(abortError(st.error()));
    pass.apply(cache, [&](std::size_t i, const std::string& layers) { images[i].SrcLayers = layers; });
    if (auto st = saveFile(opts.image.mappingFile, images, opts.digestCacheFile, cache); !st) return st;
  }
  if (opts.destination) {
    const value::Value destMap = getDestRegistryMap(opts.image.destHost, opts.image.destPrefix, opts.image.monoRepo);
    gotmpl::Template tmpl = createTemplate(runner);
    Pass pass(runner, opts.run, total);
    // A template that does not render stops the pass there, after the
    // lookups of the entries before it, whose results are then not saved.
    std::optional<plinthor::Error> renderError;
    for (std::size_t i = 0; i < total && !renderError; ++i) {
      ImageInfo& image = images[i];
      auto rendered = resolveTmpl(image.Dest, destMap, tmpl);
      if (!rendered) {
        renderError = abortError(plinthor::Error("Error while resolving the template " + image.Dest, rendered.error()));
        break;
      }
      image.Dest = *rendered;
      if (image.DestLayers.empty()) pass.add(i, image.Dest, cache);
    }
    if (auto st = pass.run(out); !st) return plinthor::fail(abortError(st.error()));
    if (renderError) return plinthor::fail(*renderError);
    pass.apply(cache, [&](std::size_t i, const std::string& layers) { images[i].DestLayers = layers; });
    if (auto st = saveFile(opts.image.mappingFile, images, opts.digestCacheFile, cache); !st) return st;
  }
  return saveFile(opts.image.mappingFile, images, opts.digestCacheFile, cache);
}

}  // namespace transfer
