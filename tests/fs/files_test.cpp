// File tests and copies, and YAML files decoded into records.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "log/logger.h"
#include "support/test_support.h"
#include "fs/files.h"
#include "json/json.h"
#include "records/record.h"

namespace {

using testsupport::TempDir;

// Checks the file-kind tests and copies on real files in a temporary directory, then the decoding
// of YAML and JSON trees into records. Permission bits are read back from disk, with the file type
// masked off, to show which mode a copy ended up with. The decoding tests share two nested structs
// whose record descriptions give the key names and say which empty fields are left out on output.
unsigned modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(IsFileIsDir, Kinds) {
  TempDir dir;
  testsupport::writeFile(dir / "f", "x");
  EXPECT_TRUE(fs::IsFile(dir / "f"));
  EXPECT_FALSE(fs::IsDir(dir / "f"));
  EXPECT_TRUE(fs::IsDir(dir.path()));
  EXPECT_FALSE(fs::IsFile(dir.path()));
  EXPECT_FALSE(fs::IsFile(dir / "missing"));
  EXPECT_FALSE(fs::IsDir(dir / "missing"));
  EXPECT_TRUE(fs::IsFile("/dev/null"));  // a device counts as a file
}

TEST(IsFileIsDir, OtherFailuresWarn) {
  TempDir dir;
  testsupport::writeFile(dir / "f", "x");
  std::vector<std::string> lines;
  // The sink holds a reference to lines, so it has to be reset before the test returns. The checks
  // in between are EXPECT, since a failed ASSERT would leave early and skip the reset.
  logging::setSink([&](std::string_view l) { lines.emplace_back(l); });
  // A path through a file is "not a directory", not "does not exist".
  EXPECT_FALSE(fs::IsFile(dir / "f/below"));
  EXPECT_FALSE(fs::IsDir(dir / "f/below"));
  logging::resetSink();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Unknown error while checking is the file exists " + dir / "f/below"), std::string::npos);
  EXPECT_NE(lines[1].find("Unknown error while checking is the dir exists " + dir / "f/below"), std::string::npos);
}

TEST(CopyFile, OverwriteAndModes) {
  TempDir dir;
  testsupport::writeFile(dir / "src", "new", 0751);
  testsupport::writeFile(dir / "dst", "old", 0600);
  // Without overwrite an existing destination is not an error: the call succeeds and leaves both
  // its bytes and its mode alone.
  ASSERT_TRUE(fs::CopyFile(dir / "src", dir / "dst", false));
  EXPECT_EQ(testsupport::readFile(dir / "dst"), "old");
  EXPECT_EQ(modeOf(dir / "dst"), 0600u);
  ASSERT_TRUE(fs::CopyFile(dir / "src", dir / "dst", true));
  EXPECT_EQ(testsupport::readFile(dir / "dst"), "new");
  EXPECT_EQ(modeOf(dir / "dst"), 0751u);  // the source's mode
  // The missing parents a/b/c are created on the way, and the explicit mode wins over the source's
  // 0751.
  ASSERT_TRUE(fs::CopyFilePerm(dir / "src", dir / "a/b/c/dst", false, fs::FILE_PERM_RW_N_N));
  EXPECT_EQ(testsupport::readFile(dir / "a/b/c/dst"), "new");
  EXPECT_EQ(modeOf(dir / "a/b/c/dst"), 0600u);
  EXPECT_TRUE(fs::IsDir(dir / "a/b"));
}

TEST(CopyFile, Errors) {
  TempDir dir;
  testsupport::writeFile(dir / "src", "x");
  testsupport::writeFile(dir / "file", "x");
  auto missing = fs::CopyFile(dir / "nope", dir / "dst", true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "open " + dir / "nope" + ": no such file or directory");
  // The destination's parent is a regular file, so the copy already fails while making
  // directories, and the error names that parent, not the destination.
  auto notDir = fs::CopyFile(dir / "src", dir / "file/dst", true);
  ASSERT_FALSE(notDir);
  EXPECT_EQ(notDir.error().message(), "mkdir " + dir / "file" + ": not a directory");
  // A directory can be opened for reading, so the failure only shows at the first read.
  auto fromDir = fs::CopyFile(dir.path(), dir / "dst", true);
  ASSERT_FALSE(fromDir);
  EXPECT_EQ(fromDir.error().message(), "read " + dir.path() + ": is a directory");
}

TEST(FileModes, Values) {
  EXPECT_EQ(fs::DIR_PERM, 0755u);
  EXPECT_EQ(fs::FILE_PERM, 0640u);
  EXPECT_EQ(fs::FILE_PERM_RW_N_N, 0600u);
  EXPECT_EQ(fs::FILE_PERM_RWX_N_N, 0700u);
  // Zero tells CopyFilePerm to take the source's mode, so it cannot also be used to ask for a mode
  // of 0.
  EXPECT_EQ(fs::FILE_PERM_UNSET, 0u);
}

struct Inner {
  std::string Name;
  std::vector<int> Counts;
};
// Holds one field for each kind of conversion: text, boolean, integer, fraction, a map of records,
// an optional record and an untyped tree.
struct Outer {
  std::string Text;
  bool Flag = false;
  std::int64_t Big = 0;
  double Ratio = 0;
  std::map<std::string, Inner> Items;
  std::optional<Inner> Maybe;
  value::Value Any;
};

}  // namespace

