/*
 * Builds the error texts for JSON values of the wrong type, with kindWord supplying the word for
 * the value found.
 */
#include "json/unmarshal_error.h"

namespace json {

std::string unmarshalTypeError(std::string_view what, std::string_view type, std::string_view field) {
  std::string text = "json: cannot unmarshal ";
  text += what;
  // Without a field, an array meant for float64 reads "cannot unmarshal array into Go value of
  // type float64".
  if (field.empty()) {
    text += " into Go value of type ";
  } else {
    text += " into Go struct field ";
    text += field;
    text += " of type ";
  }
  text += type;
  return text;
}

std::string kindWord(const value::Value& v) {
  if (v.isString()) return "string";
  if (v.isBool()) return "bool";
  if (v.isList()) return "array";
  if (v.isMap()) return "object";
  if (v.isNumber()) return "number";
  return "null";
}

}  // namespace json
