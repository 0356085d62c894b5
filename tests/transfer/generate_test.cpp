// image generate: selection, names, lists, the skopeo script and its run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "core/shell_quote.h"
#include "core/strings.h"

#include "support/fake_runner.h"
#include "support/test_support.h"
#include "transfer/generate.h"
#include "transfer/stop.h"

namespace {

using testsupport::FakeRunner;
using testsupport::TempDir;

// Three kinds of entry: api gets its destination from template functions, same has equal names and
// equal layers, and web has equal names but different layers. The tests expect same to be left out
// and web to stay, which is why the counts below say "of 2" for three entries.
const char* kMapping =
    "- src: q.io/acme/api:1.4\n"
    "  dest: '{{ dockerHost . \"q.io\" }}/{{ dockerRepoPrefix . \"acme\" }}/{{ dockerImageName . \"api\" }}:{{ "
    "dockerImageTag . \"api\" \"1.4\" \"-\" }}'\n"
    "- src: q.io/acme/same:1\n  dest: q.io/acme/same:1\n  srcLayers: sha256:1\n  destLayers: sha256:1\n"
    "- src: q.io/acme/web:2\n  dest: q.io/acme/web:2\n  srcLayers: sha256:1\n  destLayers: sha256:2\n";

// Options for a mapping in a directory of its own. A test changes flags between calls of run, and
// the other options carry over from call to call. The destination host ends in a slash, yet the
// expected names have a single one, as in reg:5000/site/api:1.4.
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
  // Also states that the run must succeed, so a test that expects an error status calls
  // runGenerate itself.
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
  // A list flag wins over skopeo and execute: the names come out with an empty line after them, no
  // script is written and the runner is not called.
  f.opts.listSrc = true;
  f.opts.skopeo = true;
  f.opts.execute = true;
  EXPECT_EQ(f.run(runner), "q.io/acme/api:1.4\nq.io/acme/web:2\n\n");
  f.opts.listSrc = false;
  f.opts.listDest = true;
  EXPECT_EQ(f.run(runner), "reg:5000/site/api:1.4\nq.io/acme/web:2\n\n");
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_FALSE(testsupport::exists(f.dir / "skopeo-exec"));

  f.opts.listDest = false;
  f.opts.execute = false;
  // With monoRepo the image name moves into the tag: api and 1.4 joined by the template's "-" give
  // :api-1.4, and nothing is left between the last slash and the colon. The source of api takes
  // srcHost in place of q.io, while web keeps both of its names.
  f.opts.image.monoRepo = true;
  f.opts.srcHost = "mirror:1/";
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
  // With one job the whole script is handed to the shell. The test with six jobs further down
  // covers the other way, where no shell is involved.
  f.opts.run.jobs = 1;
  // Exit status 3 must show up in the printed text. The status of runGenerate stays good, as run
  // checks.
  FakeRunner runner([](const FakeRunner::Call&) { return FakeRunner::Reply{"", "", 3, {}}; });
  const std::string out = f.run(runner);
  const std::string script = testsupport::readFile(f.dir / "skopeo-exec");
  // The script is printed before it is run, followed by one more newline.
  EXPECT_EQ(out.substr(0, script.size() + 1), script + "\n");
  EXPECT_NE(script.find(" docker://reg:5000/site/api:1.4 --dest-tls-verify=false --src-tls-verify=false\n"),
            std::string::npos);
  ASSERT_EQ(runner.calls().size(), 1u);
  EXPECT_EQ(runner.calls()[0].kind, FakeRunner::Kind::ExecOnly);
  // The shell gets the path of the script as its command, not the text of the script.
  EXPECT_EQ(runner.argvs()[0], (std::vector<std::string>{"sh", "-c", f.dir / "skopeo-exec"}));
  // Built from the path in the recorded call, so the test does not depend on where sh is
  // installed.
  EXPECT_NE(out.find("running the command " + runner.calls()[0].cmd.path + " -c " + f.dir / "skopeo-exec" + " \n"),
            std::string::npos);
  EXPECT_NE(out.find("command terminated with error \nexit status 3\n"), std::string::npos) << out;

  // An unwritable script file: the script again and the reason, no run.
  f.opts.scriptPath = f.dir / "missing/dir/script";
  // A new fake, because the first one already holds a call and this run must make none.
  FakeRunner none;
  const std::string out2 = f.run(none);
  EXPECT_TRUE(none.calls().empty());
  EXPECT_NE(out2.find("unable to create the file at " + f.dir / "missing/dir/script" + " due to open "),
            std::string::npos);
}

