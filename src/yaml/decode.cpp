// Decoding of composed nodes into typed values, with Go's limits and key texts.
#include "yaml/decode.h"

#include <cmath>
#include <vector>

#include "core/base64.h"
#include "gofmt/float_text.h"
#include "json/json.h"
#include "yaml/go_syntax.h"

namespace yaml::detail {

using value::Kind;
using value::Value;
using yamlres::Tag;

// Runs fn on the alias's target while the alias is marked as open. Meeting the same alias node
// again before fn returns means a cycle: in "&x [*x]", expanding *x leads back to that very *x.
// aliasDepth_ tells count that the nodes decoded meanwhile come from an alias.
template <class Fn>
auto Decoder::throughAlias(Node* n, Fn fn) {
  if (expanding_.count(n) != 0) failf("anchor '" + std::string(n->value) + "' value contains itself");
  expanding_.insert(n);
  ++aliasDepth_;
  auto result = fn(n->target);
  --aliasDepth_;
  expanding_.erase(n);
  return result;
}

// The depth grows by one for each collection and also for each alias followed, so chains of
// aliases run into the same limit.
Value Decoder::decode(Node* n, int depth) {
  if (depth > kMaxDepth) failf("exceeded max depth of " + std::to_string(kMaxDepth));
  count();
  switch (n->type) {
    case Node::Alias: return decodeAlias(n, depth);
    case Node::Scalar: return scalar(n);
    case Node::Sequence: {
      Value out = Value::newList();
      auto& items = out.asList()->items;
      items.reserve(n->size);
      for (Node* c = n->first; c != nullptr; c = c->next) items.push_back(decode(c, depth + 1));
      return out;
    }
    case Node::Mapping: {
      Value out = Value::newMap();
      mappingInto(n, *out.asMap(), depth);
      return out;
    }
  }
  return Value();
}

// A quoted "<<" without a tag is an ordinary key; it merges only when written plain or given the
// merge tag.
bool Decoder::isMerge(const Node* n) {
  return n->type == Node::Scalar && n->value == "<<" &&
         (n->plainImplicit || yamlres::tagOf(n->tag) == Tag::Merge);
}

void Decoder::failWantMap() { failf("map merge requires map or sequence of maps as the value"); }

// Limits the work that nested aliases can multiply. Up to 1000 decoded nodes nothing fails; at
// 1001, 990 nodes from aliases still pass and 991 exceed the 0.99 share.
void Decoder::count() {
  ++decodeCount_;
  if (aliasDepth_ > 0) ++aliasCount_;
  if (aliasCount_ > 100 && decodeCount_ > 1000 &&
      static_cast<double>(aliasCount_) / static_cast<double>(decodeCount_) > allowedAliasRatio()) {
    failf("document contains excessive aliasing");
  }
}

double Decoder::allowedAliasRatio() const {
  constexpr double kLow = 400000, kHigh = 4000000;
  const auto n = static_cast<double>(decodeCount_);
  if (n <= kLow) return 0.99;
  if (n >= kHigh) return 0.10;
  // Falls in a straight line between the two bounds: at 2,200,000 nodes, halfway, the share is
  // 0.99 - 0.445 = 0.545.
  return 0.99 - 0.89 * ((n - kLow) / (kHigh - kLow));
}

Value Decoder::decodeAlias(Node* n, int depth) {
  return throughAlias(n, [&](Node* t) { return decode(t, depth + 1); });
}

// The children of a mapping are linked as key, value, key, value, hence the step of two. Entries
// go in by document order, merges included, so a later one replaces an earlier one with the same
// key text.
void Decoder::mappingInto(Node* n, value::Map& out, int depth) {
  for (Node* keyNode = n->first; keyNode != nullptr && keyNode->next != nullptr;
       keyNode = keyNode->next->next) {
    Node* valNode = keyNode->next;
    if (isMerge(keyNode)) {
      merge(valNode, out, depth);
      continue;
    }
    Value key = decode(keyNode, depth + 1);
    if (key.isMap() || key.isList()) failf("invalid map key: " + goSyntax(key));
    Value val = decode(valNode, depth + 1);
    std::string text;
    if (keyText(key, val, text)) out.items.insert_or_assign(std::move(text), std::move(val));
  }
}

void Decoder::mergeOne(Node* n, value::Map& out, int depth) {
  count();
  if (n->type == Node::Alias) {
    if (n->target->type != Node::Mapping) failWantMap();
    throughAlias(n, [&](Node* t) {
      // The alias was counted on entry and its target is counted here, as decode would count the
      // two.
      count();
      mappingInto(t, out, depth + 1);
      // throughAlias stores what fn returns, so the lambda has to return something; the value is
      // not used.
      return 0;
    });
    return;
  }
  mappingInto(n, out, depth);
}

void Decoder::merge(Node* n, value::Map& out, int depth) {
  switch (n->type) {
    case Node::Mapping:
    case Node::Alias:
      // An alias is accepted only for a single map. One that names a list of maps fails, though
      // the same list written in place is merged.
      if (n->type == Node::Alias && n->target->type != Node::Mapping) failWantMap();
      mergeOne(n, out, depth);
      return;
    case Node::Sequence: {
      // Earlier maps take precedence, so the later ones go in first.
      std::vector<Node*> items;
      // The nodes are linked by next, so they are gathered first to be walked from the end.
      for (Node* c = n->first; c != nullptr; c = c->next) items.push_back(c);
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        Node* c = *it;
        const Node* m = c->type == Node::Alias ? c->target : c;
        if (m->type != Node::Mapping) failWantMap();
        mergeOne(c, out, depth + 1);
      }
      return;
    }
    default: failWantMap();
  }
}

