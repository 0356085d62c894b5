/*
 * Answers template lookups by running the aws and kubectl clients through the Runner the caller
 * passes in. For zones, the cluster id leads to a directory, the directory to credential files,
 * and those to environment entries for the aws child, whose JSON output is cut down to a
 * comma-separated list. The kube context comes from the cluster definition when it has one, so
 * kubectl runs only as the fallback. Failures come back as error results.
 */
#include "lookups/lookups.h"


#include "cluster/cluster_model.h"
#include "process/runner.h"
#include "settings/settings.h"
#include "core/strings.h"
#include "gofmt/fmt.h"
#include "log/logger.h"
#include "json/lookup.h"
#include "fs/files.h"
#include "fs/path.h"
#include "records/record.h"
#include "text/fields.h"

extern char** environ;

namespace lookups {

std::string getClusterDir(const std::string& clusterId) {
  const auto& s = settings::settings();
  // CLI mode wins over both directory settings, and clusterId plays no part in the path.
  if (settings::IsCliMode()) return s.CliClusterDir;
  const std::string base = s.ClustersDir.empty() ? fs::Join({s.BaseDataDir, "clusters"}) : s.ClustersDir;
  return fs::Join({base, clusterId});
}

std::tuple<std::string, std::string, std::string> getAwsCredFilesIfExists(const std::string& clusterId) {
  const std::string dir = fs::Join({getClusterDir(clusterId), "aws"});
  const std::string credFile = fs::Join({dir, "credentials"});
  if (fs::IsFile(credFile)) {
    const std::string configFile = fs::Join({dir, "config"});
    if (fs::IsFile(configFile)) return {dir, credFile, configFile};
  }
  // The directory is returned even without the files, because appendAwsEnvVars names it in its
  // error.
  return {dir, "", ""};
}

plinthor::Result<std::vector<std::string>> appendAwsEnvVars(std::vector<std::string> envVars,
                                                                   const std::string& clusterId) {
  auto [dir, credFile, configFile] = getAwsCredFilesIfExists(clusterId);
  if (!credFile.empty() && !configFile.empty()) {
    // These entries must come after the inherited ones: the system runner keeps the last value of
    // a repeated name, so they override any AWS_PROFILE already in the environment.
    envVars.push_back("AWS_SHARED_CREDENTIALS_FILE=" + credFile);
    envVars.push_back("AWS_CONFIG_FILE=" + configFile);
    envVars.push_back("AWS_PROFILE=" + clusterId);
    return envVars;
  }
  if (settings::IsCliMode()) return envVars;
  return plinthor::fail("The `credentials` and `config` files are not found in " + dir);
}

plinthor::Result<std::string> GetAwsZonesForRegion(process::Runner& runner, const std::string& clusterId, const std::string& region,
                                                   long long count) {
  if (clusterId.empty()) return plinthor::fail("the value `clusterId` for GetAwsZonesForRegion must be set");
  if (region.empty()) return plinthor::fail("the value of `region` for GetAwsZonesForRegion must be set");
  if (count <= 0) return plinthor::fail("the value of `count` for GetAwsZonesForRegion must > 0");

  std::vector<std::string> inherited;
  // Setting cmd.env replaces the child's environment instead of adding to it, so the current one
  // is copied first; otherwise aws would lose variables such as HOME.
  for (char** e = environ; e && *e; ++e) inherited.emplace_back(*e);
  auto env = appendAwsEnvVars(std::move(inherited), clusterId);
  if (!env) return plinthor::fail(env.error());

  process::ExecCmd cmd = process::GetCmd("aws", {"ec2", "describe-availability-zones", "--region", region});
  cmd.env = std::move(*env);
  process::ExecOutput out = runner.Run(cmd);
  // Run reports trouble only through Err, which covers a client that could not start as well as a
  // non-zero exit.
  if (out.Err) {
    return plinthor::fail("Error while getting the availability zones for region " + region + ". " + out.ErrStr,
                          *out.Err);
  }
  if (out.OutStr.empty()) {
    return plinthor::fail("the output for describe-availability-zones is empty. the std error is " + out.ErrStr);
  }
  auto zones = json::UnmarshallMapAndGet(out.OutStr, {"AvailabilityZones", "ZoneName"});
  if (!zones) {
    return plinthor::fail(plinthor::Error("cannot parse the output of describe-availability-zones json [" + out.OutStr +
                                          "]. The error is " + zones.error().message())
                              .withCode(500));
  }
  if (!zones->isList()) {
    return plinthor::fail("the output of describe-availability-zones has no list of AvailabilityZones [" +
                          out.OutStr + "]");
  }
  std::vector<std::string> names;
  for (const auto& z : zones->asList()->items) {
    // count is an upper limit: with zones a, b, c, a count of 2 gives "a,b" and a count of 5 gives
    // "a,b,c".
    if (static_cast<long long>(names.size()) >= count) break;
    names.push_back(gofmt::sprint(z));
  }
  return plinthor::join(names, ",");
}

plinthor::Result<std::string> GetCurrentKubeContext(process::Runner& runner, const value::Value& defMap) {
  cluster::Cluster def;
  if (auto st = records::JsonTreeToValue(defMap, def); !st) return plinthor::fail(st.error());
  // def is a local copy, so a module created here never reaches the caller's defMap.
  cluster::ClusterModule* helm = def.GetOrCreateModule("helm", "helm");
  const cluster::TfVars inputs = helm->GetInputs();
  // Presence alone decides: even an empty kubeCluster value is returned, and kubectl is not run.
  if (auto it = inputs.find("kubeCluster"); it != inputs.end()) return text::ValueToStr(it->second.Value);

  process::ExecOutput out = runner.RunCmdSimple("kubectl", {"config", "current-context"});
  if (out.Err) {
    logging::error("error while getting the current kubernetes context. " + out.Err->message() + ". " + out.ErrStr +
                   ". " + out.OutStr);
    return plinthor::fail(*out.Err);
  }
  // kubectl ends its output with a newline, which must not end up in the rendered template.
  return plinthor::trimSpace(out.OutStr);
}

}  // namespace lookups
