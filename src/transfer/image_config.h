// Which image a docker-archive tar holds and which one a registry holds
// under a name, told by the digest of the image's config blob: two images
// with the same config digest are the same image (same layers, same
// settings), whatever their manifests' compression or media types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace transfer {

// "sha256:HEX" of the config blob of the one image in the docker-archive
// tar at `path`: the entry that manifest.json's "Config" names, hashed from
// its bytes (its file name is not trusted). The tar is read with the strict
// reader, passing over the legacy layer directories and their links. Fails with "image config of PATH: <why>" (not a tar, no or
// unreadable manifest.json, not exactly one image, the config entry
// missing).
plinthor::Result<std::string> archiveConfigDigest(const std::string& path);

// The config digest an image manifest names (docker schema 2 or OCI, its
// "config"."digest"); none for a manifest list or OCI index, a schema 1
// manifest, or anything that is not a manifest.
std::optional<std::string> manifestConfigDigest(std::string_view manifest);

}  // namespace transfer
