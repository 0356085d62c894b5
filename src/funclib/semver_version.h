// Semantic versions as the template functions see them: the parsed version,
// constraint checks, and the *semver.Version value templates can inspect.
#pragma once

#include <cstdint>
#include <string>

#include "core/error.h"
#include "value/value.h"

namespace funclib::semver {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, meta, original;
  std::string str() const;  // canonical text, without a "v"
  // Precedence: metadata is ignored, a pre-release sorts before its release.
  int compare(const Version& o) const;
};

// The lenient syntax: "v" prefix, missing minor/patch allowed.
plinthor::Result<Version> parse(const std::string& text);
// Whether v satisfies a constraint text; fails on a malformed constraint.
plinthor::Result<bool> satisfies(const std::string& constraint, const Version& v);

// *semver.Version (what `semver` returns) or semver.Version (what its Inc*
// and Set* methods return). A template reaches only the value-receiver
// methods of the latter. Scan and the Unmarshal methods change the version in
// place, as they do through Go's pointer.
class VersionObject : public value::Object {
 public:
  explicit VersionObject(Version v, bool pointer = true) : v_(std::move(v)), pointer_(pointer) {}
  std::string typeName() const override { return pointer_ ? "*semver.Version" : "semver.Version"; }
  std::string kindName() const override { return pointer_ ? "ptr" : "struct"; }
  std::string defaultText() const override { return v_.str(); }
  std::optional<value::Method> method(std::string_view name) const override;
  bool equals(const value::Object& other) const override;
  // MarshalJSON: the version's text.
  std::optional<plinthor::Result<value::Value>> jsonValue() const override {
    return plinthor::Result<value::Value>(value::Value::string(v_.str()));
  }
  std::optional<std::string> goString() const override;
  std::vector<value::StructField> structFields() const override {
    using value::Value;
    return {{"major", Value::unsignedOf(value::Kind::Uint64, v_.major)},
            {"minor", Value::unsignedOf(value::Kind::Uint64, v_.minor)},
            {"patch", Value::unsignedOf(value::Kind::Uint64, v_.patch)},
            {"pre", Value::string(v_.pre)},
            {"metadata", Value::string(v_.meta)},
            {"original", Value::string(v_.original)}};
  }
  bool hasUnexportedField(std::string_view n) const override {
    return n == "major" || n == "minor" || n == "patch" || n == "pre" || n == "metadata" || n == "original";
  }
  const Version& version() const { return v_; }

 private:
  mutable Version v_;
  bool pointer_;
};

}  // namespace funclib::semver
