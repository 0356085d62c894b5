// Template functions that ask the outside world while a template renders: the
// availability zones of an AWS region, and the current Kubernetes context.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "process/runner.h"
#include "value/value.h"

namespace lookups {

// Comma-separated names of the first `count` availability zones of a region,
// from the aws client run with the cluster's credential files.
plinthor::Result<std::string> GetAwsZonesForRegion(process::Runner& runner, const std::string& clusterId, const std::string& region,
                                                   long long count);

// The kube context of a cluster definition (input "kubeCluster" of its helm
// module "helm"), else what `kubectl config current-context` reports.
plinthor::Result<std::string> GetCurrentKubeContext(process::Runner& runner, const value::Value& defMap);

// The aws client's environment: envVars plus the cluster's credential files
// and profile (AWS_SHARED_CREDENTIALS_FILE, AWS_CONFIG_FILE, AWS_PROFILE).
// Without both files: envVars unchanged in CLI mode, else an error naming
// the directory.
plinthor::Result<std::vector<std::string>> appendAwsEnvVars(std::vector<std::string> envVars,
                                                            const std::string& clusterId);

// (AWS directory, credentials file, config file); the files are empty unless both exist.
std::tuple<std::string, std::string, std::string> getAwsCredFilesIfExists(const std::string& clusterId);
// "." in CLI mode, else the clusters directory (TOP_BASE_DIR, or the data
// directory's "clusters") joined with the id.
std::string getClusterDir(const std::string& clusterId);

}  // namespace lookups
