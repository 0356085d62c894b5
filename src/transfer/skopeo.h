// The argument lists of the skopeo runs of the image commands, built in one
// place so that every command names the platform, the TLS choices and the
// credential files the same way. Images are always taken for linux/amd64.
#pragma once

#include <string>
#include <vector>

namespace transfer {

// How skopeo reaches a registry on either side of a copy, or the one of an
// inspect (the src* fields).
struct SkopeoAccess {
  bool srcTlsVerify = true;
  bool destTlsVerify = true;
  std::string srcCertDir;    // --src-cert-dir (an inspect's --cert-dir)
  std::string destCertDir;   // --dest-cert-dir
  std::string srcAuthFile;   // --src-authfile (an inspect's --authfile)
  std::string destAuthFile;  // --dest-authfile
  int retryTimes = 0;        // skopeo's own --retry-times; 0 leaves it out
};

// "inspect" "docker://IMAGE" "--override-arch" "amd64" "--override-os" "linux",
// with "--raw" (the manifest as stored) when raw, then the access flags of
// the src side.
std::vector<std::string> skopeoInspectArgs(const std::string& image, bool raw = false, const SkopeoAccess& access = {});

// "copy" "--override-arch" "amd64" "--override-os" "linux" SRC DEST, then
// "--dest-tls-verify=false" and "--src-tls-verify=false" when those checks
// are off, then the other access flags. SRC and DEST are whole transport
// references ("docker://HOST/NAME:TAG", "docker-archive:PATH:NAME:TAG").
std::vector<std::string> skopeoCopyArgs(const std::string& src, const std::string& dest, const SkopeoAccess& access = {});

}  // namespace transfer
