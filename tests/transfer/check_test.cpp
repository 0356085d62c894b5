// image check with a scripted skopeo: what is looked up, what is cached and
// what is written back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "support/fake_runner.h"
#include "support/test_support.h"
#include "transfer/digest_check.h"
#include "transfer/stop.h"

namespace {

using testsupport::FakeRunner;
using testsupport::TempDir;

// Digests in full form, with 64 characters after the prefix, that differ visibly in a failure
// message.
const std::string kL1 = "sha256:" + std::string(64, '1');
const std::string kL2 = "sha256:" + std::string(64, '2');

// skopeo answers from a table keyed by the "docker://" argument; a missing
// key fails like an unknown manifest.
FakeRunner skopeo(std::map<std::string, std::string> replies) {
  // The table is captured by value because the runner outlives this function's parameter. args[2]
  // is the image reference, after "skopeo" and "inspect".
  return FakeRunner([replies](const FakeRunner::Call& c) {
    auto it = replies.find(c.cmd.args.at(2));
    if (it == replies.end()) return FakeRunner::Reply{"", "manifest unknown", 1, {}};
    return FakeRunner::Reply{it->second, "", 0, {}};
  });
}

// Builds an inspect reply such as {"Name":"x","Layers":["A","B"]}. Names go in unescaped, so they
// must hold no quotes or backslashes.
std::string layersJson(const std::vector<std::string>& layers) {
  std::string s = R"({"Name":"x","Layers":[)";
  for (std::size_t i = 0; i < layers.size(); ++i) s += (i ? ",\"" : "\"") + layers[i] + "\"";
  return s + "]}";
}

// Writes the mapping file into a directory of its own but no cache file, so a test starts uncached
// unless it writes one itself.
struct Fixture {
  TempDir dir;
  transfer::CheckOptions opts;
  Fixture(const std::string& mapping) {
    testsupport::writeFile(dir / "map.yaml", mapping);
    opts.image.mappingFile = dir / "map.yaml";
    opts.digestCacheFile = dir / "cache.yaml";
  }
  // Returns the progress text and keeps the error of a failed run in last; a later successful run
  // does not clear it.
  std::string run(FakeRunner& runner, bool expectOk = true) {
    std::ostringstream out;
    auto st = transfer::runCheck(runner, opts, out);
    EXPECT_EQ(static_cast<bool>(st), expectOk) << (st ? "" : st.error().message());
    if (!st) last = st.error();
    return out.str();
  }
  plinthor::Error last;
};

// Three runs share one directory, each starting from the files the one before it left, so their
// order matters.
TEST(ImageCheck, SourcePassLooksUpCachesAndResumes) {
  Fixture f("- src: q.io/a/one:1\n  dest: d/one:1\n- src: q.io/a/two:latest\n- src: https://q.io/a/three:3\n");
  auto runner = skopeo({{"docker://q.io/a/one:1", layersJson({kL1, kL2})},
                        {"docker://q.io/a/two:latest", layersJson({kL2})},
                        {"docker://q.io/a/three:3", layersJson({kL1})}});
  f.opts.source = true;
  const std::string out = f.run(runner);
  EXPECT_EQ(out,
            "checking the image [q.io/a/one:1] (1 of 3)\n"
            "checking the image [q.io/a/two:latest] (2 of 3)\n"
            "checking the image [https://q.io/a/three:3] (3 of 3)\n");
  ASSERT_EQ(runner.calls().size(), 3u);
  EXPECT_EQ(runner.argvs()[0], (std::vector<std::string>{"skopeo", "inspect", "docker://q.io/a/one:1", "--override-arch",
                                                        "amd64", "--override-os", "linux"}));
  EXPECT_EQ(runner.calls()[0].kind, FakeRunner::Kind::ExecAndGet);
  // The scheme is not part of the name looked up; the cache keeps the text as written.
  EXPECT_EQ(runner.argvs()[2][2], "docker://q.io/a/three:3");
  // Entries are written with sorted keys and the layers joined by "|". The second and third had no
  // dest and gain none.
  EXPECT_EQ(testsupport::readFile(f.dir / "map.yaml"),
            "- dest: d/one:1\n  src: q.io/a/one:1\n  srcLayers: " + kL1 + "|" + kL2 +
                "\n- src: q.io/a/two:latest\n  srcLayers: " + kL2 + "\n- src: https://q.io/a/three:3\n  srcLayers: " +
                kL1 + "\n");
  EXPECT_EQ(testsupport::readFile(f.dir / "cache.yaml"), "https://q.io/a/three:3: " + kL1 + "\nq.io/a/one:1: " + kL1 +
                                                             "|" + kL2 + "\nq.io/a/two:latest: " + kL2 + "\n");
  struct stat st;
  ASSERT_EQ(::stat((f.dir / "cache.yaml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A complete first run: nothing more to do.
  FakeRunner none;
  // Each entry has its srcLayers by now, so there is neither a lookup nor a progress line.
  EXPECT_EQ(f.run(none), "");
  EXPECT_TRUE(none.calls().empty());

  // Cleared layers: the cache answers, except for "latest".
  testsupport::writeFile(f.dir / "map.yaml", "- src: q.io/a/one:1\n- src: q.io/a/two:latest\n");
  // The table knows just the "latest" image, so an unwanted lookup of one:1 would show in the call
  // count. The reply changes from kL2 to kL1 to make the refreshed cache entry visible.
  auto again = skopeo({{"docker://q.io/a/two:latest", layersJson({kL1})}});
  f.run(again);
  ASSERT_EQ(again.calls().size(), 1u);
  EXPECT_EQ(again.argvs()[0][2], "docker://q.io/a/two:latest");
  EXPECT_NE(testsupport::readFile(f.dir / "cache.yaml").find("q.io/a/two:latest: " + kL1), std::string::npos);
}

// The first entry already has layers and is passed over without a line. The others fail in turn on
// an unknown image, an upper-case name, an empty layer list and a reply that is not JSON. Numbers
// follow the place in the list, so output starts at 2 of 5, and one failure does not stop the
// rest.
TEST(ImageCheck, FailedLookupsLeaveLayersEmpty) {
  Fixture f("- src: q.io/a/ok:1\n  srcLayers: " + kL1 + "\n- src: q.io/a/gone:1\n- src: Q.io/UPPER:1\n- src: q.io/a/empty:1\n"
            "- src: q.io/a/junk:1\n");
  auto runner = skopeo({{"docker://q.io/a/empty:1", layersJson({})}, {"docker://q.io/a/junk:1", "not json"}});
  f.opts.source = true;
  const std::string out = f.run(runner);
  EXPECT_EQ(out,
            "checking the image [q.io/a/gone:1] (2 of 5)\n"
            ". manifest unknown: exit status 1\n"
            "unable to get the layers for q.io/a/gone:1\n"
            "checking the image [Q.io/UPPER:1] (3 of 5)\n"
            "invalid reference format: repository name must be lowercase\n"
            "checking the image [q.io/a/empty:1] (4 of 5)\n"
            "unable to get the layers for q.io/a/empty:1\n"
            "checking the image [q.io/a/junk:1] (5 of 5)\n"
            "invalid character 'o' in literal null (expecting 'u')\n"
            "unable to get the layers for q.io/a/junk:1\n");
  // The three calls are for gone, empty and junk.
  EXPECT_EQ(runner.calls().size(), 3u);  // the unparsable reference is never looked up
  // Failed lookups are not cached, which would otherwise keep later runs from asking again.
  EXPECT_EQ(testsupport::readFile(f.dir / "cache.yaml"), "{}\n");
}

TEST(ImageCheck, DestinationPassWritesTheRenderedName) {
  Fixture f(
      "- src: q.io/acme/api:1.4\n"
      "  dest: '{{ dockerHost . \"q.io\" }}/{{ dockerRepoPrefix . \"acme\" }}/api:1.4'\n");
  f.opts.destination = true;
  // The stray slashes are deliberate: "reg:5000/" and "/site/" still join to
  // "reg:5000/site/api:1.4".
  f.opts.image.destHost = "reg:5000/";
  f.opts.image.destPrefix = "/site/";
  auto runner = skopeo({{"docker://reg:5000/site/api:1.4", layersJson({kL1})}});
  EXPECT_EQ(f.run(runner), "checking the image [reg:5000/site/api:1.4] (1 of 1)\n");
  // The rendered name replaces the template in the file, and the layers found go to destLayers
  // instead of srcLayers.
  EXPECT_EQ(testsupport::readFile(f.dir / "map.yaml"),
            "- dest: reg:5000/site/api:1.4\n  destLayers: " + kL1 + "\n  src: q.io/acme/api:1.4\n");
  // Another host later renders the written name unchanged.
  f.opts.image.destHost = "other:1";
  FakeRunner none;
  // destLayers is filled by now, so the changed host leads to no lookup.
  EXPECT_EQ(f.run(none), "");
}

// With neither pass switched on nothing is looked up, yet both files are written: empty layer
// fields vanish from the mapping, and the cache becomes an empty map.
TEST(ImageCheck, NoPassRewritesInWrittenForm) {
  Fixture f("- srcLayers: ''\n  src: a/b:1\n  destLayers: ''\n");
  FakeRunner none;
  EXPECT_EQ(f.run(none), "");
  EXPECT_EQ(testsupport::readFile(f.dir / "map.yaml"), "- src: a/b:1\n");
  EXPECT_EQ(testsupport::readFile(f.dir / "cache.yaml"), "{}\n");
}

// Input that cannot be used stops the run with the abort code: a mapping that is not a list, a
// cache that is not a map, and a dest template with an unknown function.
TEST(ImageCheck, Aborts) {
  struct Case {
    std::string mapping, cache;
    bool dest;
    std::string want;
  } cases[] = {
      {"src: a\n", "", false, "json: cannot unmarshal object into Go value of type []*cmd.ImageInfo"},
      {"- src: a/b:1\n", "[1]\n", false, "json: cannot unmarshal array into Go value of type map[string]string"},
      {"- src: a/b:1\n  dest: '{{ nosuch }}'\n", "", true, "Error while resolving the template {{ nosuch }}: template: base:1: function \"nosuch\" not defined"},
  };
  for (const auto& c : cases) {
    Fixture f(c.mapping);
    // An empty cache text means that no cache file is created at all.
    if (!c.cache.empty()) testsupport::writeFile(f.dir / "cache.yaml", c.cache);
    // The template row needs the destination pass, which renders dest.
    f.opts.destination = c.dest;
    FakeRunner none;
    f.run(none, false);
    EXPECT_EQ(f.last.code(), transfer::kAbortCode);
    EXPECT_NE(f.last.message().find(c.want), std::string::npos) << f.last.message();
    // A successful run rewrites the mapping even without a pass, so identical bytes show that the
    // abort came before the write.
    EXPECT_EQ(testsupport::readFile(f.dir / "map.yaml"), c.mapping);  // untouched
  }
}

}  // namespace
