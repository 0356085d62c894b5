// The two lookups that ask the outside world while a template renders: the
// aws client (a stand-in on PATH that checks its arguments) and the real
// kubectl against a kubeconfig the test writes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cluster/cluster_model.h"
#include "lookups/lookups.h"
#include "process/runner.h"
#include "settings/settings.h"
#include "log/logger.h"
#include "support/test_support.h"
#include "json/json.h"

namespace {

using testsupport::TempDir;

// Points the process at a temporary data directory, clusters directory and
// a PATH with the aws stand-in first; restores everything afterwards.
class Lookups : public ::testing::Test {
 protected:
  // Destroyed after TearDown, so the directory still exists while the environment is restored.
  TempDir tmp;
  // The value each variable had before the test touched it; nullopt means that it was not set.
  std::map<std::string, std::optional<std::string>> saved;

  // Sets a variable, or removes it for nullopt. The old value is saved on the first change only,
  // so a later change in the same test can't replace the original with a test value.
  void setEnv(const std::string& name, const std::optional<std::string>& v) {
    if (!saved.count(name)) {
      const char* old = std::getenv(name.c_str());
      // Copied at once, because the getenv pointer may go stale when the variable is set.
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (v) {
      setenv(name.c_str(), v->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  void SetUp() override {
    testsupport::runProgram({"mkdir", "-p", tmp / "bin", tmp / "clusters"});
    testsupport::runProgram({"cp", testsupport::sourceDir() + "/tests/fixtures/aws", tmp / "bin/aws"});
    setEnv("PATH", (tmp / "bin") + ":" + std::string(std::getenv("PATH")));
    setEnv("TOP_DATA_PATH", tmp / "data");
    setEnv("TOP_BASE_DIR", tmp / "clusters");
    setEnv("CLI_MODE", std::nullopt);
    setEnv("AWS_STANDIN_LOG", tmp / "aws.log");
    // A recognisable value, so the log shows whether a lookup replaced the profile or left it
    // alone.
    setEnv("AWS_PROFILE", "operator-default");
    // Must follow the variables above, since the settings are read from them.
    settings::initFromEnvironment();
  }
  void TearDown() override {
    for (const auto& [k, v] : saved) {
      if (v) {
        setenv(k.c_str(), v->c_str(), 1);
      } else {
        unsetenv(k.c_str());
      }
    }
    // Reads the settings again from the restored variables; otherwise they would keep pointing
    // into the temporary directory.
    settings::initFromEnvironment();
  }

  void reply(const std::string& json) {
    testsupport::writeFile(tmp / "reply.json", json);
    setEnv("AWS_STANDIN_REPLY", tmp / "reply.json");
  }
  // Writes the files a cluster's lookup needs. With config=false just one of the two exists, which
  // the lookup treats as missing.
  void credentials(const std::string& id, bool config = true) {
    testsupport::writeFile(tmp / ("clusters/" + id + "/aws/credentials"), "[" + id + "]\n");
    if (config) testsupport::writeFile(tmp / ("clusters/" + id + "/aws/config"), "[profile " + id + "]\n");
  }
};

// Only the first zone has a State, yet all three are returned, so the name alone decides.
const char* kThreeZones =
    R"({"AvailabilityZones":[{"ZoneName":"us-east-1a","State":"available"},{"ZoneName":"us-east-1b"},{"ZoneName":"us-east-1c"}]})";

TEST_F(Lookups, ZonesForARegion) {
  credentials("c1");
  reply(kThreeZones);
  // Takes the first two of the three zones, in reply order.
  EXPECT_EQ(*lookups::GetAwsZonesForRegion(process::systemRunner(), "c1", "us-east-1", 2), "us-east-1a,us-east-1b");
  // Asking for more than there are gives all of them, and an empty list gives empty text; neither
  // is an error.
  EXPECT_EQ(*lookups::GetAwsZonesForRegion(process::systemRunner(), "c1", "us-east-1", 5), "us-east-1a,us-east-1b,us-east-1c");
  reply(R"({"AvailabilityZones":[]})");
  EXPECT_EQ(*lookups::GetAwsZonesForRegion(process::systemRunner(), "c1", "us-east-1", 1), "");

  const std::string dir = tmp / "clusters/c1/aws";
  const std::string log = testsupport::readFile(tmp / "aws.log");
  EXPECT_NE(log.find("args=ec2 describe-availability-zones --region us-east-1\n"
                     "AWS_CONFIG_FILE=" + dir + "/config\n"
                     "AWS_PROFILE=c1\n"
                     "AWS_SHARED_CREDENTIALS_FILE=" + dir + "/credentials\n"),
            std::string::npos)
      << log;
}

// The aws client inherits the operator's environment; the runner's trace of
// it must not carry the operator's secrets.
TEST_F(Lookups, SecretsOfTheEnvironmentStayOutOfTheLog) {
  credentials("c1");
  reply(kThreeZones);
  setEnv("AWS_SECRET_ACCESS_KEY", "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEY");
  setEnv("AWS_SESSION_TOKEN", "FwoGZXIvYXdzEXAMPLETOKEN");
  std::string logged;
  logging::setSink([&](std::string_view l) { logged.append(l).append("\n"); });
  // The runner's trace of the environment must get through the level filter for this test to see
  // it.
  logging::setLevel(logging::Level::Trace);
  auto zones = lookups::GetAwsZonesForRegion(process::systemRunner(), "c1", "us-east-1", 1);
  // Level and sink go back before the first assertion that can leave the test, since the sink
  // refers to a local string.
  logging::setLevel(logging::Level::Info);
  logging::resetSink();
  ASSERT_TRUE(zones) << zones.error().message();
  // Finding the masked name proves that the environment was logged; without it, the two absence
  // checks below would also pass on an empty log.
  EXPECT_NE(logged.find("AWS_SECRET_ACCESS_KEY=*******"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("wJalrXUtnFEMIK7MDENG"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("EXAMPLETOKEN"), std::string::npos) << logged;
}

TEST_F(Lookups, ZoneArgumentsAndCredentialFiles) {
  struct Case {
    std::string id, region;
    long long count;
    std::string error;
  };
  // Each row breaks one argument. No credential files exist yet, so getting these messages shows
  // that the arguments are checked before the files are looked for.
  for (const Case& c : {Case{"", "r", 1, "the value `clusterId` for GetAwsZonesForRegion must be set"},
                        Case{"c1", "", 1, "the value of `region` for GetAwsZonesForRegion must be set"},
                        Case{"c1", "r", 0, "the value of `count` for GetAwsZonesForRegion must > 0"},
                        Case{"c1", "r", -3, "the value of `count` for GetAwsZonesForRegion must > 0"}}) {
    auto r = lookups::GetAwsZonesForRegion(process::systemRunner(), c.id, c.region, c.count);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.error);
  }
  EXPECT_FALSE(testsupport::exists(tmp / "aws.log"));  // nothing ran

  credentials("c2", /*config=*/false);
  reply(kThreeZones);
  auto missing = lookups::GetAwsZonesForRegion(process::systemRunner(), "c2", "eu-west-1", 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "The `credentials` and `config` files are not found in " + (tmp / "clusters/c2/aws"));

  // Takes effect without another initFromEnvironment call, unlike the base directory further down.
  // The same cluster without a config file now succeeds.
  setEnv("CLI_MODE", "true");  // the client finds its own credentials
  EXPECT_EQ(*lookups::GetAwsZonesForRegion(process::systemRunner(), "c2", "eu-west-1", 1), "us-east-1a");
  const std::string log = testsupport::readFile(tmp / "aws.log");
  // The operator's profile passes through unchanged, and no credentials path is set.
  EXPECT_NE(log.find("AWS_PROFILE=operator-default"), std::string::npos) << log;
  EXPECT_EQ(log.find("AWS_SHARED_CREDENTIALS_FILE"), std::string::npos) << log;
  // In this mode the cluster id plays no part: the directory is the current one and the
  // credentials directory is plain "aws".
  EXPECT_EQ(lookups::getClusterDir("anything"), ".");
  EXPECT_EQ(std::get<0>(lookups::getAwsCredFilesIfExists("x")), "aws");
  setEnv("CLI_MODE", std::nullopt);

  // An empty base directory falls back to "clusters" under the data path, once the settings are
  // read again.
  setEnv("TOP_BASE_DIR", "");
  settings::initFromEnvironment();
  EXPECT_EQ(lookups::getClusterDir("c9"), tmp / "data/clusters/c9");
}

TEST_F(Lookups, ZoneClientFailures) {
  credentials("c1");
  // The expected message joins the region, this stderr text and the exit status 254.
  setEnv("AWS_STANDIN_STDERR", "An error occurred (UnauthorizedOperation)");
  setEnv("AWS_STANDIN_RC", "254");
  auto failed = lookups::GetAwsZonesForRegion(process::systemRunner(), "c1", "us-east-1", 1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Error while getting the availability zones for region us-east-1. An error occurred "
                                      "(UnauthorizedOperation): exit status 254");
  // Exit status 0 with nothing on stdout is still an error, and stderr is quoted to explain it.
  setEnv("AWS_STANDIN_RC", "0");
  auto empty = lookups::GetAwsZonesForRegion(process::systemRunner(), "c1", "us-east-1", 1);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(),
            "the output for describe-availability-zones is empty. the std error is An error occurred (UnauthorizedOperation)");
  setEnv("AWS_STANDIN_STDERR", std::nullopt);

  // Drops log output while the malformed replies below are tried.
  logging::setSink([](std::string_view) {});
  reply("[1,2]");
  auto notObject = lookups::GetAwsZonesForRegion(process::systemRunner(), "c1", "us-east-1", 1);
  ASSERT_FALSE(notObject);
  EXPECT_EQ(notObject.error().code(), 500);
  // Checks the start only, as the decoder's own text follows. The doubled brackets are the
  // message's own pair around the reply [1,2].
  EXPECT_EQ(notObject.error().message().rfind("cannot parse the output of describe-availability-zones json [[1,2]]. The error is ", 0), 0u)
      << notObject.error().message();
  // Valid JSON of the wrong shape must fail too: no zone key, an object or a string in place of
  // the list, and a null document.
  for (const char* odd : {R"({"Other":1})", R"({"AvailabilityZones":{"ZoneName":"a"}})", R"({"AvailabilityZones":"x"})", "null"}) {
    reply(odd);
    EXPECT_FALSE(lookups::GetAwsZonesForRegion(process::systemRunner(), "c1", "us-east-1", 1)) << odd;
  }
  logging::resetSink();
}

TEST_F(Lookups, CurrentKubeContext) {
  // Dereferences without a check, so the texts given to it must be valid JSON.
  auto def = [](const std::string& json) { return *json::parseJson(json); };
  // The context comes from the kubeCluster input in the definition, before any KUBECONFIG is set
  // up.
  EXPECT_EQ(*lookups::GetCurrentKubeContext(process::systemRunner(), def(R"({"helmModules":{"helm":{"name":"helm","inputs":{"kubeCluster":{"value":"ctx-a"}}}}})")),
            "ctx-a");
  // An empty value counts as an answer and is returned as it is; the lookup doesn't go on to ask
  // kubectl.
  EXPECT_EQ(*lookups::GetCurrentKubeContext(process::systemRunner(), def(R"({"helmModules":{"helm":{"inputs":{"kubeCluster":{"value":""}}}}})")), "");

  // kubectl reads the current context from this file alone, so nothing has to listen at the server
  // address.
  testsupport::writeFile(tmp / "kubeconfig",
                         "apiVersion: v1\nkind: Config\nclusters:\n- cluster: {server: 'https://127.0.0.1:6443'}\n  name: c1\n"
                         "contexts:\n- context: {cluster: c1, user: u1}\n  name: prod-ctx\ncurrent-context: prod-ctx\n"
                         "users:\n- name: u1\n  user: {token: abc}\n");
  setEnv("KUBECONFIG", tmp / "kubeconfig");
  // Without helm modules in the definition the lookup falls back to kubectl.
  EXPECT_EQ(*lookups::GetCurrentKubeContext(process::systemRunner(), def(R"({"clusterId":"c1"})")), "prod-ctx");

  // A valid file that names no current context, which makes kubectl exit with 1.
  testsupport::writeFile(tmp / "empty-kubeconfig", "apiVersion: v1\nkind: Config\n");
  setEnv("KUBECONFIG", tmp / "empty-kubeconfig");
  std::vector<std::string> logged;
  logging::setSink([&](std::string_view l) { logged.emplace_back(l); });
  auto failed = lookups::GetCurrentKubeContext(process::systemRunner(), def("{}"));
  logging::resetSink();
  ASSERT_FALSE(failed);
  // The caller gets just the exit status; what kubectl printed goes to the log, in a single line.
  EXPECT_EQ(failed.error().message(), "exit status 1");
  ASSERT_EQ(logged.size(), 1u);
  // The log entry is JSON, so the newline that ends kubectl's message appears as a backslash and
  // an n.
  EXPECT_NE(logged[0].find("error while getting the current kubernetes context. exit status 1. error: current-context is not set\\n. "),
            std::string::npos)
      << logged[0];

  auto nil = lookups::GetCurrentKubeContext(process::systemRunner(), value::Value::nil());
  ASSERT_FALSE(nil);
  EXPECT_EQ(nil.error().message(), "JsonTreeToValue - source is nil");
  // A definition of the wrong shape is an error and doesn't lead to the kubectl fallback.
  EXPECT_FALSE(lookups::GetCurrentKubeContext(process::systemRunner(), def(R"({"helmModules":"x"})")));
}

TEST(ClusterModel, ModulesAndMerges) {
  cluster::Cluster c;
  ASSERT_TRUE(records::JsonTreeToValue(*json::parseJson(R"({"clusterId":"c1","info":{"provider":"aws","imageRegistries":
      {"r":{"name":"r","host":"h","namespaces":["a"]}}},"helmModules":{"helm":{"name":"helm","inputs":{"kubeCluster":
      {"value":"prod-ctx","sensitive":true}}}}})"), c));
  EXPECT_EQ(c.ClusterId, "c1");
  EXPECT_EQ(c.Info.Provider, "aws");
  // The module already exists and is returned with its decoded inputs. For the kind "chart" the
  // result is a null pointer, so callers must check it.
  auto* helm = c.GetOrCreateModule("helm", "helm");
  ASSERT_NE(helm, nullptr);
  EXPECT_EQ(helm->GetInputs().at("kubeCluster").Value.asString(), "prod-ctx");
  EXPECT_TRUE(helm->GetInputs().at("kubeCluster").Sensitive);
  EXPECT_EQ(c.GetOrCreateModule("chart", "chart"), nullptr);

  cluster::Cluster empty;
  // Creates the module inside the cluster and returns a pointer to the stored one, so the
  // SetInputs call below changes the cluster itself.
  auto* created = empty.GetOrCreateModule("helm", "helm");
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->GetInputs().empty());
  EXPECT_EQ(empty.HelmModules->at("helm").Name, "helm");
  // Reading the inputs of a new module yields an empty map but leaves the field unset.
  EXPECT_FALSE(empty.HelmModules->at("helm").Inputs.has_value());  // the empty map was not stored
  created->SetInputs({{"k", cluster::TfVarValue{value::Value::string("v")}}});
  EXPECT_EQ(empty.GetOrCreateModule("helm", "helm")->GetInputs().at("k").Value.asString(), "v");
  cluster::TerraformModule tf;
  tf.Name = "net";
  // The last argument picks the map: "workflow" goes to WfModules. The unknown kind "other" leaves
  // TfModules unset.
  empty.AddModule(tf, "net", "workflow");
  EXPECT_EQ(empty.WfModules->at("net").Name, "net");
  empty.AddModule(tf, "x", "other");
  EXPECT_FALSE(empty.TfModules.has_value());

  const auto& reg = c.Info.ImageRegistries.at("r");
  // A registry with nothing but a prefix set changes nothing, not even the prefix.
  cluster::ImageRegistry onlyPrefix;
  onlyPrefix.Prefix = "p";
  const auto same = reg.Merge(onlyPrefix);
  EXPECT_EQ(same.Host, reg.Host);
  EXPECT_EQ(same.Prefix, reg.Prefix);
  EXPECT_EQ(same.Namespaces, reg.Namespaces);
  cluster::ImageRegistry other;
  other.Host = "h2";
  other.SecretName = "s";
  other.Namespaces = {"x", "y"};
  other.Name = "ignored";
  // Host, secret name and namespaces come from the other registry, and the name stays "r". The
  // namespaces are replaced, not joined: {"a"} becomes {"x", "y"}.
  const auto merged = reg.Merge(other);
  EXPECT_EQ(*merged.Host, "h2");
  EXPECT_EQ(merged.SecretName, "s");
  EXPECT_EQ(merged.Namespaces, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(merged.Name, "r");

  // The values are in the order Url, Name, Username, Password. A set field in the second repo wins
  // and an unset one keeps the first repo's value, except for the name, which stays "main"
  // although "other" is given.
  cluster::HelmRepo repo{"https://a", "main", "u", std::nullopt};
  cluster::HelmRepo over{std::nullopt, "other", std::nullopt, "pw"};
  const auto r2 = repo.Merge(over);
  EXPECT_EQ(*r2.Url, "https://a");
  EXPECT_EQ(r2.Name, "main");
  EXPECT_EQ(*r2.Username, "u");
  EXPECT_EQ(*r2.Password, "pw");
}

}  // namespace
