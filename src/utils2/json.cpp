/*
 * Parses JSON text into a value tree from nlohmann's SAX events, without building that library's
 * own document first. Scalars go straight to put; an opening bracket pushes a frame, and the
 * closing one pops it and puts the finished container into its parent. The value put while the
 * stack is empty becomes the result.
 */
#include "utils2/json.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace utils2 {

namespace {

using value::Value;

// Builds the tree with an explicit stack, so deep input cannot exhaust ours.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  static constexpr std::size_t kMaxDepth = 10000;

  bool null() override { return put(Value::nil()); }
  bool boolean(bool b) override { return put(Value::boolean(b)); }
  // A double holds integers exactly only up to 2^53, so 9007199254740993 becomes 9007199254740992.
  bool number_integer(number_integer_t n) override { return put(Value::float64(static_cast<double>(n))); }
  bool number_unsigned(number_unsigned_t n) override { return put(Value::float64(static_cast<double>(n))); }
  bool number_float(number_float_t d, const string_t&) override { return put(Value::float64(d)); }
  bool string(string_t& s) override { return put(Value::string(std::move(s))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Value::newMap()); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value::newList()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  Value result;
  std::string error_;

 private:
  struct Frame {
    Value container;
    std::string key;  // pending key of the parent map when this frame closes
  };

  bool put(Value v) {
    if (stack_.empty()) {
      result = std::move(v);
      return true;
    }
    Value& top = stack_.back().container;
    if (top.isMap()) {
      // A repeated key keeps its last value.
      top.asMap()->items.insert_or_assign(key_, std::move(v));
    } else {
      top.asList()->items.push_back(std::move(v));
    }
    return true;
  }
  bool open(Value v) {
    // 10000 containers may be open at once; opening one more stops the parse with this message.
    if (stack_.size() >= kMaxDepth) {
      error_ = "exceeded max depth";
      return false;
    }
    // Keys inside the new container overwrite key_, so the parent's pending key waits in the
    // frame. In {"a":{"b":1}}, "a" is stored here while "b" is read.
    stack_.push_back(Frame{std::move(v), std::move(key_)});
    return true;
  }
  bool close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    // The parent's key must be back before put, which files the closed container under key_.
    key_ = std::move(f.key);
    return put(std::move(f.container));
  }

  std::vector<Frame> stack_;
  std::string key_;
};

}  // namespace

plinthor::Result<value::Value> parseJson(std::string_view text) {
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  } catch (const std::exception& e) {
    return plinthor::fail(e.what());
  }
  if (!ok) return plinthor::fail(builder.error_.empty() ? "invalid JSON" : builder.error_);
  return std::move(builder.result);
}

}  // namespace utils2