// Set unquoted or naively quoted into the script, this source would end the word at its first
// quote and run touch as a command of its own. The test lets a real shell read the script, so it
// checks the quoting by its effect and not by its spelling.
TEST(ImageGenerate, HostileNamesStayOneWord) {
  TempDir dir;
  // A source that tries to break out of its quotes reaches the fake skopeo as one argument.
  testsupport::writeFile(dir / "map.yaml", "- src: \"q.io/a'; touch pwned; echo '/b:1\"\n  dest: d/b:1\n");
  // Writes one argument per line into a file beside itself, so a name split in two would show as
  // an extra line. It needs the execute mode because the shell starts it as a program.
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

// The template reads a key that nothing defines. The run must end with the abort code and print
// nothing, so templates have to be resolved before the first output. Only the start of the message
// is compared, up to the template's name.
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
  EXPECT_EQ(out.str(), "");
}

// Six images copied by the tool itself, several at once: each image's text
// in mapping order, every failed copy reported in its place, the run failed
// only when the last copy fails (the script's status is its last command's).
TEST(ImageGenerate, ExecManyAtOnceCopiesEachImageInOrder) {
  TempDir dir;
  std::string mapping;
  for (const char* name : {"a", "gone", "flaky", "d", "e", "last"}) {
    mapping += std::string("- src: q.io/x/") + name + ":1\n  dest: '{{ dockerHost . \"q.io\" }}/x/" + name + ":1'\n";
  }
  testsupport::writeFile(dir / "map.yaml", mapping);
  transfer::GenerateOptions opts;
  opts.image.mappingFile = dir / "map.yaml";
  opts.image.destHost = "r.io";
  opts.skopeo = opts.execute = opts.insecure = true;
  opts.scriptPath = dir / "skopeo-exec";
  // As many jobs as images, so all six can be in flight together.
  opts.run.jobs = 6;
  // Keeps the test quick, and makes the wait in the retry line round to 0.0s.
  opts.run.retry.firstWait = std::chrono::milliseconds(1);

  for (bool lastFails : {false, true}) {
    std::atomic<int> flakyCalls{0};
    FakeRunner runner([&](const FakeRunner::Call& c) {
      // Word 6 is the source: skopeo, copy, --override-arch, amd64, --override-os and linux take
      // places 0 to 5.
      const std::string src = c.cmd.args.at(6);
      // A wait of 0 to 29 ms taken from the name, so that copies tend to finish in another order
      // than the mapping's.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::hash<std::string>{}(src) % 30));
      if (plinthor::contains(src, "gone") || (lastFails && plinthor::contains(src, "last"))) {
        return FakeRunner::Reply{"Getting image source signatures\n", "msg=\"manifest unknown\"\n", 1, {}};
      }
      // The first call for this image fails with an error that can heal and the second succeeds.
      // The counter is atomic because the pool may call the fake from several threads.
      if (plinthor::contains(src, "flaky") && flakyCalls++ == 0) {
        return FakeRunner::Reply{"", "msg=\"read: connection reset by peer\"\n", 1, {}};
      }
      return FakeRunner::Reply{"Copying " + src + "\n", "", 0, {}};
    });
    std::ostringstream out;
    // Holds in both rounds: when the last copy fails, that is told in the text and not by this
    // status.
    ASSERT_TRUE(transfer::runGenerate(runner, opts, out));
    const std::string script = testsupport::readFile(dir / "skopeo-exec");
    const std::string sh = process::GetCmd("sh", {}).path;
    // The line still names the shell and the script, although the copies are started without them,
    // so the text matches that of a run with one job.
    std::string want = script + "\nrunning the command " + sh + " -c " + dir / "skopeo-exec" + " \n";
    const char* names[] = {"a", "gone", "flaky", "d", "e", "last"};
    for (int i = 0; i < 6; ++i) {
      const std::string n = names[i];
      const std::string src = "q.io/x/" + n + ":1";
      want += src + " -> r.io/x/" + n + ":1 (" + std::to_string(i + 1) + " of 6)\n";
      if (n == "flaky") {
        // Three attempts are the first one and two retries. The text of the failed attempt appears
        // just inside this line, not as output of its own.
        want += "retrying [" + src + "] (attempt 2 of 3) in 0.0s: msg=\"read: connection reset by peer\": exit status 1\n";
      }
      // The standard output of a failed copy comes before its error output. No exit status follows
      // here, so a failure in the middle looks as it would in a script that carries on.
      if (n == "gone" || (lastFails && n == "last")) {
        want += "Getting image source signatures\nmsg=\"manifest unknown\"\n";
      } else {
        want += "Copying docker://" + src + "\n";
      }
    }
    if (lastFails) want += "command terminated with error \nexit status 1\n";
    EXPECT_EQ(out.str(), want);

    // Every copy ran skopeo itself, never a shell, with the words of the
    // script's copy line; the permanent failure was not tried again.
    EXPECT_EQ(runner.calls().size(), 7u);
    std::vector<std::string> copyLines;
    for (const std::string& line : testsupport::lines(script)) {
      if (plinthor::startsWith(line, "skopeo ")) copyLines.push_back(line);
    }
    ASSERT_EQ(copyLines.size(), 6u);
    for (const auto& call : runner.calls()) {
      EXPECT_EQ(call.kind, FakeRunner::Kind::Run);
      std::string line = "skopeo";
      // Quotes the arguments again as the script does, so they can be compared with its lines. The
      // calls are recorded in no fixed order, hence the search instead of a comparison by
      // position.
      for (std::size_t w = 1; w < call.cmd.args.size(); ++w) line += " " + plinthor::shellWord(call.cmd.args[w]);
      EXPECT_NE(std::find(copyLines.begin(), copyLines.end(), line), copyLines.end()) << line;
    }
  }
}

