// The generic template function library: exactly the 150 generic names that
// values files and image mapping files may call, with the behaviour of the
// library those files were written for.
#pragma once

#include <span>
#include <string_view>

#include "gotmpl/func.h"

namespace funclib {

// A new map holding the whole generic set.
gotmpl::FuncMap genericFuncMap();

// The generic function of that name, or null for a name outside the set.
// The functions are built group by group on the first lookup of one of a
// group's names and kept for the life of the process; the result stays
// valid until exit. Safe to call from several threads.
const gotmpl::Function* findGeneric(std::string_view name);
// The generic names, sorted.
std::span<const std::string_view> genericNames();

// The groups, each in its own file.
void addStringFuncs(gotmpl::FuncMap& m);      // text case, trimming, quoting, indenting, splitting, joining
void addConversionFuncs(gotmpl::FuncMap& m);  // toString, atoi, int, int64, float64, toDecimal, toStrings, ...
void addListFuncs(gotmpl::FuncMap& m);        // list, tuple, append, push, first, rest, uniq, slice, concat, ...
void addDictFuncs(gotmpl::FuncMap& m);        // dict, set, unset, hasKey, pluck, keys, pick, omit, merge, ...
void addMathFuncs(gotmpl::FuncMap& m);        // add, sub, mul, div, mod, max, min, ceil, floor, round, until, ...
void addDefaultFuncs(gotmpl::FuncMap& m);     // default, empty, coalesce, ternary, toJson, deepCopy, fail, ...
void addEncodingFuncs(gotmpl::FuncMap& m);    // b64enc/dec, b32enc/dec
void addPathFuncs(gotmpl::FuncMap& m);        // base, dir, clean, ext, isAbs
void addRegexFuncs(gotmpl::FuncMap& m);       // regexMatch, regexFind, regexFindAll, regexReplaceAll, ...
void addReflectFuncs(gotmpl::FuncMap& m);     // typeOf, typeIs, typeIsLike, kindOf, kindIs, deepEqual
void addOsFuncs(gotmpl::FuncMap& m);          // env, expandenv
void addDateFuncs(gotmpl::FuncMap& m);        // date, now, dateModify, toDate, ago, unixEpoch, ...
void addSemverFuncs(gotmpl::FuncMap& m);      // semver, semverCompare
void addCryptoFuncs(gotmpl::FuncMap& m);      // digests, genPrivateKey, certificates, derivePassword, AES, uuidv4
void addRandomFuncs(gotmpl::FuncMap& m);      // randAlphaNum, randAlpha, randAscii, randNumeric, shuffle
void addNetworkFuncs(gotmpl::FuncMap& m);     // urlParse, urlJoin, getHostByName

}  // namespace funclib
