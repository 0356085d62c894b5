// Go's errors.New as a value: an *errors.errorString whose "%v" is its text.
#pragma once

#include <string>

#include "value/value.h"

namespace gofmt {

value::Value newError(std::string text);

}  // namespace gofmt
