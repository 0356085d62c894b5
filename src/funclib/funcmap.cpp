/*
 * Maps each generic function name to the group that defines it, and each group to the adder that
 * fills a map with its functions. A lookup searches the sorted name table, builds just the group
 * it needs on first use, and returns a pointer into that group's cached map. Building a complete
 * map instead runs every adder into a fresh map and leaves the cache untouched. The cached maps
 * and their once flags are the only changing state shared between calls.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "funclib/funclib.h"

namespace funclib {

namespace {

// The values are array indexes into the adder table, the cached maps and the once flags. They run
// from Strings at 0 to Network at 15, so kGroups, which must stay last, is the group count, 16.
enum Group : std::uint8_t {
  Strings, Conversion, Lists, Dicts, Math, Defaults, Encoding, Paths,
  Regex, Reflect, Os, Dates, Semver, Crypto, Random, Network, kGroups
};

using Adder = void (*)(gotmpl::FuncMap&);
// The order must match Group, since the adder is picked by index. An adder too many does not
// compile, but one too few does, leaving a null pointer in the last slot.
constexpr std::array<Adder, kGroups> kAdders = {
    addStringFuncs,   addConversionFuncs, addListFuncs,  addDictFuncs,    addMathFuncs, addDefaultFuncs,
    addEncodingFuncs, addPathFuncs,       addRegexFuncs, addReflectFuncs, addOsFuncs,   addDateFuncs,
    addSemverFuncs,   addCryptoFuncs,     addRandomFuncs, addNetworkFuncs,
};

struct Entry {
  // Views a string literal, so it can be handed out by genericNames without a lifetime concern.
  std::string_view name;
  Group group;
};

// Every generic name with the group that defines it, sorted by name.
constexpr Entry kNames[] = {
    {"abbrev", Strings}, {"abbrevboth", Strings}, {"add", Math}, {"add1", Math}, {"adler32sum", Crypto},
    {"ago", Dates}, {"append", Lists}, {"atoi", Conversion}, {"b32dec", Encoding}, {"b32enc", Encoding},
    {"b64dec", Encoding}, {"b64enc", Encoding}, {"base", Paths}, {"biggest", Math}, {"buildCustomCert", Crypto},
    {"camelcase", Strings}, {"cat", Strings}, {"ceil", Math}, {"clean", Paths}, {"coalesce", Defaults},
    {"compact", Lists}, {"concat", Lists}, {"contains", Strings}, {"date", Dates}, {"dateInZone", Dates},
    {"dateModify", Dates}, {"date_in_zone", Dates}, {"date_modify", Dates}, {"decryptAES", Crypto},
    {"deepCopy", Defaults}, {"deepEqual", Reflect}, {"default", Defaults}, {"derivePassword", Crypto},
    {"dict", Dicts}, {"dir", Paths}, {"div", Math}, {"empty", Defaults}, {"encryptAES", Crypto}, {"env", Os},
    {"expandenv", Os}, {"ext", Paths}, {"fail", Defaults}, {"first", Lists}, {"float64", Conversion}, {"floor", Math},
    {"genCA", Crypto}, {"genPrivateKey", Crypto}, {"genSelfSignedCert", Crypto}, {"genSignedCert", Crypto},
    {"getHostByName", Network}, {"has", Lists}, {"hasKey", Dicts}, {"hasPrefix", Strings}, {"hasSuffix", Strings},
    {"hello", Strings}, {"htmlDate", Dates}, {"htmlDateInZone", Dates}, {"indent", Strings}, {"initial", Lists},
    {"initials", Strings}, {"int", Conversion}, {"int64", Conversion}, {"isAbs", Paths}, {"join", Strings},
    {"kebabcase", Strings}, {"keys", Dicts}, {"kindIs", Reflect}, {"kindOf", Reflect}, {"last", Lists},
    {"list", Lists}, {"lower", Strings}, {"max", Math}, {"merge", Dicts}, {"mergeOverwrite", Dicts}, {"min", Math},
    {"mod", Math}, {"mul", Math}, {"nindent", Strings}, {"nospace", Strings}, {"now", Dates}, {"omit", Dicts},
    {"pick", Dicts}, {"pluck", Dicts}, {"plural", Strings}, {"prepend", Lists}, {"push", Lists}, {"quote", Strings},
    {"randAlpha", Random}, {"randAlphaNum", Random}, {"randAscii", Random}, {"randNumeric", Random},
    {"regexFind", Regex}, {"regexFindAll", Regex}, {"regexMatch", Regex}, {"regexReplaceAll", Regex},
    {"regexReplaceAllLiteral", Regex}, {"regexSplit", Regex}, {"repeat", Strings}, {"replace", Strings},
    {"rest", Lists}, {"reverse", Lists}, {"round", Math}, {"semver", Semver}, {"semverCompare", Semver},
    {"set", Dicts}, {"sha1sum", Crypto}, {"sha256sum", Crypto}, {"shuffle", Random}, {"slice", Lists},
    {"snakecase", Strings}, {"sortAlpha", Strings}, {"split", Strings}, {"splitList", Strings}, {"splitn", Strings},
    {"squote", Strings}, {"sub", Math}, {"substr", Strings}, {"swapcase", Strings}, {"ternary", Defaults},
    {"title", Strings}, {"toDate", Dates}, {"toDecimal", Conversion}, {"toJson", Defaults},
    {"toPrettyJson", Defaults}, {"toString", Conversion}, {"toStrings", Conversion}, {"trim", Strings},
    {"trimAll", Strings}, {"trimPrefix", Strings}, {"trimSuffix", Strings}, {"trimall", Strings}, {"trunc", Strings},
    {"tuple", Lists}, {"typeIs", Reflect}, {"typeIsLike", Reflect}, {"typeOf", Reflect}, {"uniq", Lists},
    {"unixEpoch", Dates}, {"unset", Dicts}, {"until", Math}, {"untilStep", Math}, {"untitle", Strings},
    {"upper", Strings}, {"urlJoin", Network}, {"urlParse", Network}, {"uuidv4", Crypto}, {"values", Dicts},
    {"without", Lists}, {"wrap", Strings}, {"wrapWith", Strings},
};

// The binary search in findGeneric needs this order, which is by character code and not
// alphabetical: dateModify comes before date_in_zone because 'M' is 77 and '_' is 95. A repeated
// name would still pass this check.
static_assert(std::is_sorted(std::begin(kNames), std::end(kNames),
                             [](const Entry& a, const Entry& b) { return a.name < b.name; }));

// A group's functions, built once on first use and kept for the process.
const gotmpl::FuncMap& group(Group g) {
  // Nothing changes a map after its build, which is what keeps the function pointers taken from it
  // valid.
  static std::array<gotmpl::FuncMap, kGroups> maps;
  static std::array<std::once_flag, kGroups> built;
  // Threads that ask for the same group wait here until its map is complete, while other groups
  // have their own flags and are not held up.
  std::call_once(built[g], [g] { kAdders[g](maps[g]); });
  return maps[g];
}

}  // namespace

// The caller owns the result and may add or replace entries without affecting what findGeneric
// returns.
gotmpl::FuncMap genericFuncMap() {
  gotmpl::FuncMap m;
  for (Adder add : kAdders) add(m);
  return m;
}

std::span<const std::string_view> genericNames() {
  // The array must be static because the returned span only points at it.
  static const auto names = [] {
    std::array<std::string_view, std::size(kNames)> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = kNames[i].name;
    return out;
  }();
  return names;
}

const gotmpl::Function* findGeneric(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kNames), std::end(kNames), name,
                                   [](const Entry& e, std::string_view n) { return e.name < n; });
  // The search gives the first name not less than the one asked for, so a miss lands on a
  // neighbour or the end. For example, "addx" lands on "adler32sum" and returns null before any
  // group is built.
  if (it == std::end(kNames) || it->name != name) return nullptr;
  const gotmpl::FuncMap& m = group(it->group);
  const auto f = m.find(std::string(name));
  // A name listed in the table but not registered by its group's adder gives null too.
  return f == m.end() ? nullptr : &f->second;
}

}  // namespace funclib
