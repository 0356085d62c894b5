/*
 * Assembles skopeo argument lists as separate words, with no shell quoting. Both builders fix the
 * platform first and then add an access flag only where the settings depart from the defaults.
 */
#include "transfer/skopeo.h"

namespace transfer {

namespace {

void addValue(std::vector<std::string>& args, const char* flag, const std::string& value) {
  // An empty value drops the flag as well, or skopeo would take the next argument as its value.
  if (value.empty()) return;
  args.emplace_back(flag);
  args.push_back(value);
}

}  // namespace

std::vector<std::string> skopeoInspectArgs(const std::string& image, bool raw, const SkopeoAccess& access) {
  std::vector<std::string> args{"inspect", "docker://" + image, "--override-arch", "amd64", "--override-os", "linux"};
  if (raw) args.emplace_back("--raw");
  if (!access.srcTlsVerify) args.emplace_back("--tls-verify=false");
  addValue(args, "--cert-dir", access.srcCertDir);
  addValue(args, "--authfile", access.srcAuthFile);
  // The test is needed because zero becomes the text "0", which addValue would not drop.
  if (access.retryTimes > 0) addValue(args, "--retry-times", std::to_string(access.retryTimes));
  return args;
}

std::vector<std::string> skopeoCopyArgs(const std::string& src, const std::string& dest, const SkopeoAccess& access) {
  std::vector<std::string> args{"copy", "--override-arch", "amd64", "--override-os", "linux", src, dest};
  if (!access.destTlsVerify) args.emplace_back("--dest-tls-verify=false");
  // A boolean flag takes its value after "=", not as the next word.
  if (!access.srcTlsVerify) args.emplace_back("--src-tls-verify=false");
  addValue(args, "--src-cert-dir", access.srcCertDir);
  addValue(args, "--dest-cert-dir", access.destCertDir);
  addValue(args, "--src-authfile", access.srcAuthFile);
  addValue(args, "--dest-authfile", access.destAuthFile);
  if (access.retryTimes > 0) addValue(args, "--retry-times", std::to_string(access.retryTimes));
  return args;
}

}  // namespace transfer
