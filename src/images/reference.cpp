// The grammar is kept as RE2 patterns: RE2's leftmost-first matching is the
// same as Go's regexp, so the name, tag and digest captures split a text at
// the same places the Go library does.
#include "images/reference.h"

#include <re2/re2.h>

#include <array>
#include <utility>

#include "core/strings.h"
#include "core/utf8.h"

namespace images {

namespace {

constexpr std::string_view kDefaultDomain = "docker.io";
constexpr std::string_view kLegacyDefaultDomain = "index.docker.io";
constexpr std::string_view kOfficialRepo = "library";

// Building blocks of the grammar.
const std::string kAlnum = "[a-z0-9]+";
const std::string kSeparator = "(?:[._]|__|-+)";
const std::string kNameComponent = kAlnum + "(?:" + kSeparator + kAlnum + ")*";
const std::string kPath = kNameComponent + "(?:/" + kNameComponent + ")*";
const std::string kDomainComponent = "(?:[a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9-]*[a-zA-Z0-9])";
const std::string kDomain = kDomainComponent + "(?:\\." + kDomainComponent + ")*(?::[0-9]+)?";
const std::string kTag = "\\w[\\w.-]{0,127}";
const std::string kDigest = "[A-Za-z][A-Za-z0-9]*(?:[-_+.][A-Za-z][A-Za-z0-9]*)*:[[:xdigit:]]{32,}";

RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);  // every byte is one character
  o.set_log_errors(false);
  return o;
}

// Whole reference: name, optional ":" tag, optional "@" digest.
const RE2& referenceRe() {
  static const RE2 re("((?:" + kDomain + "/)?" + kPath + ")(?::(" + kTag + "))?(?:@(" + kDigest + "))?",
                      byteOptions());
  return re;
}

// A name split into its domain (possibly absent) and path.
const RE2& nameRe() {
  static const RE2 re("(?:(" + kDomain + ")/)?(" + kPath + ")", byteOptions());
  return re;
}

// A digest whose algorithm is not one of the known ones is still "well
// formed" (and merely unsupported) when it has this shape.
const RE2& wellFormedDigestRe() {
  static const RE2 re("[a-z0-9]+(?:[.+_-][a-z0-9]+)*:[a-zA-Z0-9=_-]+", byteOptions());
  return re;
}

// Unicode letters that have a distinct lower-case form: upper or title case
// letters whose case-folding orbit holds a lower-case letter. (Letters such
// as the mathematical capitals have no lower-case form and fold to nothing.)
bool hasLowerForm(std::string_view rune) {
  static const RE2 upper("[\\p{Lu}\\p{Lt}]");
  static const RE2 foldsToLower("(?i)\\p{Ll}");
  return RE2::FullMatch(rune, upper) && RE2::FullMatch(rune, foldsToLower);
}

// Whether Go's strings.ToLower would change s: an ASCII or Unicode letter
// with a lower-case form, or a byte that is not valid UTF-8 (it becomes U+FFFD).
bool changesWhenLowered(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width = 1;
    const char32_t r = plinthor::decodeRune(s, i, width);
    const std::string_view bytes = s.substr(i, width);
    i += width;
    if (r >= 'A' && r <= 'Z') return true;
    if (r < 0x80) continue;
    if (r == 0xFFFD && bytes.size() == 1) return true;
    // Roman numerals and circled letters are symbols, yet have lower forms;
    // the capital I with dot lowers to a plain "i".
    if ((r >= 0x2160 && r <= 0x216F) || (r >= 0x24B6 && r <= 0x24CF) || r == 0x130) return true;
    if (hasLowerForm(bytes)) return true;
  }
  return false;
}

// Lower-cases s as far as the (ASCII) grammar can tell: ASCII letters, and
// the two non-ASCII letters whose lower form is ASCII (U+0130 and the Kelvin
// sign). Every other non-ASCII byte stays, and the grammar rejects it anyway.
std::string lowerForGrammar(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width = 1;
    const char32_t r = plinthor::decodeRune(s, i, width);
    if (r == 0x130) {
      out += 'i';
    } else if (r == 0x212A) {
      out += 'k';
    } else if (r >= 'A' && r <= 'Z') {
      out += static_cast<char>(r - 'A' + 'a');
    } else {
      out += s.substr(i, width);
    }
    i += width;
  }
  return out;
}

