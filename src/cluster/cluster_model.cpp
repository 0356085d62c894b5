/*
 * Creates, stores and merges parts of the cluster record. Modules live in three optional maps
 * chosen by a type word, and a map comes into being when its first module is added. A module of
 * another kind is copied into the kind its map holds. The merges return a new value and leave both
 * operands as they were.
 */
#include "cluster/cluster_model.h"

namespace cluster {

namespace {

template <class To, class From>
To convertModule(const From& from) {
  To to;
  to.Name = from.Name;
  to.Inputs = from.Inputs;
  to.Outputs = from.Outputs;
  return to;
}

template <class M>
M copyOf(const ClusterModule& mod) {
  // A module of the wanted kind is copied whole, before any conversion is tried.
  if (auto* same = dynamic_cast<const M*>(&mod)) return *same;
  if (auto* tf = dynamic_cast<const TerraformModule*>(&mod)) return convertModule<M>(*tf);
  if (auto* helm = dynamic_cast<const HelmModule*>(&mod)) return convertModule<M>(*helm);
  // Another implementation offers just the interface, so Name stays empty and both maps are set,
  // even if empty.
  M m;
  m.Inputs = mod.GetInputs();
  m.Outputs = mod.GetOutputs();
  return m;
}

template <class M>
ClusterModule* getOrCreate(std::optional<std::map<std::string, M>>& modules, const std::string& name) {
  if (!modules) modules.emplace();
  auto it = modules->find(name);
  if (it == modules->end()) {
    M fresh;
    fresh.Name = name;
    it = modules->emplace(name, std::move(fresh)).first;
  }
  // std::map nodes do not move, so the pointer survives later insertions.
  return &it->second;
}

}  // namespace

ClusterModule* Cluster::GetOrCreateModule(const std::string& name, const std::string& typ) {
  if (typ == "terraform") return getOrCreate(TfModules, name);
  if (typ == "helm") return getOrCreate(HelmModules, name);
  if (typ == "workflow") return getOrCreate(WfModules, name);
  return nullptr;
}

void Cluster::AddModule(const ClusterModule& modDef, const std::string& name, const std::string& typ) {
  if (typ == "terraform") {
    if (!TfModules) TfModules.emplace();
    // Replaces any module under this key. The stored Name is the one modDef carries, not the key.
    TfModules->insert_or_assign(name, copyOf<TerraformModule>(modDef));
  } else if (typ == "helm" || typ == "workflow") {
    auto& modules = typ == "helm" ? HelmModules : WfModules;
    if (!modules) modules.emplace();
    modules->insert_or_assign(name, copyOf<HelmModule>(modDef));
  }
}

HelmRepo HelmRepo::Merge(const HelmRepo& dat) const {
  HelmRepo out = *this;
  // Presence decides, so an empty string that is present still overrides.
  if (dat.Url) out.Url = dat.Url;
  if (dat.Username) out.Username = dat.Username;
  if (dat.Password) out.Password = dat.Password;
  return out;
}

ImageRegistry ImageRegistry::Merge(const ImageRegistry& dat) const {
  ImageRegistry out = *this;
  if (dat.Host) out.Host = dat.Host;
  if (dat.Username) out.Username = dat.Username;
  if (dat.Password) out.Password = dat.Password;
  if (!dat.SecretName.empty()) out.SecretName = dat.SecretName;
  if (!dat.Namespaces.empty()) out.Namespaces = dat.Namespaces;
  return out;
}

}  // namespace cluster
