/*
 * Finds the config digest of an image from either side: from a docker-archive tar by hashing, or
 * from a registry manifest by reading the digest it names. The tar is read once from front to
 * back, hashing each entry small enough to be a config, because manifest.json may come before or
 * after the config it points to. Only then is the manifest parsed and its Config name looked up
 * among the digests. The two functions share no state.
 */
#include "transfer/image_config.h"

#include <fcntl.h>

#include <cerrno>
#include <map>
#include <vector>

#include "archive/decompress.h"
#include "archive/tar_reader.h"
#include "core/sha256.h"
#include "core/syserr.h"
#include "fs/fd.h"
#include "json/json.h"
#include "json/lookup.h"

namespace transfer {

namespace {

// Entries larger than this are layers: not hashed, as no config is that big.
constexpr std::uint64_t kMaxConfigSize = 16 << 20;
// 4 MiB. A larger manifest.json is not kept in memory, so the tar is then reported as having none.
constexpr std::uint64_t kMaxManifestSize = 4 << 20;

// Accepts exactly 71 characters, the prefix and 64 lowercase hex digits; uppercase digits are
// refused.
bool isSha256Digest(std::string_view d) {
  if (d.size() != 7 + 64 || d.substr(0, 7) != "sha256:") return false;
  for (const char c : d.substr(7)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

plinthor::Result<std::string> archiveConfigDigest(const std::string& path) {
  const auto failed = [&](const std::string& why) {
    return plinthor::fail(plinthor::Error("image config of " + path + ": " + why));
  };
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return failed(plinthor::pathError("open", path, errno));
  archive::FdSource source(fd.get(), path);
  archive::TarReader reader(source, true);
  // Keyed by entry name; if a name occurs twice, the later entry's digest replaces the earlier
  // one.
  std::map<std::string, std::string> digests;  // small entries only
  std::optional<std::string> manifest;
  std::vector<char> buf(1 << 16);
  for (;;) {
    auto entry = reader.next();
    if (!entry) return failed(entry.error().message());
    if (!*entry) break;
    const archive::TarFileEntry& e = **entry;
    // The entry's bytes are left unread, and the next call of next() has to step past them.
    if (e.size > kMaxConfigSize) continue;
    plinthor::Sha256Hasher hasher;
    std::string bytes;
    const bool keep = e.name == "manifest.json" && e.size <= kMaxManifestSize;
    for (;;) {
      auto n = reader.read(buf.data(), buf.size());
      if (!n) return failed(n.error().message());
      if (*n == 0) break;
      hasher.update(buf.data(), *n);
      if (keep) bytes.append(buf.data(), *n);
    }
    digests[e.name] = "sha256:" + hasher.hexDigest();
    if (keep) manifest = std::move(bytes);
  }
  if (!manifest) return failed("no manifest.json");
  auto parsed = json::parseJson(*manifest);
  if (!parsed) return failed("manifest.json: " + parsed.error().message());
  if (!parsed->isList()) return failed("manifest.json is not a list");
  const auto& items = parsed->asList()->items;
  // Must come before items[0] is used, as an empty list would have no such element.
  if (items.size() != 1) return failed("manifest.json lists " + std::to_string(items.size()) + " images, not one");
  const std::string config = json::GetByKeyAsStr(items[0], {"Config"});
  if (config.empty()) return failed("manifest.json names no Config");
  const auto it = digests.find(config);
  // A config entry above kMaxConfigSize also ends here, since it was never hashed.
  if (it == digests.end()) return failed("the config [" + config + "] is not in the tar");
  return it->second;
}

std::optional<std::string> manifestConfigDigest(std::string_view manifest) {
  auto parsed = json::parseJson(manifest);
  if (!parsed || !parsed->isMap()) return std::nullopt;
  const auto& items = parsed->asMap()->items;
  if (items.contains("manifests")) return std::nullopt;  // a list or an index
  if (json::GetByKeyAsStr(*parsed, {"schemaVersion"}) != "2") return std::nullopt;
  const std::string media = json::GetByKeyAsStr(*parsed, {"mediaType"});
  // A missing mediaType is let through, as OCI manifests may omit it; one that is present must be
  // one of these two.
  if (!media.empty() && media != "application/vnd.docker.distribution.manifest.v2+json" &&
      media != "application/vnd.oci.image.manifest.v1+json") {
    return std::nullopt;
  }
  const std::string digest = json::GetByKeyAsStr(*parsed, {"config", "digest"});
  // A digest of another algorithm, such as sha512, gives none: archiveConfigDigest yields only
  // sha256, so the two could never match.
  if (!isSha256Digest(digest)) return std::nullopt;
  return digest;
}

}  // namespace transfer
