// The cluster definition record shared between tools. This tool only reads it
// (the kube context lookup); the JSON names are the keys a value tree uses.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"
#include "value/value.h"

namespace cluster {

// Plain text fields that are empty until filled in. The JSON keys are listed in the matching
// Record specialization further down, so a new field needs an entry there as well.
struct AwsClusterInfo {
  std::string AccessKeyId, SecretKey, SessionToken, Region, S3BucketName, S3BucketRegion, KubeConfig;
};

// CredJson is held as one string, not as a parsed value tree.
struct GcpClusterInfo {
  std::string ProjectId, CredJson, Region, Zone, GcsBucketName, KubeConfig;
};

struct CustomClusterInfo {
  std::string KubeConfig;
};

// The optional members tell "not given" from "given as empty", and Merge() relies on that
// difference: an absent Url keeps ours, a present empty one replaces it.
struct HelmRepo {
  std::optional<std::string> Url;
  std::string Name;
  std::optional<std::string> Username;
  std::optional<std::string> Password;
  // Url, Username and Password from dat where it has them; Name stays ours.
  HelmRepo Merge(const HelmRepo& dat) const;
};

struct ImageRegistry {
  std::string Name;
  // Not optional, so an empty string is the one way to say "not given"; a merge therefore cannot
  // clear it.
  std::string SecretName;
  std::optional<std::string> Host, Username, Password, Prefix;
  records::Slice<std::string> Namespaces;
  // Host, Username, Password from dat where it has them; SecretName and
  // Namespaces when dat's are not empty; Name and Prefix stay ours.
  ImageRegistry Merge(const ImageRegistry& dat) const;
};

// Holds the sections for all three providers side by side, with Provider as plain text beside
// them. Nothing in the type ties that text to the section that is filled in, so readers must not
// infer one from the other.
struct ClusterInfo {
  std::string Id, Provider, Profile;
  AwsClusterInfo Aws;
  GcpClusterInfo Gcp;
  CustomClusterInfo Custom;
  // Keyed by a string of its own; the entry's Name is a separate member that the key does not
  // update.
  records::Dict<HelmRepo> HelmRepos;
  records::Dict<ImageRegistry> ImageRegistries;
  std::string HelmPlatform, WorkflowPath, WorkflowVersion;
  bool AirGapEnabled = false;
  std::string Namespace, InstallScope;
};

// One variable with its value and two separate type members: Type is a value tree under the key
// "type", while Typ is plain text under "typ". Setting one does not set the other.
struct TfVarValue {
  value::Value Value;
  value::Value Type;
  std::string Typ;
  bool Sensitive = false;
  bool EnvVar = false;
};

using TfVars = std::map<std::string, TfVarValue>;

// What both module kinds offer.
class ClusterModule {
 public:
  // Allows deletion through the base, and makes the type polymorphic, which the dynamic_casts in
  // AddModule's copying need.
  virtual ~ClusterModule() = default;
  // The variables, or a new empty map (not stored) when there are none.
  virtual TfVars GetInputs() const = 0;
  // The map is returned by value. Changing it does not change the module; pass the edited map back
  // through SetOutputs().
  virtual TfVars GetOutputs() const = 0;
  // Replaces the whole map and does not merge. Even an empty map leaves the module with inputs
  // that are present.
  virtual void SetInputs(TfVars vars) = 0;
  virtual void SetOutputs(TfVars vars) = 0;
};

// Terraform and Helm modules share one shape but are distinct kinds.
template <int Kind>
struct ModuleOf : ClusterModule {
  std::string Name;
  // Absent and empty are different states here, though GetInputs() returns an empty map for both.
  // Code that must tell them apart has to read this member directly.
  std::optional<TfVars> Inputs;
  std::optional<TfVars> Outputs;
  // value_or copies the stored map, so a call costs in proportion to its size.
  TfVars GetInputs() const override { return Inputs.value_or(TfVars{}); }
  TfVars GetOutputs() const override { return Outputs.value_or(TfVars{}); }
  // vars is already the callee's own copy, so it is moved into place and not copied again.
  void SetInputs(TfVars vars) override { Inputs = std::move(vars); }
  void SetOutputs(TfVars vars) override { Outputs = std::move(vars); }
};
using TerraformModule = ModuleOf<0>;
using HelmModule = ModuleOf<1>;

// Two levels of dictionary: an outer key selects an inner dictionary, whose entries are free-form
// values.
struct WorkflowInitDef {
  records::Dict<records::Dict<value::Value>> Items;
};

// A flat description of one user-settable parameter. The default is kept as text in DefValStr,
// apart from Value, and neither is derived from the other here.
struct TopTfModuleParam {
  std::string Name, Typ;
  bool InclCreate = false, InclChoose = false, EnvVar = false;
  value::Value Value;
  std::string DefValStr, Group, TargetModule, Desc;
  records::Slice<std::string> Options;
  bool Hide = false, Sensitive = false;
  std::string ErrMsg;
  bool Disabled = false;
};

// The top record. Its module maps are filled through the two methods below, which also create a
// map that is still absent; code that reads the maps directly has to check for presence first.
struct Cluster {
  std::string ClusterId;
  std::string ClusterDir;
  ClusterInfo Info;
  std::optional<std::map<std::string, TerraformModule>> TfModules;
  std::optional<std::map<std::string, HelmModule>> HelmModules;
  // Workflow modules reuse the Helm type, so a module's C++ type alone does not tell which of
  // these two maps it came from.
  std::optional<std::map<std::string, HelmModule>> WfModules;
  std::string ApiVersion;
  records::Dict<WorkflowInitDef> WorkflowOverrides;
  records::Slice<TopTfModuleParam> UserVars;

