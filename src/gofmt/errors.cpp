/*
 * Wraps a text in an error object that reports Go's *errors.errorString as its type name, by which
 * the printer in fmt.cpp recognises it and spells it as Go would.
 */
#include "gofmt/errors.h"

#include <memory>
#include <utility>

namespace gofmt {

namespace {

class ErrorString : public value::Object {
 public:
  explicit ErrorString(std::string text) : text_(std::move(text)) {}
  std::string typeName() const override { return "*errors.errorString"; }
  std::string defaultText() const override { return text_; }
  bool isError() const override { return true; }

 private:
  std::string text_;
};

}  // namespace

value::Value newError(std::string text) {
  return value::Value::object(std::make_shared<ErrorString>(std::move(text)));
}

}  // namespace gofmt
