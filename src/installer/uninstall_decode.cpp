// Typed decoding of the release and volume claim listings. Errors read as
// encoding/json's do, since operators may search for them.
#include <functional>

#include "core/strings.h"
#include "installer/uninstall.h"
#include "utils2/json.h"
#include "value/value.h"

namespace installer {

namespace {

using value::Value;

std::string jsonKind(const Value& v) {
  switch (v.kind()) {
    case value::Kind::Bool: return "bool";
    case value::Kind::String: return "string";
    case value::Kind::List: return "array";
    case value::Kind::Map: return "object";
    case value::Kind::Float64: return "number";
    default: return "null";
  }
}

// Keeps the first type mismatch, as the standard decoder does, and goes on.
struct Decoder {
  std::optional<std::string> firstError;

  void mismatch(const Value& v, const std::string& into) {
    if (!firstError) firstError = "json: cannot unmarshal " + jsonKind(v) + " into " + into;
  }

  // A text field: null leaves it empty, any other non-text is a mismatch.
  void text(const Value& v, std::string& out, const std::string& structName, const std::string& path) {
    if (v.isNil()) return;
    if (!v.isString()) return mismatch(v, "Go struct field " + structName + "." + path + " of type string");
    out = v.asString();
  }

  // Calls `field` for each key of an object with the field name it matches.
  void fields(const Value& obj, const std::vector<std::string>& names,
              const std::function<void(const std::string& name, const Value& v)>& field) {
    for (const auto& [key, v] : obj.asMap()->items) {
      const std::string* match = nullptr;
      for (const auto& n : names) {
        if (key == n) match = &n;
      }
      if (!match) {
        for (const auto& n : names) {
          if (plinthor::asciiLower(key) == n) match = &n;
        }
      }
      if (match) field(*match, v);
    }
  }
};

}  // namespace

plinthor::Result<std::vector<HelmReleaseInfo>> decodeHelmReleases(const std::string& json) {
  auto tree = utils2::parseJson(json);
  if (!tree) return plinthor::fail(tree.error());
  Decoder d;
  std::vector<HelmReleaseInfo> out;
  if (tree->isNil()) return out;
  if (!tree->isList()) {
    d.mismatch(*tree, "Go value of type []installer.HelmReleaseInfo");
    return plinthor::fail(*d.firstError);
  }
  for (const Value& item : tree->asList()->items) {
    HelmReleaseInfo r;
    if (item.isMap()) {
      d.fields(item, {"name", "namespace"}, [&](const std::string& name, const Value& v) {
        d.text(v, name == "name" ? r.Name : r.Namespace, "HelmReleaseInfo", name);
      });
    } else if (!item.isNil()) {
      d.mismatch(item, "Go value of type installer.HelmReleaseInfo");
    }
    out.push_back(std::move(r));
  }
  if (d.firstError) return plinthor::fail(*d.firstError);
  return out;
}

plinthor::Result<GenericKubeApiResponse> decodeKubeApiResponse(const std::string& json) {
  auto tree = utils2::parseJson(json);
  if (!tree) return plinthor::fail(tree.error());
  Decoder d;
  GenericKubeApiResponse out;
  if (tree->isNil()) return out;
  if (!tree->isMap()) {
    d.mismatch(*tree, "Go value of type installer.GenericKubeApiResponse");
    return plinthor::fail(*d.firstError);
  }
  d.fields(*tree, {"items"}, [&](const std::string&, const Value& items) {
    if (items.isNil()) return;
    if (!items.isList()) {
      return d.mismatch(items, "Go struct field GenericKubeApiResponse.items of type []installer.GenericKubeApiItem");
    }
    for (const Value& item : items.asList()->items) {
      GenericKubeApiItem it;
      if (item.isMap()) {
        d.fields(item, {"metadata", "kind"}, [&](const std::string& name, const Value& v) {
          if (name == "kind") return d.text(v, it.Kind, "GenericKubeApiItem", "items.kind");
          if (v.isNil()) return;
          if (!v.isMap()) {
            return d.mismatch(v, "Go struct field GenericKubeApiItem.items.metadata of type "
                                 "installer.GenericKubeApiMetadata");
          }
          d.fields(v, {"name", "namespace"}, [&](const std::string& field, const Value& fv) {
            d.text(fv, field == "name" ? it.Metadata.Name : it.Metadata.Namespace, "GenericKubeApiMetadata",
                   "items.metadata." + field);
          });
        });
      } else if (!item.isNil()) {
        d.mismatch(item, "Go struct field GenericKubeApiResponse.items of type installer.GenericKubeApiItem");
      }
      out.Items.push_back(std::move(it));
    }
  });
  if (d.firstError) return plinthor::fail(*d.firstError);
  return out;
}

}  // namespace installer