  // The module `name` of kind typ ("terraform", "helm", "workflow"), created
  // empty when missing; nullptr for any other typ.
  ClusterModule* GetOrCreateModule(const std::string& name, const std::string& typ);
  // Stores modDef under name in the map typ selects. A module of the other
  // kind is converted (same shape); any other typ does nothing.
  void AddModule(const ClusterModule& modDef, const std::string& name, const std::string& typ);
};

}  // namespace cluster

// JSON names of the records.
namespace records {
// Each specialization below ties a record to its type name and to a tuple that pairs a JSON key
// with a member pointer. A member left out of the tuple has no key. The specialization must be
// declared before Record is first used with that type, so new ones belong here beside the others.
template <>
struct Record<cluster::AwsClusterInfo> {
  static constexpr std::string_view name = "cluster.AwsClusterInfo";
  static auto fields() {
    using T = cluster::AwsClusterInfo;
    // None of these keys is marked omitEmpty, unlike those of ClusterInfo, which holds this
    // record.
    return std::tuple{field("accessKeyId", &T::AccessKeyId), field("secretKey", &T::SecretKey),
                      field("sessionToken", &T::SessionToken), field("region", &T::Region),
                      field("s3BucketName", &T::S3BucketName), field("s3BucketRegion", &T::S3BucketRegion),
                      field("kubeConfig", &T::KubeConfig)};
  }
};
// Shares the keys "region" and "kubeConfig" with the AWS record. They do not clash because
// ClusterInfo keeps the two under "gcp" and "aws".
template <>
struct Record<cluster::GcpClusterInfo> {
  static constexpr std::string_view name = "cluster.GcpClusterInfo";
  static auto fields() {
    using T = cluster::GcpClusterInfo;
    return std::tuple{field("projectId", &T::ProjectId), field("credJson", &T::CredJson), field("region", &T::Region),
                      field("zone", &T::Zone), field("gcsBucketName", &T::GcsBucketName),
                      field("kubeConfig", &T::KubeConfig)};
  }
};
template <>
struct Record<cluster::CustomClusterInfo> {
  static constexpr std::string_view name = "cluster.CustomClusterInfo";
  // A single field still goes in a tuple, so fields() has the same form as in the larger records.
  static auto fields() { return std::tuple{field("kubeConfig", &cluster::CustomClusterInfo::KubeConfig)}; }
};
template <>
struct Record<cluster::HelmRepo> {
  static constexpr std::string_view name = "cluster.HelmRepo";
  static auto fields() {
    using T = cluster::HelmRepo;
    // The mark is on the three optional members; "name" is a plain string and goes without it.
    return std::tuple{field("url", &T::Url, omitEmpty), field("name", &T::Name),
                      field("username", &T::Username, omitEmpty), field("password", &T::Password, omitEmpty)};
  }
};
template <>
struct Record<cluster::ImageRegistry> {
  static constexpr std::string_view name = "cluster.ImageRegistry";
  static auto fields() {
    using T = cluster::ImageRegistry;
    // Here "name" carries omitEmpty too, unlike in HelmRepo, so the two records are not
    // interchangeable in this respect.
    return std::tuple{field("name", &T::Name, omitEmpty),         field("secretName", &T::SecretName, omitEmpty),
                      field("host", &T::Host, omitEmpty),         field("username", &T::Username, omitEmpty),
                      field("password", &T::Password, omitEmpty), field("prefix", &T::Prefix, omitEmpty),
                      field("namespaces", &T::Namespaces, omitEmpty)};
  }
};
template <>
struct Record<cluster::ClusterInfo> {
  static constexpr std::string_view name = "cluster.ClusterInfo";
  static auto fields() {
    using T = cluster::ClusterInfo;
    // All the keys are marked omitEmpty, including the nested provider sections and the boolean
    // airGapEnabled.
    return std::tuple{field("id", &T::Id, omitEmpty),
                      field("provider", &T::Provider, omitEmpty),
                      field("profile", &T::Profile, omitEmpty),
                      field("aws", &T::Aws, omitEmpty),
                      field("gcp", &T::Gcp, omitEmpty),
                      field("custom", &T::Custom, omitEmpty),
                      field("helmRepos", &T::HelmRepos, omitEmpty),
                      field("imageRegistries", &T::ImageRegistries, omitEmpty),
                      field("helmPlatform", &T::HelmPlatform, omitEmpty),
                      field("workflowPath", &T::WorkflowPath, omitEmpty),
                      field("workflowVersion", &T::WorkflowVersion, omitEmpty),
                      field("airGapEnabled", &T::AirGapEnabled, omitEmpty),
                      field("namespace", &T::Namespace, omitEmpty),
                      field("installScope", &T::InstallScope, omitEmpty)};
  }
};
template <>
struct Record<cluster::TfVarValue> {
  static constexpr std::string_view name = "cluster.TfVarValue";
  static auto fields() {
    using T = cluster::TfVarValue;
    // "type" and "typ" differ by one letter and lead to members of different C++ types, so a swap
    // here would change the shape of the data.
    return std::tuple{field("value", &T::Value), field("type", &T::Type), field("typ", &T::Typ),
                      field("sensitive", &T::Sensitive), field("envVar", &T::EnvVar)};
  }
};
// TerraformModule and HelmModule have the same keys but need separate specializations: ModuleOf<0>
// and ModuleOf<1> are different types, and each has its own record name. Keep both field lists in
// step, since modules are converted between the kinds member by member.
template <>
struct Record<cluster::TerraformModule> {
  static constexpr std::string_view name = "cluster.TerraformModule";
  static auto fields() {
    using T = cluster::TerraformModule;
    // Inputs and Outputs are optional and not marked omitEmpty.
    return std::tuple{field("name", &T::Name), field("inputs", &T::Inputs), field("outputs", &T::Outputs)};
  }
};
template <>
struct Record<cluster::HelmModule> {
  static constexpr std::string_view name = "cluster.HelmModule";
  static auto fields() {
    using T = cluster::HelmModule;
    // Serves workflow modules as well, because WfModules stores this same type.
    return std::tuple{field("name", &T::Name), field("inputs", &T::Inputs), field("outputs", &T::Outputs)};
  }
};
template <>
struct Record<cluster::WorkflowInitDef> {
  static constexpr std::string_view name = "cluster.WorkflowInitDef";
  // The key is "Items" with a capital, unlike the other keys in these records; changing its case
  // would change the JSON name.
  static auto fields() { return std::tuple{field("Items", &cluster::WorkflowInitDef::Items)}; }
};
template <>
struct Record<cluster::TopTfModuleParam> {
  static constexpr std::string_view name = "cluster.TopTfModuleParam";
  static auto fields() {
    using T = cluster::TopTfModuleParam;
    // All the keys are marked omitEmpty, the booleans among them.
    return std::tuple{field("name", &T::Name, omitEmpty),
                      field("typ", &T::Typ, omitEmpty),
                      field("inclCreate", &T::InclCreate, omitEmpty),
                      field("inclChoose", &T::InclChoose, omitEmpty),
                      field("envVar", &T::EnvVar, omitEmpty),
                      field("value", &T::Value, omitEmpty),
                      field("defValStr", &T::DefValStr, omitEmpty),
                      field("group", &T::Group, omitEmpty),
                      field("targetModule", &T::TargetModule, omitEmpty),
                      field("desc", &T::Desc, omitEmpty),
                      field("options", &T::Options, omitEmpty),
                      field("hide", &T::Hide, omitEmpty),
                      field("sensitive", &T::Sensitive, omitEmpty),
                      field("errMsg", &T::ErrMsg, omitEmpty),
                      field("disabled", &T::Disabled, omitEmpty)};
  }
};
template <>
struct Record<cluster::Cluster> {
  static constexpr std::string_view name = "cluster.Cluster";
  static auto fields() {
    using T = cluster::Cluster;
    // None of the top-level keys is marked omitEmpty, including the three optional module maps;
    // the marks begin inside "info" and the entries of "userVars".
    return std::tuple{field("clusterId", &T::ClusterId),       field("clusterDir", &T::ClusterDir),
                      field("info", &T::Info),                 field("tfModules", &T::TfModules),
                      field("helmModules", &T::HelmModules),   field("wfModules", &T::WfModules),
                      field("apiVersion", &T::ApiVersion),     field("workflowOverrides", &T::WorkflowOverrides),
                      field("userVars", &T::UserVars)};
  }
};
}  // namespace records