// The binary with a stand-in skopeo: --exec with six jobs prints what the
// script run by the shell prints (both streams taken together).
TEST(ImageGenerate, ExecManyAtOnceReadsAsTheScriptRun) {
  TempDir dir;
  std::string mapping;
  for (int i = 1; i <= 8; ++i) {
    const std::string name = i == 3 ? "gone" : "img" + std::to_string(i);
    mapping += "- src: q.io/x/" + name + ":1\n  dest: '{{ dockerHost . \"q.io\" }}/x/" + name + ":1'\n";
  }
  // Equal names and equal layers, so this entry is left out and the count stays at 8.
  mapping += "- src: q.io/x/same:1\n  dest: q.io/x/same:1\n  srcLayers: sha256:1\n  destLayers: sha256:1\n";
  testsupport::writeFile(dir / "map.yaml", mapping);
  testsupport::runProgram({"mkdir", "-p", dir / "bin"});
  // Output on both streams, a random finishing order, one unknown image.
  testsupport::writeFile(dir / "bin/skopeo",
                         "#!/bin/sh\n"
                         "echo \"Getting image source signatures for $6\"\n"
                         "sleep 0.0$(od -An -N1 -tu1 /dev/urandom | tr -d ' ' | cut -c1)\n"
                         "case $6 in *gone*) echo \"msg=\\\"reading manifest 1 in $6: manifest unknown\\\"\" >&2; exit 1 ;; esac\n"
                         "echo \"Copying to $7\"\n",
                         0755);
  // Runs the binary with the given number of jobs and returns its text with the script's name made
  // neutral. The shell joins both streams into one, so the order between output and errors is
  // compared too. The binary's path is passed as $0, which keeps it out of the command text.
  auto generate = [&](const std::string& jobs) {
    testsupport::ProcOptions o;
    o.cwd = dir.path();
    o.env["PATH"] = (dir / "bin") + ":/usr/bin:/bin";
    o.env["TOP_DATA_PATH"] = dir / "data";
    auto r = testsupport::runProgram({"sh", "-c", "exec \"$0\" image generate -f map.yaml --skopeo --exec --dest-host r.io:5000 "
                                                  "--jobs " + jobs + " 2>&1", testsupport::plinthorBin()}, o);
    EXPECT_EQ(r.status, 0) << r.out;
    // The script file is named after the time; it stays, as the command leaves it.
    std::smatch m;
    const std::regex path("running the command \\S+ -c (/tmp/skopeo-exec-[0-9]+) \n");
    EXPECT_TRUE(std::regex_search(r.out, m, path)) << r.out;
    std::string text = r.out;
    // Without a match m[1] names no file. Replacing the number in the name is needed because two
    // runs use different script files and their texts could not be equal otherwise.
    if (!m.empty()) {
      std::remove(m[1].str().c_str());
      text = std::regex_replace(text, std::regex("/tmp/skopeo-exec-[0-9]+"), "SCRIPT");
    }
    return text;
  };
  // The run with one job is the model. Its third image is checked by hand first, with the error
  // between that image's output and the next heading, so that two equally wrong texts would not
  // pass.
  const std::string one = generate("1");
  EXPECT_NE(one.find("q.io/x/gone:1 -> r.io:5000/x/gone:1 (3 of 8)\nGetting image source signatures for "
                     "docker://q.io/x/gone:1\nmsg=\"reading manifest 1 in docker://q.io/x/gone:1: manifest unknown\"\n"
                     "q.io/x/img4:1 -> "),
            std::string::npos)
      << one;
  EXPECT_EQ(generate("6"), one);
}

}  // namespace

