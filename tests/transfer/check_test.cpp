// image check with a scripted skopeo: what is looked up, what is cached and
// what is written back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "support/fake_runner.h"
#include "support/test_support.h"
#include "transfer/digest_check.h"
#include "transfer/stop.h"

namespace {

using testsupport::FakeRunner;
using testsupport::TempDir;

// Two well-formed digests, "sha256:" and 64 hex digits, that differ in each digit, so a swapped or
// joined value shows at once in the expected text.
const std::string kL1 = "sha256:" + std::string(64, '1');
const std::string kL2 = "sha256:" + std::string(64, '2');

// skopeo answers from a table keyed by the "docker://" argument; a missing
// key fails like an unknown manifest.
FakeRunner skopeo(std::map<std::string, std::string> replies) {
  return FakeRunner([replies](const FakeRunner::Call& c) {
    auto it = replies.find(c.cmd.args.at(2));
    // The fields are out, err, code and startError. The empty last one means the program did start
    // and then exited with 1, which is a different failure from one that cannot start.
    if (it == replies.end()) return FakeRunner::Reply{"", "manifest unknown", 1, {}};
    return FakeRunner::Reply{it->second, "", 0, {}};
  });
}

// Builds the part of an inspect answer that these tests need. For {a, b} the loop adds "a" without
// a comma and then ,"b", giving {"Name":"x","Layers":["a","b"]}; an empty list gives "Layers":[],
// which the tests use as an answer without layers. Nothing is escaped, so the layers must not hold
// quotes or backslashes.
std::string layersJson(const std::vector<std::string>& layers) {
  std::string s = R"({"Name":"x","Layers":[)";
  for (std::size_t i = 0; i < layers.size(); ++i) s += (i ? ",\"" : "\"") + layers[i] + "\"";
  return s + "]}";
}

// One check in its own temporary directory. The options are public so that a test can change them
// between runs, and a second run on the same fixture starts from the mapping and cache files that
// the first one left behind.
struct Fixture {
  TempDir dir;
  transfer::CheckOptions opts;
  Fixture(const std::string& mapping) {
    testsupport::writeFile(dir / "map.yaml", mapping);
    opts.image.mappingFile = dir / "map.yaml";
    // Only the path is set. The file does not exist yet, so a first run starts without a cache
    // unless the test writes one.
    opts.digestCacheFile = dir / "cache.yaml";
  }
  // Returns the printed text on failure too, since several tests check what was printed before an
  // error. The outcome is checked with EXPECT because gtest's ASSERT macros need a function that
  // returns void.
  std::string run(FakeRunner& runner, bool expectOk = true) {
    std::ostringstream out;
    auto st = transfer::runCheck(runner, opts, out);
    // The error is read only when there is one: if a run succeeds where a failure was expected, st
    // holds no error to print.
    EXPECT_EQ(static_cast<bool>(st), expectOk) << (st ? "" : st.error().message());
    if (!st) last = st.error();
    return out.str();
  }
  // The error of the latest failing run. A later success does not clear it, so look at it only
  // after a run that was expected to fail.
  plinthor::Error last;
};

TEST(ImageCheck, SourcePassLooksUpCachesAndResumes) {
  // Three forms of a source name: one with a destination that this pass must carry over unchanged,
  // one tagged "latest", and one written with a scheme.
  Fixture f("- src: q.io/a/one:1\n  dest: d/one:1\n- src: q.io/a/two:latest\n- src: https://q.io/a/three:3\n");
  auto runner = skopeo({{"docker://q.io/a/one:1", layersJson({kL1, kL2})},
                        {"docker://q.io/a/two:latest", layersJson({kL2})},
                        {"docker://q.io/a/three:3", layersJson({kL1})}});
  f.opts.source = true;
  f.opts.run.jobs = 1;  // one after another: the calls in mapping order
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
  // Keys come back in alphabetical order, whatever order they were written in, and several layers
  // are joined with "|" in the order skopeo listed them. The first entry's destination is kept
  // although its layers were not asked for.
  EXPECT_EQ(testsupport::readFile(f.dir / "map.yaml"),
            "- dest: d/one:1\n  src: q.io/a/one:1\n  srcLayers: " + kL1 + "|" + kL2 +
                "\n- src: q.io/a/two:latest\n  srcLayers: " + kL2 + "\n- src: https://q.io/a/three:3\n  srcLayers: " +
                kL1 + "\n");
  EXPECT_EQ(testsupport::readFile(f.dir / "cache.yaml"), "https://q.io/a/three:3: " + kL1 + "\nq.io/a/one:1: " + kL1 +
                                                             "|" + kL2 + "\nq.io/a/two:latest: " + kL2 + "\n");
  struct stat st;
  ASSERT_EQ(::stat((f.dir / "cache.yaml").c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds, leaving the permissions alone.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A complete first run: nothing more to do.
  FakeRunner none;
  // A FakeRunner without a handler would answer a stray lookup with success and no output, so the
  // empty call list is checked as well as the empty text.
  EXPECT_EQ(f.run(none), "");
  EXPECT_TRUE(none.calls().empty());

  // Cleared layers: the cache answers, except for "latest".
  testsupport::writeFile(f.dir / "map.yaml", "- src: q.io/a/one:1\n- src: q.io/a/two:latest\n");
  // This time "latest" has other layers (kL1, before it was kL2), so the result tells a fresh
  // answer from the cached one. The table has no entry for one:1; a lookup of it would fail and
  // also raise the call count.
  auto again = skopeo({{"docker://q.io/a/two:latest", layersJson({kL1})}});
  f.run(again);
  ASSERT_EQ(again.calls().size(), 1u);
  EXPECT_EQ(again.argvs()[0][2], "docker://q.io/a/two:latest");
  // The fresh answer replaces the older value in the cache file, although that value was not used
  // to answer the entry.
  EXPECT_NE(testsupport::readFile(f.dir / "cache.yaml").find("q.io/a/two:latest: " + kL1), std::string::npos);
}

// Entry 1 already has its layers and is passed over, yet it keeps its number, so the text starts
// at "(2 of 5)". The other four fail in different ways, and the run as a whole still succeeds.
TEST(ImageCheck, FailedLookupsLeaveLayersEmpty) {
  Fixture f("- src: q.io/a/ok:1\n  srcLayers: " + kL1 + "\n- src: q.io/a/gone:1\n- src: Q.io/UPPER:1\n- src: q.io/a/empty:1\n"
            "- src: q.io/a/junk:1\n");
  // Two answers come from a program that exits with 0: one has no layers, the other is not JSON.
  // The missing key for gone:1 adds the case of a failing exit code.
  auto runner = skopeo({{"docker://q.io/a/empty:1", layersJson({})}, {"docker://q.io/a/junk:1", "not json"}});
  f.opts.source = true;
  const std::string out = f.run(runner);
  // For "not json" the parser takes the n as the start of null and stops at the o, where a u
  // should follow. The name with capitals gets its format error alone, without the "unable to get
  // the layers" line that follows the other failures.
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
  EXPECT_EQ(runner.calls().size(), 3u);  // the unparsable reference is never looked up
  // Failures are not cached, so a later run can ask again. The known layers of ok:1 are missing
  // here too: the cache takes up looked-up answers, not values that were already in the mapping.
  EXPECT_EQ(testsupport::readFile(f.dir / "cache.yaml"), "{}\n");
}

// The stray slashes in the host and the prefix are there on purpose: "reg:5000/" and "/site/" must
// still join to reg:5000/site/api:1.4, without doubled slashes.
TEST(ImageCheck, DestinationPassWritesTheRenderedName) {
  Fixture f(
      "- src: q.io/acme/api:1.4\n"
      "  dest: '{{ dockerHost . \"q.io\" }}/{{ dockerRepoPrefix . \"acme\" }}/api:1.4'\n");
  f.opts.destination = true;
  f.opts.image.destHost = "reg:5000/";
  f.opts.image.destPrefix = "/site/";
  auto runner = skopeo({{"docker://reg:5000/site/api:1.4", layersJson({kL1})}});
  EXPECT_EQ(f.run(runner), "checking the image [reg:5000/site/api:1.4] (1 of 1)\n");
  // The rendered name replaces the template in the mapping, so the recorded layers stay beside the
  // exact name they were looked up for.
  EXPECT_EQ(testsupport::readFile(f.dir / "map.yaml"),
            "- dest: reg:5000/site/api:1.4\n  destLayers: " + kL1 + "\n  src: q.io/acme/api:1.4\n");
  // Another host later renders the written name unchanged.
  f.opts.image.destHost = "other:1";
  FakeRunner none;
  // No template call is left for the new host to change, and destLayers is filled, so there is
  // nothing to look up or print.
  EXPECT_EQ(f.run(none), "");
}

// With neither pass asked for, the files are written all the same: empty layer fields are dropped
// from the mapping, and the cache appears as an empty map.
TEST(ImageCheck, NoPassRewritesInWrittenForm) {
  Fixture f("- srcLayers: ''\n  src: a/b:1\n  destLayers: ''\n");
  FakeRunner none;
  EXPECT_EQ(f.run(none), "");
  EXPECT_EQ(testsupport::readFile(f.dir / "map.yaml"), "- src: a/b:1\n");
  EXPECT_EQ(testsupport::readFile(f.dir / "cache.yaml"), "{}\n");
}

TEST(ImageCheck, Aborts) {
  // An empty cache field means that no cache file is written at all, not that an empty one is. The
  // three cases break the mapping's shape, the cache's shape and a destination template.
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
    if (!c.cache.empty()) testsupport::writeFile(f.dir / "cache.yaml", c.cache);
    f.opts.destination = c.dest;
    FakeRunner none;
    f.run(none, false);
    EXPECT_EQ(f.last.code(), transfer::kAbortCode);
    // A search rather than a comparison, so the test leaves open what surrounds the wanted text in
    // the message.
    EXPECT_NE(f.last.message().find(c.want), std::string::npos) << f.last.message();
    // Compared with the original text byte for byte: an abort must come before the mapping is
    // written back, or the user's templates would be lost with the failed run.
    EXPECT_EQ(testsupport::readFile(f.dir / "map.yaml"), c.mapping);  // untouched
  }
}

// A mapping that exercises every way an entry gets its layers: cached,
// looked up, the same reference twice (found, and failing), "latest" twice,
// an unparsable name, known layers, a scheme, and a destination side that
// shares references with the source side.
const std::string kMixed =
    "- src: q.io/a/one:1\n  dest: '{{ dockerHost . \"q.io\" }}/a/one:1'\n"
    "- src: q.io/a/two:2\n  dest: '{{ dockerHost . \"q.io\" }}/a/two:2'\n"
    "- src: q.io/a/one:1\n  dest: '{{ dockerHost . \"q.io\" }}/a/gone:1'\n"
    "- src: q.io/a/gone:1\n  dest: '{{ dockerHost . \"q.io\" }}/a/cached:1'\n"
    "- src: q.io/a/new:latest\n  dest: '{{ dockerHost . \"q.io\" }}/a/new:latest'\n"
    "- src: q.io/a/gone:1\n  dest: d/known:1\n  destLayers: " + kL2 + "\n"
    "- src: Q.io/Bad:1\n  dest: '{{ dockerHost . \"q.io\" }}/a/one:1'\n"
    "- src: q.io/a/new:latest\n  srcLayers: " + kL1 + "\n"
    "- src: q.io/a/new:latest\n"
    "- src: https://q.io/a/two:2\n  dest: '{{ dockerHost . \"q.io\" }}/a/three:3'\n"
    "- src: q.io/a/cached:1\n  dest: '{{ dockerHost . \"q.io\" }}/a/emptycache:1'\n"
    "- src: q.io/a/three:3\n";

// skopeo with the table of `skopeo()`, each answer after a delay that
// differs per reference (so that lookups run at once finish out of order),
// counting the inspects of each reference.
struct SlowSkopeo {
  // Fill this before the run starts. The handler reads it without a lock, which holds only as long
  // as nothing changes it while lookups are under way.
  std::map<std::string, std::string> replies;
  // Guarded by mu during a run; the tests read it without the lock once the run has returned.
  std::map<std::string, int> counts;
  std::mutex mu;
  // The handler keeps a pointer to this object, so the object must stay where it is. The mutex
  // member sees to that, since it makes the struct impossible to copy or move.
  FakeRunner runner{[this](const FakeRunner::Call& c) {
    const std::string& ref = c.cmd.args.at(2);
    {
      // The inner block frees the lock before the sleep. Held any longer, it would make the
      // lookups wait for each other, and they would no longer finish out of order.
      std::lock_guard lock(mu);
      ++counts[ref];
    }
    // Gives 0 to 24 milliseconds, the same for each lookup of one reference within a test process.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::hash<std::string>{}(ref) % 25));
    auto it = replies.find(ref);
    if (it == replies.end()) return FakeRunner::Reply{"", "manifest unknown", 1, {}};
    return FakeRunner::Reply{it->second, "", 0, {}};
  }};
};

TEST(ImageCheck, ManyAtOnceDoesWhatOneAfterAnotherDoes) {
  // What a run leaves for its user, plus the number of lookups per reference; the test compares
  // every field between job counts.
  struct Outcome {
    std::string out, mapping, cache;
    std::map<std::string, int> counts;
  };
  // Each call starts from a new directory with the same mapping and cache, so that one run's
  // results cannot spare the next run its lookups.
  auto check = [](std::size_t jobs) {
    Fixture f(kMixed);
    // The cache holds layers for cached:1, which must answer without a lookup, and for new:latest,
    // which must be looked up in spite of them.
    testsupport::writeFile(f.dir / "cache.yaml",
                           "q.io/a/cached:1: " + kL2 + "\nq.io/a/emptycache:1: ''\nq.io/a/new:latest: " + kL2 + "\n");
    f.opts.source = f.opts.destination = true;
    f.opts.image.destHost = "r.io";
    f.opts.run.jobs = jobs;
    SlowSkopeo skopeo;
    skopeo.replies = {{"docker://q.io/a/one:1", layersJson({kL1, kL2})}, {"docker://q.io/a/two:2", layersJson({kL2})},
                      {"docker://q.io/a/new:latest", layersJson({kL1})}, {"docker://r.io/a/one:1", layersJson({kL1})},
                      {"docker://r.io/a/three:3", layersJson({kL2, kL1})}, {"docker://r.io/a/new:latest", layersJson({})},
                      {"docker://q.io/a/three:3", layersJson({kL2})}, {"docker://r.io/a/emptycache:1", layersJson({kL1})}};
    Outcome o;
    o.out = f.run(skopeo.runner);
    o.mapping = testsupport::readFile(f.dir / "map.yaml");
    o.cache = testsupport::readFile(f.dir / "cache.yaml");
    o.counts = skopeo.counts;
    return o;
  };
  // The run with one job is checked in detail here and then serves as the model for the parallel
  // ones.
  const Outcome one = check(1);
  // A reference is looked up once per pass when found, again after a
  // failure; "latest" every time its layers are unknown; a cached value
  // never; the same name with a scheme is another key.
  EXPECT_EQ(one.counts, (std::map<std::string, int>{{"docker://q.io/a/one:1", 1},
                                                    {"docker://q.io/a/two:2", 2},
                                                    {"docker://q.io/a/gone:1", 2},
                                                    {"docker://q.io/a/new:latest", 2},
                                                    {"docker://q.io/a/three:3", 1},
                                                    {"docker://r.io/a/one:1", 1},
                                                    {"docker://r.io/a/two:2", 1},
                                                    {"docker://r.io/a/gone:1", 1},
                                                    {"docker://r.io/a/new:latest", 1},
                                                    {"docker://r.io/a/three:3", 1},
                                                    {"docker://r.io/a/cached:1", 1},
                                                    {"docker://r.io/a/emptycache:1", 1}}));
  // Entries 4 and 6 share this failing reference. The sixth must report its own failure under its
  // own number instead of being dropped as a repeat.
  EXPECT_NE(one.out.find("checking the image [q.io/a/gone:1] (6 of 12)\n. manifest unknown: exit status 1\n"
                         "unable to get the layers for q.io/a/gone:1\n"),
            std::string::npos)
      << one.out;
  EXPECT_NE(one.cache.find("https://q.io/a/two:2: " + kL2 + "\n"), std::string::npos) << one.cache;
  // The largest count exceeds the 12 entries of the mapping, so the case of more jobs than work is
  // covered as well.
  for (std::size_t jobs : {2, 6, 16}) {
    const Outcome many = check(jobs);
    EXPECT_EQ(many.out, one.out) << jobs;
    EXPECT_EQ(many.mapping, one.mapping) << jobs;
    EXPECT_EQ(many.cache, one.cache) << jobs;
    EXPECT_EQ(many.counts, one.counts) << jobs;
  }
}

// skopeo that fails with `failures` (in turn) before it answers.
FakeRunner flaky(std::vector<FakeRunner::Reply> failures, std::string answer, std::shared_ptr<std::atomic<int>> calls) {
  // Everything is copied into the handler, but the counter is a shared pointer, so the test reads
  // the same number that the handler raises.
  return FakeRunner([=](const FakeRunner::Call&) {
    // The value before the increment is the index of this call: with two failures, calls 0 and 1
    // get them and call 2 gets the answer.
    const int n = (*calls)++;
    if (n < static_cast<int>(failures.size())) return failures[static_cast<std::size_t>(n)];
    return FakeRunner::Reply{answer, "", 0, {}};
  });
}

TEST(ImageCheck, RetriesOnlyWhatCanHeal) {
  const FakeRunner::Reply reset{"", "time=\"x\" level=fatal msg=\"reading manifest: read: connection reset by peer\"\n",
                                1, {}};
  // Both messages speak of "reading manifest", so those words cannot decide whether to retry. The
  // cause at the end differs: a reset connection may pass, an unknown manifest will not.
  const FakeRunner::Reply unknown{"", "msg=\"reading manifest 9 in q.io/a/one: manifest unknown\"\n", 1, {}};
  struct Case {
    const char* name;
    // Extra tries after the first, so 2 allows three calls in all and the text counts "attempt 2
    // of 3" and "attempt 3 of 3".
    int retries;
    std::vector<FakeRunner::Reply> failures;
    int wantCalls;
    // In a retry line the newline that ends the program's message shows as a space, which keeps
    // the notice on one line; the final failure keeps the newline.
    std::string wantOut;
  } cases[] = {
      {"healed", 2, {reset, reset}, 3,
       "checking the image [q.io/a/one:1] (1 of 1)\n"
       "retrying [q.io/a/one:1] (attempt 2 of 3) in 0.0s: . time=\"x\" level=fatal msg=\"reading manifest: read: "
       "connection reset by peer\" : exit status 1\n"
       "retrying [q.io/a/one:1] (attempt 3 of 3) in 0.0s: . time=\"x\" level=fatal msg=\"reading manifest: read: "
       "connection reset by peer\" : exit status 1\n"},
      {"out of tries", 1, {reset, reset}, 2,
       "checking the image [q.io/a/one:1] (1 of 1)\n"
       "retrying [q.io/a/one:1] (attempt 2 of 2) in 0.0s: . time=\"x\" level=fatal msg=\"reading manifest: read: "
       "connection reset by peer\" : exit status 1\n"
       ". time=\"x\" level=fatal msg=\"reading manifest: read: connection reset by peer\"\n: exit status 1\n"
       "unable to get the layers for q.io/a/one:1\n"},
      {"no retries", 0, {reset}, 1,
       "checking the image [q.io/a/one:1] (1 of 1)\n"
       ". time=\"x\" level=fatal msg=\"reading manifest: read: connection reset by peer\"\n: exit status 1\n"
       "unable to get the layers for q.io/a/one:1\n"},
      {"permanent", 5, {unknown}, 1,
       "checking the image [q.io/a/one:1] (1 of 1)\n"
       ". msg=\"reading manifest 9 in q.io/a/one: manifest unknown\"\n: exit status 1\n"
       "unable to get the layers for q.io/a/one:1\n"},
  };
  for (const auto& c : cases) {
    Fixture f("- src: q.io/a/one:1\n");
    f.opts.source = true;
    f.opts.run.retry.retries = c.retries;
    // Keeps the test fast, and small enough that both waits print as "0.0s" in the expected text.
    f.opts.run.retry.firstWait = std::chrono::milliseconds(1);
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto runner = flaky(c.failures, layersJson({kL1}), calls);
    EXPECT_EQ(f.run(runner), c.wantOut) << c.name;
    EXPECT_EQ(calls->load(), c.wantCalls) << c.name;
    // More calls than failures means that one call got the answer: 3 calls against 2 failures in
    // the first case, but 2 against 2 and 1 against 1 in the others.
    const bool healed = c.wantCalls > static_cast<int>(c.failures.size());
    EXPECT_EQ(testsupport::readFile(f.dir / "map.yaml"),
              healed ? "- src: q.io/a/one:1\n  srcLayers: " + kL1 + "\n" : "- src: q.io/a/one:1\n")
        << c.name;
  }
}

// A template that does not render stops the destination pass after the
// lookups before it, with or without other lookups in flight.
TEST(ImageCheck, BadTemplateStopsTheDestinationPassInOrder) {
  // Six jobs exceed the four entries, so the lookup after the bad template could start early if
  // nothing held it back.
  for (std::size_t jobs : {1, 6}) {
    Fixture f("- src: a/b:1\n  dest: q.io/a/one:1\n- src: a/c:1\n  dest: q.io/a/two:2\n- src: a/d:1\n  dest: '{{ nosuch }}'\n"
              "- src: a/e:1\n  dest: q.io/a/three:3\n");
    f.opts.destination = true;
    f.opts.run.jobs = jobs;
    SlowSkopeo skopeo;
    skopeo.replies = {{"docker://q.io/a/one:1", layersJson({kL1})}, {"docker://q.io/a/two:2", layersJson({kL2})}};
    EXPECT_EQ(f.run(skopeo.runner, false),
              "checking the image [q.io/a/one:1] (1 of 4)\nchecking the image [q.io/a/two:2] (2 of 4)\n");
    EXPECT_EQ(f.last.code(), transfer::kAbortCode);
    // Two references counted means that three:3, which follows the bad template, was not looked up
    // with either number of jobs.
    EXPECT_EQ(skopeo.counts.size(), 2u);
    // The two lookups that succeeded are not saved: an aborted run writes no cache.
    EXPECT_FALSE(testsupport::exists(f.dir / "cache.yaml"));
  }
}

}  // namespace