bool isLowerHex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Splits off the registry domain: the first component when it holds "." or
// ":" or is "localhost", docker.io otherwise; Docker Hub names of one
// component gain "library/".
std::pair<std::string, std::string> splitDomain(std::string_view text) {
  std::string domain;
  std::string rest;
  const auto slash = text.find('/');
  if (slash == std::string_view::npos ||
      (text.substr(0, slash).find_first_of(".:") == std::string_view::npos &&
       text.substr(0, slash) != "localhost")) {
    domain = kDefaultDomain;
    rest = text;
  } else {
    domain = text.substr(0, slash);
    rest = text.substr(slash + 1);
  }
  if (domain == kLegacyDefaultDomain) domain = kDefaultDomain;
  if (domain == kDefaultDomain && rest.find('/') == std::string::npos) {
    rest = std::string(kOfficialRepo) + "/" + rest;
  }
  return {std::move(domain), std::move(rest)};
}

// A digest that passed the grammar: its algorithm must be sha256, sha384 or
// sha512 and its hex part exactly as long as that hash, in lower case.
plinthor::Status validateDigest(std::string_view digest) {
  const auto colon = digest.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == digest.size()) {
    return plinthor::fail("invalid checksum digest format");
  }
  const std::string_view algorithm = digest.substr(0, colon);
  const std::string_view hex = digest.substr(colon + 1);
  static constexpr std::array<std::pair<std::string_view, std::size_t>, 3> kAlgorithms{
      {{"sha256", 32}, {"sha384", 48}, {"sha512", 64}}};
  for (const auto& [name, size] : kAlgorithms) {
    if (algorithm != name) continue;
    if (hex.size() != size * 2) return plinthor::fail("invalid checksum digest length");
    if (!isLowerHex(hex)) return plinthor::fail("invalid checksum digest format");
    return plinthor::ok();
  }
  if (!RE2::FullMatch(digest, wellFormedDigestRe())) return plinthor::fail("invalid checksum digest format");
  return plinthor::fail("unsupported digest algorithm");
}

}  // namespace

std::string Reference::name() const { return domain.empty() ? path : domain + "/" + path; }

std::string Reference::string() const {
  std::string out = name();
  if (!tag.empty()) out += ":" + tag;
  if (!digest.empty()) out += "@" + digest;
  return out;
}

std::string Reference::familiarName() const {
  const std::string_view shortDomain = domain == kDefaultDomain ? std::string_view() : domain;
  std::string_view shortPath = path;
  const std::string libraryPrefix = std::string(kOfficialRepo) + "/";
  if (shortDomain.empty() && plinthor::startsWith(shortPath, libraryPrefix) &&
      shortPath.find('/', libraryPrefix.size()) == std::string_view::npos) {
    shortPath.remove_prefix(libraryPrefix.size());
  }
  if (shortDomain.empty()) return std::string(shortPath);
  return std::string(shortDomain) + "/" + std::string(shortPath);
}

std::string Reference::familiarString() const {
  std::string out = familiarName();
  if (!tag.empty()) out += ":" + tag;
  if (!digest.empty()) out += "@" + digest;
  return out;
}

plinthor::Result<Reference> parseReference(std::string_view text) {
  if (text.size() == 64 && isLowerHex(text)) {
    return plinthor::fail("invalid repository name (" + std::string(text) +
                          "), cannot specify 64-byte hexadecimal strings");
  }
  const auto [splitDomainPart, rest] = splitDomain(text);
  if (changesWhenLowered(std::string_view(rest).substr(0, rest.find(':')))) {
    return plinthor::fail("invalid reference format: repository name must be lowercase");
  }

  const std::string full = splitDomainPart + "/" + rest;
  std::string name;
  Reference ref;
  if (!RE2::FullMatch(full, referenceRe(), &name, &ref.tag, &ref.digest)) {
    if (RE2::FullMatch(lowerForGrammar(full), referenceRe())) {
      return plinthor::fail("repository name must be lowercase");
    }
    return plinthor::fail("invalid reference format");
  }
  if (name.size() > kNameTotalLengthMax) {
    return plinthor::fail("repository name must not be more than " + std::to_string(kNameTotalLengthMax) +
                          " characters");
  }
  if (!RE2::FullMatch(name, nameRe(), &ref.domain, &ref.path)) {
    ref.domain.clear();
    ref.path = name;
  }
  if (!ref.digest.empty()) {
    if (auto st = validateDigest(ref.digest); !st) return plinthor::fail(st.error());
  }
  if (ref.tag.empty() && ref.digest.empty()) ref.tag = "latest";
  return ref;
}

}  // namespace images
