// Typed records: how keys find fields and how lists and maps that may be
// nil come back out.
#include <gtest/gtest.h>

#include "records/record.h"

namespace {

// The optional members can tell an absent or null key from an empty container, which a bare vector
// cannot.
struct Holder {
  std::optional<std::vector<std::string>> List;
  std::optional<std::map<std::string, int>> Map;
  std::optional<std::vector<int>> Skipped;
  // With no nil state, a missing key and "plain: []" both leave this vector empty, and both are
  // written as null.
  std::vector<int> Plain;
  std::string Name;
};

}  // namespace

// A template can only be specialised in a namespace that encloses it, so the unnamed namespace is
// closed here and reopened afterwards. The specialisation must also come before the first use that
// would instantiate it.
template <>
struct records::Record<Holder> {
  // The mismatch test below expects the error to say "Holder.list", so the part before the dot
  // does not show there.
  static constexpr std::string_view name = "t.Holder";
  static auto fields() {
    return std::tuple{records::field("list", &Holder::List), records::field("map", &Holder::Map),
                      records::field("skipped", &Holder::Skipped, records::omitEmpty),
                      records::field("plain", &Holder::Plain), records::field("name", &Holder::Name, records::omitEmpty)};
  }
};

namespace {

// A read error is returned as text instead of stopping the test, so a failing case shows up as an
// ordinary difference from the expected JSON.
std::string roundTrip(const std::string& yaml) {
  Holder h;
  auto st = records::UnmarshallYaml(yaml, h);
  if (!st) return "error: " + st.error().message();
  return *records::marshalRecordJson(h);
}

// In the second case "skipped: []" is read but then dropped by omitEmpty, while "list: []" without
// that option stays as []. The name key is absent from each expected text because no case sets it
// and it too is omitted when empty.
TEST(RecordNilable, EmptyListsAndMapsStayApartFromNull) {
  const struct {
    const char* yaml;
    const char* json;
  } cases[] = {
      {"{}", R"({"list":null,"map":null,"plain":null})"},
      {"list: []\nmap: {}\nskipped: []\nplain: []", R"({"list":[],"map":{},"plain":null})"},
      {"list: null\nmap: ~", R"({"list":null,"map":null,"plain":null})"},
      {"list: [a]\nmap: {x: 1}\nskipped: [2]\nplain: [3]", R"({"list":["a"],"map":{"x":1},"skipped":[2],"plain":[3]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(roundTrip(c.yaml), c.json) << c.yaml;
}

// Members filled from input: Slice and Dict keep nil apart from empty at
// any depth, as encoding/json does for Go slices and maps.
struct Input {
  records::Slice<std::string> List;
  records::Dict<int> Map;
  records::Dict<records::Slice<int>> Nested;
  records::Slice<records::Dict<std::string>> Maps;
  // Omission goes by emptiness, not by nil: "omitted: []" disappears from the output just as a
  // missing key does, and [1] is written.
  records::Slice<int> Omitted;
};

}  // namespace

template <>
struct records::Record<Input> {
  static constexpr std::string_view name = "t.Input";
  static auto fields() {
    return std::tuple{records::field("list", &Input::List), records::field("map", &Input::Map),
                      records::field("nested", &Input::Nested), records::field("maps", &Input::Maps),
                      records::field("omitted", &Input::Omitted, records::omitEmpty)};
  }
};

namespace {

// The fourth case checks the inner levels: within nested, a stays [], b stays null and c keeps its
// element, and within maps an empty map and a null stay different neighbours.
TEST(RecordNilable, FilledFromInputKeepsEmptyApartFromNil) {
  const struct {
    const char* yaml;
    const char* json;
  } cases[] = {
      {"{}", R"({"list":null,"map":null,"nested":null,"maps":null})"},
      {"list: []\nmap: {}\nnested: {}\nmaps: []\nomitted: []",
       R"({"list":[],"map":{},"nested":{},"maps":[]})"},
      {"list: ~\nmap: null\nnested: null\nmaps: null", R"({"list":null,"map":null,"nested":null,"maps":null})"},
      {"nested: {a: [], b: null, c: [1]}\nmaps: [{}, null, {k: v}]",
       R"({"list":null,"map":null,"nested":{"a":[],"b":null,"c":[1]},"maps":[{},null,{"k":"v"}]})"},
      {"list: [x]\nomitted: [1]", R"({"list":["x"],"map":null,"nested":null,"maps":null,"omitted":[1]})"},
  };
  for (const auto& c : cases) {
    Input in;
    auto st = records::UnmarshallYaml(c.yaml, in);
    ASSERT_TRUE(st) << c.yaml << ": " << st.error().message();
    EXPECT_EQ(*records::marshalRecordJson(in), c.json) << c.yaml;
  }
  // A null after a list makes it nil again; code marks an empty one non-nil.
  Input in;
  ASSERT_TRUE(records::UnmarshallYaml("list: []", in));
  // This reads into the same record on purpose. The list is non-nil and empty from the line
  // before, so the check fails if null is treated as "leave the field alone".
  ASSERT_TRUE(records::UnmarshallYaml("list: null", in));
  EXPECT_TRUE(in.List.isNil());
  // No input so far has named maps, so it is still nil here; without this call it would be written
  // as null.
  in.Maps.setNonNil();
  EXPECT_EQ(*records::marshalRecordJson(in.Maps), "[]");
}

// Both keys have the wrong type, but the expected message reports just the first, list. The map
// must still end up nil, so a mismatch may not leave a half-filled container behind.
TEST(RecordNilable, MismatchNamesTheListTypeAndLeavesItNil) {
  Holder h;
  auto st = records::UnmarshallYaml("list: text\nmap: [1]\n", h);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "error unmarshaling JSON: while decoding JSON: json: cannot unmarshal string into Go struct field "
            "Holder.list of type []string");
  EXPECT_FALSE(h.List.has_value());
  EXPECT_FALSE(h.Map.has_value());
}

// Long s and the Kelvin sign take two and three bytes in UTF-8 yet fold to the single letters s
// and k, so names of different byte length can match. In the "list" case the Kelvin sign stands
// where s is needed, so it must not match.
TEST(RecordKeys, MatchUnderSimpleCaseFolding) {
  const struct {
    const char* name;
    const char* key;
    bool matches;
  } cases[] = {
      {"name", "NAME", true},
      {"name", "nAmE", true},
      {"src", "\xC5\xBFrc", true},       // long s
      {"SRC", "\xC5\xBFRC", true},
      {"kind", "\xE2\x84\xAAind", true},  // Kelvin sign
      {"Kind", "\xE2\x84\xAAIND", true},
      {"list", "li\xE2\x84\xAAt", false},
      {"src", "\xC5\xBF", false},
      {"src", "sr", false},
      {"src", "srcs", false},
      {"name", "n\xC3\xA1me", false},
      {"i", "\xC4\xB0", false},  // dotted capital I folds onto no ASCII letter
  };
  for (const auto& c : cases) {
    // The argument order matters to the table: the field name comes first and is plain ASCII, and
    // the key as it appears in the input comes second.
    EXPECT_EQ(records::record_detail::foldEqual(c.name, c.key), c.matches) << c.name << " / " << c.key;
  }
}

}  // namespace
