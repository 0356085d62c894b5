// Container image references in Docker's grammar, read the way Go's
// github.com/docker/distribution/reference (2.8) reads them with
// ParseNormalizedNamed followed by TagNameOnly: a short name gains the
// docker.io domain (and "library/" when it has one component), and a name
// with neither tag nor digest gains the tag "latest".
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace images {

// One parsed, normalised reference. `tag` and `digest` are empty when absent
// (at least one of them is set). `domain` is empty only when the first
// component looked like a host name to the splitting step (it holds "." or
// ":") but the grammar read it as part of the path, as in "a_b.c/d".
struct Reference {
  std::string domain;  // "docker.io", "localhost:5000", "Registry.example.com"
  std::string path;    // "library/nginx", "team/app"
  std::string tag;     // "latest", "1.4"
  std::string digest;  // "sha256:" and 64 lower-case hex digits

  // domain "/" path.
  std::string name() const;
  // name, then ":" tag and "@" digest where present.
  std::string string() const;
  // The name as people write it: without the docker.io domain, and without
  // "library/" for a one-component Docker Hub name.
  std::string familiarName() const;
  // familiarName, then ":" tag and "@" digest where present.
  std::string familiarString() const;
};

// The longest name (domain, "/" and path, after normalisation) accepted.
inline constexpr std::size_t kNameTotalLengthMax = 255;

// Parses `text` into a normalised reference. Fails with the library's texts:
// - "invalid reference format" when the text does not follow the grammar
//   (this includes the empty text);
// - "invalid reference format: repository name must be lowercase" when the
//   repository part (after any domain, before the first ":") changes under
//   Unicode lower-casing;
// - "repository name must be lowercase" when only lower-casing the whole
//   text would make it follow the grammar;
// - "invalid repository name (TEXT), cannot specify 64-byte hexadecimal
//   strings" for a bare 64-digit lower-case hex text;
// - "repository name must not be more than 255 characters" for a longer name;
// - "unsupported digest algorithm", "invalid checksum digest length" and
//   "invalid checksum digest format" for a digest that follows the grammar
//   but is not a valid sha256, sha384 or sha512 digest.
plinthor::Result<Reference> parseReference(std::string_view text);

}  // namespace images
