#include "transfer/digest_check.h"

#include <sys/stat.h>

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

struct ImageInspect {
  records::Slice<std::string> Layers;
};

}  // namespace
}  // namespace transfer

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

plinthor::Status writeYaml(const std::string& path, const plinthor::Result<std::string>& text, unsigned mode) {
  if (!text) return plinthor::fail(text.error());
  return fs::WriteFileAtomic(path, *text, {mode, true});
}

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

std::string getDigestRemote(process::Runner& runner, const std::string& image, std::ostream& out) {
  auto output = runner.ExecAndGet(process::GetCmd("skopeo", skopeoInspectArgs(image)));
  if (!output) {
    out << output.error().message() << "\n";
    return "";
  }
  ImageInspect inspect;
  auto tree = json::parseJson(*output);
  plinthor::Status st = tree ? records::decodeTree(*tree, inspect) : plinthor::Status(plinthor::fail(tree.error()));
  if (!st) {
    out << st.error().message() << "\n";
    return "";
  }
  return plinthor::join(inspect.Layers, "|");
}

std::string getDigest(process::Runner& runner, const std::string& imagePath, DigestCache& cache, std::ostream& out) {
  const std::string name = withoutScheme(imagePath);
  auto ref = images::parseReference(name);
  if (!ref) {
    out << ref.error().message() << "\n";
    return "";
  }
  const std::string tag = ref->tag.empty() ? ref->digest : ref->tag;
  if (tag != "latest") {
    auto hit = cache.find(imagePath);
    if (hit != cache.end() && !hit->second.empty()) return hit->second;
  }
  std::string layers = getDigestRemote(runner, name, out);
  if (!layers.empty()) cache[imagePath] = layers;
  else out << "unable to get the layers for " << imagePath << "\n";
  return layers;
}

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
    for (std::size_t i = 0; i < total; ++i) {
      ImageInfo& image = images[i];
      if (!image.SrcLayers.empty()) continue;
      out << "checking the image [" << image.Src << "] (" << i + 1 << " of " << total << ")\n";
      out.flush();
      image.SrcLayers = getDigest(runner, image.Src, cache, out);
    }
    if (auto st = saveFile(opts.image.mappingFile, images, opts.digestCacheFile, cache); !st) return st;
  }
  if (opts.destination) {
    const value::Value destMap = getDestRegistryMap(opts.image.destHost, opts.image.destPrefix, opts.image.monoRepo);
    gotmpl::Template tmpl = createTemplate(runner);
    for (std::size_t i = 0; i < total; ++i) {
      ImageInfo& image = images[i];
      auto rendered = resolveTmpl(image.Dest, destMap, tmpl);
      if (!rendered) {
        return plinthor::fail(
            abortError(plinthor::Error("Error while resolving the template " + image.Dest, rendered.error())));
      }
      image.Dest = *rendered;
      if (!image.DestLayers.empty()) continue;
      out << "checking the image [" << image.Dest << "] (" << i + 1 << " of " << total << ")\n";
      out.flush();
      image.DestLayers = getDigest(runner, image.Dest, cache, out);
    }
    if (auto st = saveFile(opts.image.mappingFile, images, opts.digestCacheFile, cache); !st) return st;
  }
  return saveFile(opts.image.mappingFile, images, opts.digestCacheFile, cache);
}

}  // namespace transfer
