// image generate: selection, names, lists, the skopeo script and its run.
#include <gtest/gtest.h>

#include <sstream>

#include "support/fake_runner.h"
#include "support/test_support.h"
#include "transfer/generate.h"
#include "transfer/stop.h"

namespace {

using testsupport::FakeRunner;
using testsupport::TempDir;

const char* kMapping =
    "- src: q.io/acme/api:1.4\n"
    "  dest: '{{ dockerHost . \"q.io\" }}/{{ dockerRepoPrefix . \"acme\" }}/{{ dockerImageName . \"api\" }}:{{ "
    "dockerImageTag . \"api\" \"1.4\" \"-\" }}'\n"
    "- src: q.io/acme/same:1\n  dest: q.io/acme/same:1\n  srcLayers: sha256:1\n  destLayers: sha256:1\n"
    "- src: q.io/acme/web:2\n  dest: q.io/acme/web:2\n  srcLayers: sha256:1\n  destLayers: sha256:2\n";

struct Fixture {
  TempDir dir;
  transfer::GenerateOptions opts;
  Fixture() {
    testsupport::writeFile(dir / "map.yaml", kMapping);
    opts.image.mappingFile = dir / "map.yaml";
    opts.image.destHost = "reg:5000/";
    opts.image.destPrefix = "site";
    opts.scriptPath = dir / "skopeo-exec";
  }
  // Each call collects output in its own stream, so texts of successive runs never mix. The check
  // also makes success part of every test that comes through here, even when the script itself
  // fails; error() is read only when there is an error.
  std::string run(FakeRunner& runner) {
    std::ostringstream out;
    auto st = transfer::runGenerate(runner, opts, out);
    EXPECT_TRUE(st) << (st ? "" : st.error().message());
    return out.str();
  }
};

TEST(ImageGenerate, ListsAndScript) {
  Fixture f;
  FakeRunner runner;
  EXPECT_EQ(f.run(runner), "");  // no output flag: nothing printed
  f.opts.listSrc = true;
  f.opts.skopeo = true;
  f.opts.execute = true;
  // The entry "same" is missing because its srcLayers and destLayers are equal, while "web"
  // differs in them and "api" has none, so both stay. Listing wins over skopeo and execute, which
  // are set here too: further down no call is recorded and no script file exists.
  EXPECT_EQ(f.run(runner), "q.io/acme/api:1.4\nq.io/acme/web:2\n\n");
  f.opts.listSrc = false;
  f.opts.listDest = true;
  EXPECT_EQ(f.run(runner), "reg:5000/site/api:1.4\nq.io/acme/web:2\n\n");
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_FALSE(testsupport::exists(f.dir / "skopeo-exec"));

  f.opts.listDest = false;
  f.opts.execute = false;
  f.opts.image.monoRepo = true;
  f.opts.srcHost = "mirror:1/";
  // The mapping's api destination is a template, so srcHost replaces its source host; web has a
  // plain destination and keeps q.io. With monoRepo the image name renders empty and moves into
  // the tag, giving ":api-1.4". The "of 2" counts selected images, not the three entries in the
  // file.
  EXPECT_EQ(f.run(runner),
            "echo 'mirror:1/acme/api:1.4 -> reg:5000/site/:api-1.4 (1 of 2)'\n"
            "skopeo copy --override-arch amd64 --override-os linux docker://mirror:1/acme/api:1.4 "
            "docker://reg:5000/site/:api-1.4\n\n"
            "echo 'q.io/acme/web:2 -> q.io/acme/web:2 (2 of 2)'\n"
            "skopeo copy --override-arch amd64 --override-os linux docker://q.io/acme/web:2 "
            "docker://q.io/acme/web:2\n\n\n");
}

TEST(ImageGenerate, ExecRunsTheScriptWithTheShell) {
  Fixture f;
  f.opts.skopeo = true;
  f.opts.execute = true;
  f.opts.insecure = true;
  // Every call answers with exit status 3, to show that a failing script is reported in the output
  // while runGenerate itself still succeeds.
  FakeRunner runner([](const FakeRunner::Call&) { return FakeRunner::Reply{"", "", 3, {}}; });
  const std::string out = f.run(runner);
  const std::string script = testsupport::readFile(f.dir / "skopeo-exec");
  EXPECT_EQ(out.substr(0, script.size() + 1), script + "\n");
  EXPECT_NE(script.find(" docker://reg:5000/site/api:1.4 --dest-tls-verify=false --src-tls-verify=false\n"),
            std::string::npos);
  ASSERT_EQ(runner.calls().size(), 1u);
  EXPECT_EQ(runner.calls()[0].kind, FakeRunner::Kind::ExecOnly);
  EXPECT_EQ(runner.argvs()[0], (std::vector<std::string>{"sh", "-c", f.dir / "skopeo-exec"}));
  // The printed command carries the path held in the recorded call, so the expectation is built
  // from that call and not from a fixed location of sh.
  EXPECT_NE(out.find("running the command " + runner.calls()[0].cmd.path + " -c " + f.dir / "skopeo-exec" + " \n"),
            std::string::npos);
  EXPECT_NE(out.find("command terminated with error \nexit status 3\n"), std::string::npos) << out;

  // An unwritable script file: the script again and the reason, no run.
  f.opts.scriptPath = f.dir / "missing/dir/script";
  // A fresh runner starts with no recorded calls, so an empty list proves that nothing ran after
  // the failed open.
  FakeRunner none;
  const std::string out2 = f.run(none);
  EXPECT_TRUE(none.calls().empty());
  EXPECT_NE(out2.find("unable to create the file at " + f.dir / "missing/dir/script" + " due to open "),
            std::string::npos);
}

TEST(ImageGenerate, HostileNamesStayOneWord) {
  TempDir dir;
  // A source that tries to break out of its quotes reaches the fake skopeo as one argument.
  testsupport::writeFile(dir / "map.yaml", "- src: \"q.io/a'; touch pwned; echo '/b:1\"\n  dest: d/b:1\n");
  testsupport::writeFile(dir / "skopeo", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/args\"\n", 0755);
  transfer::GenerateOptions opts;
  opts.image.mappingFile = dir / "map.yaml";
  opts.skopeo = true;
  std::ostringstream out;
  FakeRunner runner;
  ASSERT_TRUE(transfer::runGenerate(runner, opts, out));
  auto r = testsupport::runProgram({"sh", "-c", out.str()}, {{{"PATH", dir.path() + ":/usr/bin:/bin"}}, dir.path(), ""});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(testsupport::exists(dir / "pwned"));
  EXPECT_EQ(testsupport::readFile(dir / "args"),
            "copy\n--override-arch\namd64\n--override-os\nlinux\ndocker://q.io/a'; touch pwned; echo '/b:1\ndocker://d/b:1\n");
}

TEST(ImageGenerate, BadTemplateAborts) {
  TempDir dir;
  testsupport::writeFile(dir / "map.yaml", "- src: a/b:1\n  dest: '{{ .missing.key }}'\n");
  transfer::GenerateOptions opts;
  opts.image.mappingFile = dir / "map.yaml";
  opts.skopeo = true;
  FakeRunner runner;
  std::ostringstream out;
  auto st = transfer::runGenerate(runner, opts, out);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code(), transfer::kAbortCode);
  EXPECT_EQ(st.error().message().rfind("Error while resolving the template {{ .missing.key }}: template: base:", 0), 0u);
  // The failure must leave no partial script behind in the output.
  EXPECT_EQ(out.str(), "");
}

}  // namespace
