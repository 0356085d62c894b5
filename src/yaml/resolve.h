// YAML 1.1 typing of scalars, shared by the reader (what a scalar means) and
// the writer (whether a text must be quoted to read back as a text).
#pragma once

#include <string>
#include <string_view>

#include "value/value.h"

namespace yaml::yamlres {

enum class Tag { Null, Bool, Int, Float, Str, Timestamp, Merge, Binary, Other };

inline constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

// Tag of a full tag text ("tag:yaml.org,2002:int" -> Int); "" gives Other.
Tag tagOf(std::string_view tag);
// "!!int" for messages.
std::string shortTag(Tag t);

struct Resolved {
  Tag tag = Tag::Str;
  value::Value value;  // Str, Timestamp and Merge keep the text
};

// True when the first character alone makes a plain scalar a text: no
// YAML 1.1 type but text starts with it (resolvePlain's tag is then Str).
bool textByFirstChar(std::string_view in);

// Meaning of a plain scalar with no tag (or with a timestamp tag when
// timestampTag is set, the only case that also tries timestamps besides "").
Resolved resolvePlain(std::string_view in, bool tryTimestamp = true);

// Times such as 2024-01-01 or 2001-12-14t21:59:43.10-05:00 in the four
// layouts YAML timestamps may take.
bool isTimestamp(std::string_view s);

// Sexagesimal numbers like 1:20 or 190:20:30.15, which older readers take
// for numbers, so the writer quotes them too.
bool isBase60Float(std::string_view s);

}  // namespace yaml::yamlres
