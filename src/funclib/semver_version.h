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

class VersionObject : public value::Object {
 public:
  // `pointer` false for the Version values the Inc* methods return.
  explicit VersionObject(Version v, bool pointer = true) : v_(std::move(v)), pointer_(pointer) {}
  std::string typeName() const override { return pointer_ ? "*semver.Version" : "semver.Version"; }
  std::string kindName() const override { return pointer_ ? "ptr" : "struct"; }
  std::string defaultText() const override { return v_.str(); }
  std::optional<value::Value> field(std::string_view name) const override;
  std::optional<plinthor::Result<value::Value>> call(std::string_view name,
                                                     std::span<const value::Value> args) const override;
  const Version& version() const { return v_; }

 private:
  Version v_;
  bool pointer_;
};

}  // namespace funclib::semver