// A specialization has to be declared in a namespace enclosing the template, so the unnamed
// namespace is closed before these two and reopened after them.
template <>
struct records::Record<Inner> {
  static constexpr std::string_view name = "test.Inner";
  static auto fields() {
    // Only counts is dropped when empty; an empty name is still written, which is why a null map
    // element comes out as {"name":""}.
    return std::tuple{field("name", &Inner::Name), field("counts", &Inner::Counts, omitEmpty)};
  }
};
template <>
struct records::Record<Outer> {
  static constexpr std::string_view name = "test.Outer";
  static auto fields() {
    // The order here is the order of the keys in the JSON output, and flag is the one field
    // written even when it is false.
    return std::tuple{field("text", &Outer::Text, omitEmpty), field("flag", &Outer::Flag),
                      field("big", &Outer::Big, omitEmpty),   field("ratio", &Outer::Ratio, omitEmpty),
                      field("items", &Outer::Items, omitEmpty), field("maybe", &Outer::Maybe, omitEmpty),
                      field("any", &Outer::Any, omitEmpty)};
  }
};

namespace {

TEST(UnmarshallYaml, RecordRules) {
  Outer o;
  // Keys match whatever their case (TEXT, Name), and the unknown key is passed over without an
  // error. yes and on are read as booleans, and 0x10 as 16. 1.10 is taken as a number before it
  // becomes text, so its trailing zero is lost.
  auto st = records::UnmarshallYaml(
      "TEXT: 1.10\nflag: yes\nbig: 0x10\nratio: 3\nunknown: [1]\n"
      "items: {a: {name: 7, counts: [1, 2]}, b: ~}\nmaybe: {Name: m}\nany: {num: 3, l: [on]}\n",
      o);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(o.Text, "1.1");  // a number where text is held becomes text
  EXPECT_TRUE(o.Flag);
  EXPECT_EQ(o.Big, 16);
  EXPECT_EQ(o.Ratio, 3.0);
  EXPECT_EQ(o.Items.at("a").Name, "7");
  EXPECT_EQ(o.Items.at("a").Counts, (std::vector<int>{1, 2}));
  EXPECT_EQ(o.Items.at("b").Name, "");  // null element: the zero value
  ASSERT_TRUE(o.Maybe.has_value());
  EXPECT_EQ(o.Maybe->Name, "m");
  EXPECT_EQ(*json::marshalJson(o.Any), R"({"l":[true],"num":3})");
  EXPECT_TRUE(o.Any.asMap()->items.at("num").isFloat());  // untyped numbers are float64
  // Record fields come out in the order of their description, while the untyped map is written
  // with sorted keys: l before num, although the input has them the other way round.
  EXPECT_EQ(*records::marshalRecordJson(o),
            R"({"text":"1.1","flag":true,"big":16,"ratio":3,"items":{"a":{"name":"7","counts":[1,2]},"b":{"name":""}},)"
            R"("maybe":{"name":"m"},"any":{"l":[true],"num":3}})");
}

TEST(UnmarshallYaml, MismatchesReportTheFirstAndDecodeTheRest) {
  Outer o;
  // Two values do not fit, flag and the 1.5 in counts. The error tells of flag alone, and text,
  // which comes after both, is still filled in.
  auto st = records::UnmarshallYaml("flag: 1\nitems: {a: {counts: [1.5]}}\ntext: ok\n", o);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "error unmarshaling JSON: while decoding JSON: json: cannot unmarshal number into Go struct field "
            "Outer.flag of type bool");
  EXPECT_EQ(o.Text, "ok");
  Outer o2;
  st = records::UnmarshallYaml("items: {a: {counts: [1.5]}}\n", o2);
  // The message names the innermost struct but the path from the outermost one, without the map
  // key a. For an integer field it also quotes the number, which the boolean case above does not.
  EXPECT_EQ(st.error().message(),
            "error unmarshaling JSON: while decoding JSON: json: cannot unmarshal number 1.5 into Go struct field "
            "Inner.items.counts of type int");
  // Broken syntax is reported as a conversion error, before any field is looked at.
  st = records::UnmarshallYaml("a: [\n", o2);
  EXPECT_EQ(st.error().message(), "error converting YAML to JSON: yaml: line 1: did not find expected node content");
}