std::string Decoder::floatKey(double f) {
  // Every NaN key gets the same text, so a second one replaces the first even though NaN does not
  // equal itself.
  if (std::isnan(f)) return ".nan";
  if (std::isinf(f)) return f > 0 ? ".inf" : "-.inf";
  return gofmt::goFormatFloat(f, 'g', 32);
}

// Keys of different types can meet in one text: 1 and "1" both become "1", and the later entry
// wins.
bool Decoder::keyText(const Value& key, const Value& val, std::string& out) {
  switch (key.kind()) {
    case Kind::String: out = key.asString(); return true;
    case Kind::Bool: out = key.asBool() ? "true" : "false"; return true;
    case Kind::Int: out = std::to_string(key.asInt()); return true;
    case Kind::Float64: out = floatKey(key.asFloat()); return true;
    default: break;
  }
  // Only the first refused key is recorded. It does not stop the decoding, so whoever uses the
  // tree has to look at keyError afterwards. Both callers turn away maps and lists before this
  // point.
  if (keyError.empty()) {
    keyError = key.isNil() ? "Unsupported map key of type: %!s(<nil>), key: <nil>"
                           : "Unsupported map key of type: uint64, key: " + goSyntax(key);
    keyError += ", value: " + (val.isNil() ? std::string("<nil>") : goSyntax(val));
  }
  return false;
}

Value Decoder::scalar(const Node* n) {
  const Tag tag = n->tag.empty() ? Tag::Other : yamlres::tagOf(n->tag);
  // Without a tag, quoting decides: "12" in quotes stays text, while a plain 12 is resolved to a
  // number.
  if (n->tag.empty() && !n->plainImplicit) return Value::string(std::string(n->value));
  if (n->tag.empty()) return resolved(yamlres::resolvePlain(n->value), n);
  switch (tag) {
    case Tag::Str:
    case Tag::Merge:
    // A tag that is not recognized leaves the value as its text instead of failing.
    case Tag::Other: return Value::string(std::string(n->value));
    case Tag::Binary: {
      auto bytes = plinthor::base64Decode(n->value);
      if (!bytes) failf("!!binary value contains invalid base64 data");
      // Bytes that are not UTF-8 are still returned; the flag only records that some were seen,
      // and once it is set the check is skipped.
      if (!sawBadUtf8 && !json::isValidUtf8(*bytes)) sawBadUtf8 = true;
      return Value::string(std::move(*bytes));
    }
    default: break;
  }
  yamlres::Resolved r = yamlres::resolvePlain(n->value, tag == Tag::Timestamp);
  // A tag does not force a type; the text must resolve to it by itself, so "!!int abc" fails
  // below.
  if (r.tag == tag) return resolved(std::move(r), n);
  // The one conversion allowed: "!!float 3" resolves to an integer and becomes 3.0. The unsigned
  // branch takes integers that are not held as signed.
  if (tag == Tag::Float && r.tag == Tag::Int) {
    const Value& v = r.value;
    return Value::float64(v.isSignedInt() ? static_cast<double>(v.asInt()) : static_cast<double>(v.asUint()));
  }
  failf("cannot decode " + yamlres::shortTag(r.tag) + " `" + std::string(n->value) + "` as a " + yamlres::shortTag(tag));
}

Value Decoder::resolved(yamlres::Resolved r, const Node* n) {
  // Timestamps stay texts in an untyped tree.
  if (r.tag == Tag::Timestamp) return Value::string(std::string(n->value));
  return std::move(r.value);
}

}  // namespace yaml::detail
