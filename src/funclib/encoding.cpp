// Base64 and base32 (standard alphabets, padded). A text that does not
// decode gives the decoder's error text as the result, not a failure.
#include "core/base64.h"
#include "funclib/conversion_cast.h"
#include "funclib/funclib.h"

namespace funclib {

using plinthor::Result;
using value::Value;
using Args = std::span<const Value>;

namespace {

gotmpl::Function decoder(Result<std::string> (*decode)(std::string_view)) {
  return fn({"string"}, [=](Args a) -> Result<Value> {
    auto r = decode(a[0].asString());
    return Value::string(r ? *r : r.error().message());
  });
}

}  // namespace

void addEncodingFuncs(gotmpl::FuncMap& m) {
  m["b64enc"] = fn({"string"}, [](Args a) -> Result<Value> { return Value::string(plinthor::base64Encode(a[0].asString())); });
  m["b64dec"] = decoder(plinthor::base64Decode);
  m["b32enc"] = fn({"string"}, [](Args a) -> Result<Value> { return Value::string(plinthor::base32Encode(a[0].asString())); });
  m["b32dec"] = decoder(plinthor::base32Decode);
}

}  // namespace funclib
