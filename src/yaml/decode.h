// Decoding composed nodes into a typed value tree: YAML 1.1 typing of
// scalars (by tag, or resolved when plain), aliases expanded with Go's
// limits on depth and aliasing, merge keys, and map keys turned into texts
// with Go's key-error texts. Hands the tree to the public entry points.
#pragma once

#include <set>
#include <string>

#include "value/value.h"
#include "yaml/node.h"
#include "yaml/resolve.h"

namespace yaml::detail {

class Decoder {
 public:
  // The value of n and everything under it, n being `depth` levels deep.
  // Throws Failure on a decoding problem.
  value::Value decode(Node* n, int depth);

  // The value of one scalar node, typed by its tag or, when plain, by what
  // its text resolves to. Throws Failure when the text is not of its tag.
  value::Value scalar(const Node* n);

  // Sets out to the text form of a map key and returns true; for a key
  // with no text form, notes the first such problem in keyError and
  // returns false.
  bool keyText(const value::Value& key, const value::Value& val, std::string& out);

  // The first key-conversion problem; reported only when decoding succeeds.
  std::string keyError;
  // A !!binary scalar decoded to bytes that are not UTF-8.
  bool sawBadUtf8 = false;

  // Whether n is a merge key ("<<" plain, or tagged !!merge).
  static bool isMerge(const Node* n);

  [[noreturn]] static void failWantMap();

 private:
  void count();
  // Aliases may make up most of a small document, ever less of a large one.
  double allowedAliasRatio() const;

  template <class Fn>
  auto throughAlias(Node* n, Fn fn);

  value::Value decodeAlias(Node* n, int depth);
  void mappingInto(Node* n, value::Map& out, int depth);
  // Into an existing map: mapping nodes set their keys over what is there.
  void mergeOne(Node* n, value::Map& out, int depth);
  void merge(Node* n, value::Map& out, int depth);
  static std::string floatKey(double f);
  static value::Value resolved(yamlres::Resolved r, const Node* n);

  long decodeCount_ = 0;
  long aliasCount_ = 0;
  int aliasDepth_ = 0;
  std::set<const Node*> expanding_;
};

}  // namespace yaml::detail
