/*
 * Checks the image reference parser against recorded answers, then its accessors and a few parses
 * against values written out here. The recorded inputs and answers are loaded once and shared by
 * two tests: one calls the parser in process and compares each part, the other runs the probe
 * program and compares its printed line as raw bytes. The accessor test fills in Reference records
 * directly, so a fault in parsing cannot hide one in how names are put together.
 */
#include "images/reference.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using images::Reference;

// cases.txt holds one reference a line; line N of golden.jsonl is the Go
// library's answer for it.
struct Golden {
  // The two lists are matched by index, so adding, removing or moving a line in one file needs the
  // same change in the other.
  std::vector<std::string> cases;
  std::vector<std::string> answers;
};

const Golden& golden() {
  // A function-local static is built on the first call, so the files are read once however many
  // tests use them.
  static const Golden g = [] {
    const std::string dir = testsupport::testdataDir() + "/imgref/";
    return Golden{testsupport::lines(testsupport::readFile(dir + "cases.txt")),
                  testsupport::lines(testsupport::readFile(dir + "golden.jsonl"))};
  }();
  return g;
}

TEST(ReferenceGolden, EveryCaseMatchesTheGoLibrary) {
  const auto& g = golden();
  // Has to come before the loop, which uses the index of a case to pick its answer.
  ASSERT_EQ(g.cases.size(), g.answers.size());
  ASSERT_GT(g.cases.size(), 200u);
  for (std::size_t i = 0; i < g.cases.size(); ++i) {
    const auto want = nlohmann::json::parse(g.answers[i]);
    const std::string& input = g.cases[i];
    SCOPED_TRACE("case " + std::to_string(i + 1) + ": " + input);
    const auto got = images::parseReference(input);
    const std::string wantError = want["error"];
    // A non-empty error marks an input that must be rejected; the answer's other keys are not
    // looked at then.
    if (!wantError.empty()) {
      // The streamed text is evaluated only when the assertion fails, which is when got does hold
      // a value to print.
      ASSERT_FALSE(got.has_value()) << "parsed as " << got->string();
      EXPECT_EQ(got.error().message(), wantError);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->string(), want["normalized"]);
    EXPECT_EQ(got->familiarString(), want["familiar"]);
    EXPECT_EQ(got->name(), want["name"]);
    EXPECT_EQ(got->familiarName(), want["familiarName"]);
    EXPECT_EQ(got->domain, want["domain"]);
    EXPECT_EQ(got->path, want["path"]);
    EXPECT_EQ(got->tag, want["tag"]);
    EXPECT_EQ(got->digest, want["digest"]);
  }
}

// The probe prints the oracle's line byte for byte: key order, Go's string
// escaping (HTML characters, U+2028, control bytes, bytes that are not UTF-8)
// and status 0 on a parse error.
TEST(ReferenceGolden, ProbeLinesMatchByteForByte) {
  const auto& g = golden();
  // Each entry must also be a line of cases.txt, or the lookup below fails. A hex escape in a C++
  // literal swallows every hex digit that follows it, so the text right after one must not begin
  // with 0-9 or a-f.
  const std::vector<std::string> picks = {
      "",  "nginx", "exa\xe2\x84\xaaple.com/app", "a<b>", "app\x01", "a\"b", "app\xff", "app\xe2\x80\xa8",
      "localhost:5000/app:tag", "app:tag@sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
  for (const auto& pick : picks) {
    std::size_t i = 0;
    while (i < g.cases.size() && g.cases[i] != pick) ++i;
    // Stops before answers is indexed past its end.
    ASSERT_LT(i, g.cases.size()) << "not in cases.txt: " << pick;
    const auto r = testsupport::runProgram({PLINTHOR_PROBE, "imgref", pick});
    EXPECT_EQ(r.status, 0) << pick << r.err;
    // The stored answers have lost their line breaks, so the one the probe prints is added back.
    EXPECT_EQ(r.out, g.answers[i] + "\n") << pick;
  }
}

// The accessors on records built by hand, including shapes the parser
// produces only rarely (no domain) or never (library path under a domain).
TEST(Reference, AccessorsFormNamesFromTheParts) {
  const std::string digest = "sha256:" + std::string(64, 'a');
  struct Case {
    Reference ref;
    const char* name;
    const char* familiarName;
    std::string string;
    std::string familiarString;
  };
  // Each record lists domain, path, tag and digest. The short name drops "docker.io/", and drops
  // "library/" only if a single component remains: library/nginx becomes nginx, but library/a/b
  // keeps its prefix. Under another domain nothing is dropped. An empty domain adds no leading
  // slash, and a tag comes before a digest.
  const Case cases[] = {
      {{"docker.io", "library/nginx", "latest", ""}, "docker.io/library/nginx", "nginx",
       "docker.io/library/nginx:latest", "nginx:latest"},
      {{"docker.io", "library/a/b", "1", ""}, "docker.io/library/a/b", "library/a/b",
       "docker.io/library/a/b:1", "library/a/b:1"},
      {{"docker.io", "team/app", "", digest}, "docker.io/team/app", "team/app",
       "docker.io/team/app@" + digest, "team/app@" + digest},
      {{"registry.example.com:5000", "library/app", "v1", digest}, "registry.example.com:5000/library/app",
       "registry.example.com:5000/library/app", "registry.example.com:5000/library/app:v1@" + digest,
       "registry.example.com:5000/library/app:v1@" + digest},
      {{"", "a_b.c/d", "latest", ""}, "a_b.c/d", "a_b.c/d", "a_b.c/d:latest", "a_b.c/d:latest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.string);
    EXPECT_EQ(c.ref.name(), c.name);
    EXPECT_EQ(c.ref.familiarName(), c.familiarName);
    EXPECT_EQ(c.ref.string(), c.string);
    EXPECT_EQ(c.ref.familiarString(), c.familiarString);
  }
}

TEST(Reference, ParsesIntoParts) {
  // Two normalizations at once: index.docker.io becomes docker.io, and a path of one component
  // there gains "library/".
  const auto r = images::parseReference("index.docker.io/nginx:1.25");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->domain, "docker.io");
  EXPECT_EQ(r->path, "library/nginx");
  EXPECT_EQ(r->tag, "1.25");
  EXPECT_EQ(r->digest, "");

  // The port marks the first component as a domain, and its colon must not be taken for the start
  // of a tag. A sha512 digest has 128 hex digits.
  const auto d = images::parseReference("localhost:5000/team/app@sha512:" + std::string(128, 'f'));
  ASSERT_TRUE(d.has_value()) << d.error().message();
  EXPECT_EQ(d->domain, "localhost:5000");
  EXPECT_EQ(d->path, "team/app");
  EXPECT_EQ(d->tag, "") << "a digest alone gains no tag";
}

}  // namespace