TEST(UnmarshallYamlFile, ReadsFilesIntoRecordsOrTrees) {
  TempDir dir;
  // Only the first document of the file is read: c, after the separator, does not show up in the
  // tree.
  testsupport::writeFile(dir / "v.yaml", "a: 1\nb: [x, 2]\n---\nc: 3\n");
  value::Value tree;
  ASSERT_TRUE(records::UnmarshallYamlFile(dir / "v.yaml", tree));
  EXPECT_EQ(*json::marshalJson(tree), R"({"a":1,"b":["x",2]})");

  auto missing = records::UnmarshallYamlFile(dir / "none.yaml", tree);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "error while reading the yaml file [" + dir / "none.yaml" +
                                           "]: open " + dir / "none.yaml" + ": no such file or directory");
  testsupport::writeFile(dir / "bad.yaml", "text: [\n");
  Outer o;
  // A file that was read but does not parse gets a different prefix from one that could not be
  // opened; both name the path and keep the inner error's text.
  auto bad = records::UnmarshallYamlFile(dir / "bad.yaml", o);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "error while unmarshalling yaml file [" + dir / "bad.yaml" +
                                       "]: error converting YAML to JSON: yaml: line 1: did not find expected node content");
}

TEST(JsonTreeToValue, ThroughJson) {
  Outer o;
  // A nil tree is refused with an error of its own instead of passing as an empty record.
  auto nil = records::JsonTreeToValue(value::Value::nil(), o);
  ASSERT_FALSE(nil);
  EXPECT_EQ(nil.error().message(), "JsonTreeToValue - source is nil");
  auto tree = json::parseJson(R"({"Text":"t","big":12,"items":{"k":{"name":"n"}}})");
  ASSERT_TRUE(records::JsonTreeToValue(*tree, o));
  EXPECT_EQ(o.Text, "t");
  EXPECT_EQ(o.Big, 12);
  EXPECT_EQ(o.Items.at("k").Name, "n");
  // No text coercion on this route.
  auto num = json::parseJson(R"({"text":5})");
  auto st = records::JsonTreeToValue(*num, o);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "json: cannot unmarshal number into Go struct field Outer.text of type string");
  // JSON has no way to write NaN, so a tree holding it cannot make the trip through JSON.
  EXPECT_FALSE(records::JsonTreeToValue(value::Value::float64(NAN), o));
}

}  // namespace
