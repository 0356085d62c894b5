// image download with a scripted docker command: the exact commands, the
// files and scripts it writes, resuming, and what a failure leaves behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "archive/sha256.h"
#include "core/sha256.h"
#include "support/fake_runner.h"
#include "support/test_support.h"
#include "transfer/bundle_copy.h"
#include "transfer/download.h"
#include "transfer/stop.h"

namespace {

using testsupport::FakeRunner;
using testsupport::readFile;
using testsupport::TempDir;
using Argv = std::vector<std::string>;

// The first entry has equal layers on both sides, which --diff-only takes as unchanged, and a
// destination built from templates. The second has no layers and a plain destination, so the
// scripts show both a name with variables and a literal one.
const char* kMapping =
    "- src: q.io/acme/api:1.4\n"
    "  dest: '{{ dockerHost . \"q.io\" }}/{{ dockerRepoPrefix . \"acme\" }}/{{ dockerImageName . \"api\" }}:{{ "
    "dockerImageTag . \"api\" \"1.4\" \"-\" }}'\n"
    "  srcLayers: sha256:1\n  destLayers: sha256:1\n"
    "- src: q.io/acme/web:2\n  dest: q.io/acme/web:2\n";

// "save TAG" writes "TAR:TAG"; a command whose argv holds `failOn` fails.
FakeRunner docker(const std::string& failOn = "") {
  // Matches a whole argument, so a full reference such as q.io/acme/web:2 fails at its pull,
  // before tag and save are reached. The test for an empty failOn keeps the default from matching
  // an empty argument.
  return FakeRunner([failOn](const FakeRunner::Call& c) {
    for (const auto& a : c.cmd.args) {
      if (!failOn.empty() && a == failOn) return FakeRunner::Reply{"half", "", 125, {}};
    }
    // Argument 0 is the docker command itself, 1 the subcommand and 2 the tag. Putting the tag
    // into the contents lets a test see which image a tar file was made from.
    if (c.cmd.args.at(1) == "save") return FakeRunner::Reply{"TAR:" + c.cmd.args.at(2), "", 0, {}};
    return FakeRunner::Reply{};
  });
}

// A download in its own temporary directory, where a second run continues from the files of the
// first. One job and no retries make the commands come in mapping order and the first failure
// final; tests about parallel work or retries set their own values.
struct Fixture {
  TempDir dir;
  transfer::DownloadOptions opts;
  plinthor::Error last;
  Fixture(const std::string& mapping = kMapping) {
    testsupport::writeFile(dir / "map.yaml", mapping);
    opts.image.mappingFile = dir / "map.yaml";
    opts.workDir = dir / "work";
    // Differs from the default name on purpose, so that a command which ignores the option shows
    // up in the expected argv.
    opts.dockerCmd = "podman";
    opts.run.jobs = 1;
    opts.run.retry.retries = 0;
  }
  // Returns the text of failed runs too. The text is also printed when the outcome is not the
  // expected one, as it shows how far the run got.
  std::string run(FakeRunner& runner, bool expectOk = true) {
    std::ostringstream out;
    auto r = transfer::downloadImages(runner, opts, out);
    EXPECT_EQ(static_cast<bool>(r), expectOk) << (r ? "" : r.error().message()) << "\n" << out.str();
    if (!r) last = r.error();
    return out.str();
  }
  // A path inside the work directory. An empty argument gives the directory itself with a trailing
  // slash, which some tests pass on as it is.
  std::string w(const std::string& rel) const { return dir / ("work/" + rel); }
};

// Its length matters as well: another test uses it as the position where the first image block of
// the push script must start.
const std::string kPushHeader =
    "# IMPORTANT: Dont add Leading or Trailing slashes(/) in the variables\n"
    "# Update the following variables\n"
    "export DOCK_REG=registry.example.local\n"
    "export DOCK_PFX=repo/path\n\n";

TEST(ImageDownload, PullsSavesAndWritesEverything) {
  Fixture f;
  auto runner = docker();
  const std::string out = f.run(runner);
  // Three commands per image, each image finished before the next begins. The tag step drops the
  // registry host, so the archive holds acme/api:1.4 and not q.io/acme/api:1.4.
  EXPECT_EQ(runner.argvs(), (std::vector<Argv>{{"podman", "pull", "q.io/acme/api:1.4"},
                                               {"podman", "tag", "q.io/acme/api:1.4", "acme/api:1.4"},
                                               {"podman", "save", "acme/api:1.4"},
                                               {"podman", "pull", "q.io/acme/web:2"},
                                               {"podman", "tag", "q.io/acme/web:2", "acme/web:2"},
                                               {"podman", "save", "acme/web:2"}}));
  // The save must be a streamed call, which can send its output straight to a file; ExecAndGet
  // would return a whole image as one string.
  EXPECT_EQ(runner.calls()[2].kind, FakeRunner::Kind::ExecStreamed);
  // The file name comes from the tar tag, with "--" for the slash and for the colon: acme/api:1.4
  // becomes acme--api--1.4.tar.
  const std::string api = f.w("images/acme--api--1.4.tar");
  EXPECT_EQ(readFile(api), "TAR:acme/api:1.4");
  // Worked out here from the expected contents, so the recorded checksum is compared with an
  // independent value and not with itself.
  const std::string sum = plinthor::sha256Hex("TAR:acme/api:1.4");
  EXPECT_EQ(readFile(api + ".info"),
            "fileName: acme--api--1.4.tar\nsha256Sum: " + sum + "\nsrcTag: q.io/acme/api:1.4\ntarTag: acme/api:1.4\n");
  EXPECT_FALSE(testsupport::exists(api + ".tmp"));
  EXPECT_EQ(out.substr(0, 200).find("(1 of 2) Downloading the image [q.io/acme/api:1.4] as file [" + api + "]\n"), 0u);

  // The template functions render to the shell variables from the header, so one script serves any
  // registry, while the plain destination of the second image stays literal. The load lines name
  // the tar files without "images/", which fits the flat layout of the bundle.
  EXPECT_EQ(readFile(f.w("docker-push.sh")),
            kPushHeader +
                "# (1 of 2) $DOCK_REG/$DOCK_PFX/api:1.4\n"
                "podman load --input acme--api--1.4.tar\n"
                "podman tag acme/api:1.4 $DOCK_REG/$DOCK_PFX/api:1.4\n"
                "podman push $DOCK_REG/$DOCK_PFX/api:1.4\n"
                "podman image rm acme/api:1.4\n"
                "podman image rm $DOCK_REG/$DOCK_PFX/api:1.4\n\n"
                "# (2 of 2) q.io/acme/web:2\n"
                "podman load --input acme--web--2.tar\n"
                "podman tag acme/web:2 q.io/acme/web:2\n"
                "podman push q.io/acme/web:2\n"
                "podman image rm acme/web:2\n"
                "podman image rm q.io/acme/web:2\n\n");
  // In the mono-repo script the image name moves into the tag: the name function yields nothing
  // and the tag function joins "api" and "1.4" with the given "-", which makes ":api-1.4".
  EXPECT_NE(readFile(f.w("docker-push-mono-repo.sh")).find("# (1 of 2) $DOCK_REG/$DOCK_PFX/:api-1.4\n"),
            std::string::npos);
  // This script says docker although the run itself used podman. It saves to a .tmp file and
  // renames it afterwards; otherwise an interrupted save would leave a partial tar that the "-f"
  // test takes for a finished one.
  EXPECT_EQ(readFile(f.w("docker-pull.sh")),
            "#! /bin/bash\n\nset -e\nmkdir -p images\n\n"
            "echo \"(1 of 2) processing q.io/acme/api:1.4\"\n"
            "if [ ! -f \"images/acme--api--1.4.tar\" ]; then\n"
            "docker pull q.io/acme/api:1.4\n"
            "docker tag q.io/acme/api:1.4 acme/api:1.4\n"
            "docker save acme/api:1.4 > images/acme--api--1.4.tar.tmp\n"
            "mv images/acme--api--1.4.tar.tmp images/acme--api--1.4.tar\n"
            "else\n"
            " echo images/acme--api--1.4.tar already exists\n"
            "fi\n\n"
            "echo \"(2 of 2) processing q.io/acme/web:2\"\n"
            "if [ ! -f \"images/acme--web--2.tar\" ]; then\n"
            "docker pull q.io/acme/web:2\n"
            "docker tag q.io/acme/web:2 acme/web:2\n"
            "docker save acme/web:2 > images/acme--web--2.tar.tmp\n"
            "mv images/acme--web--2.tar.tmp images/acme--web--2.tar\n"
            "else\n"
            " echo images/acme--web--2.tar already exists\n"
            "fi\n\n");
  struct stat st;
  for (const char* script : {"docker-push.sh", "docker-push-mono-repo.sh", "docker-pull.sh", "index.yaml"}) {
    ASSERT_EQ(::stat(f.w(script).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << script;
  }
  ASSERT_EQ(::stat((api + ".info").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The index is keyed by tar file name, and each record repeats the name next to its checksum.
  EXPECT_NE(readFile(f.w("index.yaml")).find("acme--web--2.tar:\n  fileName: acme--web--2.tar\n  sha256Sum: " +
                                             plinthor::sha256Hex("TAR:acme/web:2")),
            std::string::npos);

  // The bundle: flat, in list order, readable by GNU tar.
  EXPECT_NE(out.find("creating the file " + f.w("images.tgz") + ". this will take a while\n"), std::string::npos);
  EXPECT_NE(out.find("Complete. The file is written as " + f.w("images.tgz") + "\n"), std::string::npos);
  EXPECT_FALSE(testsupport::exists(f.w("images.tgz.tmp")));
  // Listed with the system's tar program, so a mistake in the project's own archive code cannot
  // hide behind a reader with the same mistake.
  auto listing = testsupport::runProgram({"tar", "-tzf", f.w("images.tgz")});
  // No "images/" in front of the names, and neither the .info files nor docker-pull.sh are packed.
  EXPECT_EQ(listing.out, "acme--api--1.4.tar\nacme--web--2.tar\ndocker-push.sh\ndocker-push-mono-repo.sh\nindex.yaml\n");

  // A second run downloads nothing and keeps the checksums its .info files recorded.
  const std::string firstIndex = readFile(f.w("index.yaml"));
  FakeRunner none;
  const std::string again = f.run(none);
  EXPECT_TRUE(none.calls().empty());
  EXPECT_NE(again.find("(2 of 2) Skipping the download of image [q.io/acme/web:2] since the file [" +
                       f.w("images/acme--web--2.tar") + "] exists\n"),
            std::string::npos);
  // Nothing was downloaded this time, so an identical index shows that the checksums survive from
  // one run to the next.
  EXPECT_EQ(readFile(f.w("index.yaml")), firstIndex);
  EXPECT_EQ(readFile(api + ".info").find(sum) != std::string::npos, true);  // .info files are kept

  // A tar file without its .info file is downloaded again.
  ::unlink((api + ".info").c_str());
  auto redo = docker();
  f.run(redo);
  // Pull, tag and save for the one image without a record; the other is still skipped.
  EXPECT_EQ(redo.argvs().size(), 3u);
}

// A .info file that does not vouch for its tar file is treated as missing:
// the image is downloaded again, and the index never carries a checksum that
// no download recorded.
TEST(ImageDownload, UnusableInfoFileMeansDownloadAgain) {
  const std::string web = "acme--web--2.tar";
  // The correct checksum of the web image. It is used in the record with the wrong file name as
  // well, so that case can be refused for its name alone.
  const std::string good = plinthor::sha256Hex("TAR:acme/web:2");
  // Each record spoils one thing. The malformed checksum has the right length of 64, but Z is not
  // a hex digit, so a check of the length alone would let it through.
  const struct {
    const char* what;
    std::string info;
  } cases[] = {
      {"not YAML", "{{{ nope\n"},
      {"another tar file's record", "fileName: other.tar\nsha256Sum: " + good + "\n"},
      {"no checksum", "fileName: " + web + "\nsha256Sum: \"\"\n"},
      {"a malformed checksum", "fileName: " + web + "\nsha256Sum: " + std::string(64, 'Z') + "\n"},
  };
  for (const auto& c : cases) {
    Fixture f;
    // The bundle plays no part here, and leaving it out saves packing it twice per case.
    f.opts.skipGzip = true;
    auto first = docker();
    f.run(first);
    const std::string info = f.w("images/" + web + ".info");
    // The tar file from the first run stays in place and intact; the damaged record alone must
    // cause the new download.
    testsupport::writeFile(info, c.info);
    auto again = docker();
    const std::string out = f.run(again);
    EXPECT_EQ(again.argvs().size(), 3u) << c.what;
    EXPECT_NE(out.find("(2 of 2) Downloading the image [q.io/acme/web:2]"), std::string::npos) << c.what;
    EXPECT_NE(readFile(f.w("index.yaml")).find("sha256Sum: " + good), std::string::npos) << c.what;
    // The new download also repairs the record on disk, so a third run would find a usable one.
    EXPECT_NE(readFile(info).find("sha256Sum: " + good), std::string::npos) << c.what;
  }
}

TEST(ImageDownload, FlagsChangeWhatIsDone) {
  {  // --diff-only: the unchanged entry is left out of everything; numbering keeps its place.
    Fixture f;
    f.opts.diffOnly = true;
    f.opts.skipGzip = true;
    f.opts.listTar = true;
    auto runner = docker();
    const std::string out = f.run(runner);
    // Found at position 0: the notice about the unchanged image comes before all other text.
    EXPECT_EQ(out.find("skipping [q.io/acme/api:1.4] since it hasnt changed\n"), 0u);
    EXPECT_EQ(runner.argvs().size(), 3u);
    // The block of the second image follows the header directly, so its position equals the
    // header's length and no trace of the first image lies between them.
    EXPECT_EQ(readFile(f.w("docker-push.sh")).find("# (2 of 2) q.io/acme/web:2\n"), kPushHeader.size());
    EXPECT_EQ(readFile(f.w("index.yaml")).find("api"), std::string::npos);
    // The leading newline asks for the path on a line of its own, as the listing prints it, and
    // not inside one of the progress messages.
    EXPECT_NE(out.find("\n" + f.w("images/acme--web--2.tar") + "\n"), std::string::npos);
    EXPECT_FALSE(testsupport::exists(f.w("images.tgz")));
  }
  {  // --script-only: no docker command, empty checksums, no bundle; --list-tar still lists.
    Fixture f;
    f.opts.scriptOnly = true;
    f.opts.listTar = true;
    FakeRunner none;
    const std::string out = f.run(none);
    EXPECT_TRUE(none.calls().empty());
    EXPECT_NE(out.find(f.w("images/acme--api--1.4.tar") + "\n" + f.w("images/acme--web--2.tar") + "\n"),
              std::string::npos);
    // The index is still written, but without a tar file there is nothing to hash, and the
    // checksum field stays empty.
    EXPECT_NE(readFile(f.w("index.yaml")).find("sha256Sum: \"\""), std::string::npos);
    EXPECT_FALSE(testsupport::exists(f.w("images.tgz")));
  }
  {  // --skip-retag: saved under the source reference; the pull script has no tag line.
    Fixture f;
    f.opts.skipRetag = true;
    f.opts.skipGzip = true;
    auto runner = docker();
    f.run(runner);
    // Two commands per image instead of three, and the save names the full source reference
    // because no shorter tag was made.
    EXPECT_EQ(runner.argvs(), (std::vector<Argv>{{"podman", "pull", "q.io/acme/api:1.4"},
                                                 {"podman", "save", "q.io/acme/api:1.4"},
                                                 {"podman", "pull", "q.io/acme/web:2"},
                                                 {"podman", "save", "q.io/acme/web:2"}}));
    EXPECT_EQ(readFile(f.w("docker-pull.sh")).find("docker tag"), std::string::npos);
    // The archive now holds the source reference, so the push script must load and tag it by that
    // name. For this image source and destination are equal, and the line names the same reference
    // twice.
    EXPECT_NE(readFile(f.w("docker-push.sh")).find("podman tag q.io/acme/web:2 q.io/acme/web:2\n"),
              std::string::npos);
  }
}

TEST(ImageDownload, CopyAndMove) {
  Fixture f;
  f.opts.skipGzip = true;
  // Neither "copy" nor "sub" exists yet, so the run has to create both levels.
  f.opts.copyDir = f.dir / "copy/sub";
  auto runner = docker();
  std::string out = f.run(runner);
  EXPECT_EQ(readFile(f.dir / "copy/sub/acme--web--2.tar"), "TAR:acme/web:2");
  EXPECT_EQ(readFile(f.dir / "copy/sub/index.yaml"), readFile(f.w("index.yaml")));
  EXPECT_NE(out.find("copying the file " + f.w("images/acme--api--1.4.tar") + " -> " + f.dir /
                     "copy/sub/acme--api--1.4.tar\n"),
            std::string::npos);
  // Same size: skipped, even with other contents, and its .info is left alone.
  testsupport::writeFile(f.dir / "copy/sub/acme--web--2.tar", "XXXXXXXXXXXXXX");
  testsupport::writeFile(f.dir / "copy/sub/acme--web--2.tar.info", "old");
  // Five bytes against the sixteen of "TAR:acme/api:1.4": a file of another size is copied again,
  // which also replaces a copy that was cut short.
  testsupport::writeFile(f.dir / "copy/sub/acme--api--1.4.tar", "short");
  FakeRunner none;
  out = f.run(none);
  EXPECT_NE(out.find("skipping the copy " + f.w("images/acme--web--2.tar")), std::string::npos);
  EXPECT_EQ(readFile(f.dir / "copy/sub/acme--web--2.tar.info"), "old");
  EXPECT_EQ(readFile(f.dir / "copy/sub/acme--api--1.4.tar"), "TAR:acme/api:1.4");

  // Moving takes the pair away; the bundle then cannot be made.
  f.opts.copyDir.clear();
  f.opts.moveDir = f.dir / "moved";
  ASSERT_EQ(::mkdir((f.dir / "moved").c_str(), 0755), 0);
  // Bundling is switched on again so that it follows the move and finds its tar files gone.
  f.opts.skipGzip = false;
  f.run(none, false);
  EXPECT_EQ(f.last.code(), transfer::kFatalCode);
  // The record must travel with its tar file, since a tar without its .info file counts as not
  // downloaded.
  EXPECT_EQ(readFile(f.dir / "moved/acme--api--1.4.tar.info").find("fileName"), 0u);
  EXPECT_FALSE(testsupport::exists(f.w("images/acme--api--1.4.tar")));
  EXPECT_FALSE(testsupport::exists(f.w("images.tgz")));
  EXPECT_FALSE(testsupport::exists(f.w("images.tgz.tmp")));

  // A listed tar file that is gone aborts the copy.
  f.opts.moveDir.clear();
  f.opts.copyDir = f.dir / "copy2";
  f.opts.skipGzip = true;
  ::unlink(f.w("images/acme--web--2.tar.info").c_str());
  ::unlink(f.w("images/acme--web--2.tar").c_str());
  // Without this the run would download the missing images again. In script-only mode the list is
  // still built from the mapping, and the copy meets files that are not there.
  f.opts.scriptOnly = true;
  f.run(none, false);
  EXPECT_EQ(f.last.code(), transfer::kAbortCode);
  // The message names the api file, the first in list order: the copy stops at the first missing
  // file.
  EXPECT_EQ(f.last.message(), "File " + f.w("images/acme--api--1.4.tar") + " not found");
}

TEST(ImageDownload, FailuresLeaveFinishedWorkUsable) {
  {  // The docker command fails on the second image: the first stays whole, nothing else is named final.
    Fixture f;
    // The reference first appears in the pull of the second image, after the first image has been
    // pulled, tagged and saved.
    auto runner = docker("q.io/acme/web:2");
    f.run(runner, false);
    EXPECT_EQ(f.last.code(), transfer::kFatalCode);
    // own() is the outer message that names the command; the exit status sits one level down, in
    // the cause.
    EXPECT_EQ(f.last.own(), "error while running the command podman and args [pull q.io/acme/web:2]");
    EXPECT_EQ(f.last.cause()->message(), "exit status 125");
    EXPECT_TRUE(testsupport::exists(f.w("images/acme--api--1.4.tar.info")));
    EXPECT_FALSE(testsupport::exists(f.w("images/acme--web--2.tar")));
    EXPECT_FALSE(testsupport::exists(f.w("images.tgz")));
    // The resumed run only does what is missing.
    auto resumed = docker();
    f.run(resumed);
    // Three commands, all for the second image: the finished first one is recognised by its tar
    // file and its record.
    EXPECT_EQ(resumed.argvs().size(), 3u);
  }
  {  // A save that dies half-way leaves neither the tar file nor its temporary file.
    Fixture f;
    FakeRunner runner([](const FakeRunner::Call& c) {
      // The reply carries both output and a failing code, so there is a partial tar to clean away.
      // The code -1 stands for an end by signal, which the cause below reports as "signal:
      // killed".
      if (c.cmd.args.at(1) == "save") return FakeRunner::Reply{"partial", "", -1, {}};
      return FakeRunner::Reply{};
    });
    f.run(runner, false);
    EXPECT_EQ(f.last.own(), "error while running the command podman and args [save acme/api:1.4]");
    EXPECT_EQ(f.last.cause()->message(), "signal: killed");
    EXPECT_FALSE(testsupport::exists(f.w("images/acme--api--1.4.tar")));
    EXPECT_FALSE(testsupport::exists(f.w("images/acme--api--1.4.tar.tmp")));
  }
  {  // Malformed mapping file and a template that does not render: aborts.
    // The source is a list where a string belongs. This and the bad template end with the abort
    // code, while a failing docker command ends with the fatal code.
    Fixture f("- src: [1]\n");
    FakeRunner none;
    f.run(none, false);
    EXPECT_EQ(f.last.code(), transfer::kAbortCode);
    // rfind from position 0 can match at the start alone, so this tests for a prefix and leaves
    // the parser's own words open.
    EXPECT_EQ(f.last.message().rfind("error while parsing the file " + f.dir / "map.yaml" + ": ", 0), 0u);
    Fixture g("- src: a/b:1\n  dest: '{{ .x.y }}'\n");
    g.run(none, false);
    EXPECT_EQ(g.last.code(), transfer::kAbortCode);
  }
}

TEST(ImageDownload, FullDiskIsReportedAndNoBundleAppears) {
  for (auto compression : {archive::Compression::Gzip, archive::Compression::Zstd}) {
    Fixture f;
    auto runner = docker();
    // This first run creates the work directory and its scripts; the bundle is left out because
    // the test writes it itself, under the size limit.
    f.opts.skipGzip = true;
    f.run(runner);
    const std::string bundle = f.w(transfer::bundleFileName(compression));
    // An old bundle is replaced only by a complete one; a write that fails
    // (here: the file size limit, as on a full disk) is reported.
    testsupport::writeFile(bundle, "old");
    std::string big(1 << 20, 'x');
    // Random bytes hardly compress. A megabyte of one letter would shrink below the 64 KiB limit,
    // and the write would succeed.
    for (char& c : big) c = static_cast<char>(std::rand());
    testsupport::writeFile(f.w("images/acme--web--2.tar"), big);
    std::ostringstream out;
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error, which the code under test can then report.
    auto prev = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // Only the soft limit goes down. The hard limit stays as it was, so an ordinary user may raise
    // the soft one again afterwards.
    lim.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // The limit holds for the whole process, so the bundle is written by a direct call with
    // nothing else in between; the test's own large file had to be written before.
    auto st = transfer::writeBundle(f.w(""), {f.w("images/acme--web--2.tar")}, out, false, compression);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and signal are put back before the first assertion, because a failing ASSERT returns
    // at once and would leave both in force for the tests that follow.
    std::signal(SIGXFSZ, prev);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().code(), transfer::kFatalCode);
    EXPECT_NE(st.error().message().find("file too large"), std::string::npos) << st.error().message();
    // Neither name is left after the failure; the "old" file that stood under the bundle's name is
    // gone too.
    EXPECT_FALSE(testsupport::exists(bundle));
    EXPECT_FALSE(testsupport::exists(bundle + ".tmp"));
  }
}

// --compression zstd: the same entries in images.tar.zst, and the progress
// lines name that file.
TEST(ImageDownload, ZstdBundleNamesItsFile) {
  Fixture f;
  f.opts.compression = archive::Compression::Zstd;
  auto runner = docker();
  const std::string out = f.run(runner);
  const std::string bundle = f.w("images.tar.zst");
  EXPECT_NE(out.find("creating the file " + bundle + ". this will take a while\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Complete. The file is written as " + bundle + "\n"), std::string::npos) << out;
  EXPECT_FALSE(testsupport::exists(f.w("images.tgz")));
  EXPECT_FALSE(testsupport::exists(bundle + ".tmp"));
  // zstd refuses by default to unpack data with a window above 128 MiB; --long=31 allows up to 2
  // GiB. tar adds the option for decompression itself.
  auto listing = testsupport::runProgram({"tar", "--use-compress-program=zstd --long=31", "-tf", bundle});
  EXPECT_EQ(listing.out, "acme--api--1.4.tar\nacme--web--2.tar\ndocker-push.sh\ndocker-push-mono-repo.sh\nindex.yaml\n")
      << listing.err;
}

TEST(ImageDownload, CompressionNames) {
  EXPECT_EQ(*transfer::parseCompression("gzip"), archive::Compression::Gzip);
  EXPECT_EQ(*transfer::parseCompression("zstd"), archive::Compression::Zstd);
  // Names must match exactly: no other case, no short form, and an empty name does not fall back
  // to a default.
  for (const char* bad : {"", "xz", "ZSTD", "gz"}) {
    auto r = transfer::parseCompression(bad);
    // ASSERT rather than EXPECT, because the next line reads the error, which is there only if
    // parsing failed.
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(), std::string("unknown compression \"") + bad + "\": use gzip or zstd");
  }
}


// Many images, one tar written by two entries, one left out by --diff-only:
// the text and every file of six images at once are those of one at a time.
std::string manyImages() {
  // Eleven entries: nine different images, img3 once more in place 10, and an unchanged one in
  // place 11. With --diff-only the last is left out but still counts, so the text says "of 11".
  std::string m;
  for (int i = 1; i <= 9; ++i) m += "- src: q.io/acme/img" + std::to_string(i) + ":1\n  dest: q.io/acme/img" + std::to_string(i) + ":1\n";
  m += "- src: q.io/acme/img3:1\n  dest: q.io/acme/img3:1\n";                          // the same tar again
  m += "- src: q.io/acme/same:1\n  dest: q.io/acme/same:1\n  srcLayers: a\n  destLayers: a\n";  // unchanged
  return m;
}

// A docker command that takes a little while, says what it does on both
// streams, and saves "TAR:TAG".
FakeRunner slowDocker() {
  return FakeRunner([](const FakeRunner::Call& c) {
    // The last argument is the reference in pull and save, and the new tag in a tag command.
    const std::string& tag = c.cmd.args.back();
    // Between 1 and 15 milliseconds depending on the tag, so images that run side by side finish
    // in another order than they started.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + std::hash<std::string>{}(tag) % 15));
    // For a save, standard output is the tar itself, so the readable message has to go to the
    // error stream.
    if (c.cmd.args.at(1) == "save") return FakeRunner::Reply{"TAR:" + tag, "saved " + tag + "\n", 0, {}};
    return FakeRunner::Reply{c.cmd.args.at(1) + " out " + tag + "\n", c.cmd.args.at(1) + " err " + tag + "\n", 0, {}};
  });
}

TEST(ImageDownload, SeveralAtOnceReadAsOneAfterAnother) {
  Fixture f(manyImages());
  f.opts.diffOnly = true;
  std::map<std::string, std::string> first;
  // The single job must come first, since its files are what the second round is compared with.
  // Both rounds use one fixture, so the paths inside the texts are the same.
  for (std::size_t jobs : {1, 6}) {
    // Removes the whole work directory; otherwise the second round would find every tar and skip
    // the downloads it is meant to test.
    testsupport::runProgram({"rm", "-rf", f.w("")});
    f.opts.run.jobs = jobs;
    auto runner = slowDocker();
    const std::string out = f.run(runner);
    std::map<std::string, std::string> files{{"out", out}};
    for (const char* name : {"index.yaml", "docker-push.sh", "docker-push-mono-repo.sh", "docker-pull.sh"}) {
      files[name] = readFile(f.w(name));
    }
    for (int i = 1; i <= 9; ++i) {
      const std::string info = "images/acme--img" + std::to_string(i) + "--1.tar.info";
      files[info] = readFile(f.w(info));
    }
    // Nine images with three commands each. With six jobs the repeated img3 could start while the
    // first is still being saved, and must still not add a command.
    EXPECT_EQ(runner.calls().size(), 27u);  // the repeated tar is found, not fetched again
    if (jobs == 1) {
      first = files;
      EXPECT_NE(out.find("(10 of 11) Skipping the download of image [q.io/acme/img3:1]"), std::string::npos) << out;
      // The output and the error text of one command stand next to each other, with no line of
      // another image between them.
      EXPECT_NE(out.find("pull out q.io/acme/img2:1\npull err q.io/acme/img2:1\n"), std::string::npos) << out;
    } else {
      for (const auto& [name, text] : first) EXPECT_EQ(files[name], text) << name;
    }
  }
}

// A save that fails twice with a reset connection: announced, tried again
// from an empty file, and the tar is right in the end.
TEST(ImageDownload, TransientFailuresAreTriedAgain) {
  Fixture f("- src: q.io/acme/api:1.4\n  dest: q.io/acme/api:1.4\n");
  f.opts.run.retry.retries = 2;
  f.opts.run.retry.firstWait = std::chrono::milliseconds(5);
  std::atomic<int> saves{0};
  FakeRunner flaky([&saves](const FakeRunner::Call& c) {
    // The counter rises for saves alone, because && stops at any other subcommand. Saves 1 and 2
    // fail; the third makes the counter 3 and falls through to the success below.
    if (c.cmd.args.at(1) == "save" && ++saves < 3) {
      return FakeRunner::Reply{"half a tar", "Error: read tcp: connection reset by peer\n", 125, {}};
    }
    if (c.cmd.args.at(1) == "save") return FakeRunner::Reply{"TAR", "", 0, {}};
    return FakeRunner::Reply{};
  });
  const std::string out = f.run(flaky);
  EXPECT_EQ(saves.load(), 3);
  // The length of the wait is left out of both searches, so the test does not depend on how it is
  // chosen.
  EXPECT_NE(out.find("retrying [q.io/acme/api:1.4] (attempt 2 of 3) in "), std::string::npos) << out;
  EXPECT_NE(out.find("s: podman save: exit status 125: Error: read tcp: connection reset by peer\n"), std::string::npos)
      << out;
  // Exactly "TAR": if a new try appended to the old file, the "half a tar" of the failed ones
  // would still stand in front.
  EXPECT_EQ(readFile(f.w("images/acme--api--1.4.tar")), "TAR");

  // Without retries the first failure ends the run, nothing under the tar's name.
  Fixture g("- src: q.io/acme/api:1.4\n  dest: q.io/acme/api:1.4\n");
  // The handler refers to this counter, so setting it back makes the same runner fail again from
  // the first save.
  saves = 0;
  g.run(flaky, false);
  EXPECT_EQ(saves.load(), 1);
  EXPECT_EQ(g.last.own(), "error while running the command podman and args [save acme/api:1.4]");
  EXPECT_FALSE(testsupport::exists(g.w("images/acme--api--1.4.tar")));
  EXPECT_FALSE(testsupport::exists(g.w("images/acme--api--1.4.tar.tmp")));
}

// What cannot heal is not tried again, however many retries are allowed;
// no image after the failed one is started, and the text stops there.
TEST(ImageDownload, PermanentFailuresStopAtOnce) {
  Fixture f(manyImages());
  f.opts.run.retry.retries = 5;
  f.opts.run.jobs = 3;
  std::atomic<int> pulls4{0};
  // Guards the set below, since the handler runs on several threads at once; the plain counter is
  // atomic and needs no lock.
  std::mutex mu;
  std::set<std::string> pulled;
  FakeRunner runner([&](const FakeRunner::Call& c) {
    if (c.cmd.args.at(1) == "pull") {
      std::lock_guard lock(mu);
      pulled.insert(c.cmd.args.at(2));
    }
    // The failing image answers at once while the others take 5 milliseconds per command, so its
    // failure arrives while other images are still in work.
    if (c.cmd.args.back() == "q.io/acme/img4:1") {
      ++pulls4;
      return FakeRunner::Reply{"", "Error: reading manifest 1 in q.io/acme/img4: manifest unknown\n", 125, {}};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return FakeRunner::Reply{};
  });
  const std::string out = f.run(runner, false);
  EXPECT_EQ(pulls4.load(), 1);
  EXPECT_EQ(out.find("retrying"), std::string::npos) << out;
  // Images after the fourth may already have been started, but their text must not appear: the
  // output ends where a run with one job would end.
  EXPECT_EQ(out.find("(5 of"), std::string::npos) << out;
  EXPECT_NE(out.find("(4 of 11) Downloading the image [q.io/acme/img4:1]"), std::string::npos) << out;
  EXPECT_EQ(pulled.count("q.io/acme/img8:1"), 0u);  // at most three in flight past the failed one
  EXPECT_EQ(f.last.own(), "error while running the command podman and args [pull q.io/acme/img4:1]");
  // The index belongs to a complete download, so a failed run must not write one.
  EXPECT_FALSE(testsupport::exists(f.w("index.yaml")));
}

// --via skopeo: one copy per image straight into the temporary tar, for
// linux/amd64, under the tar tag (the source itself with --skip-retag).
TEST(ImageDownload, SkopeoCopiesIntoTheTar) {
  for (bool skipRetag : {false, true}) {
    Fixture f;
    f.opts.via = transfer::Via::Skopeo;
    f.opts.skipRetag = skipRetag;
    FakeRunner skopeo([](const FakeRunner::Call& c) {
      // The destination is the last of eight arguments: skopeo, copy, two override options with
      // their values, the source and the destination.
      const std::string& dest = c.cmd.args.at(7);
      // "docker-archive:" is 15 characters long. The path runs from there to the next colon, which
      // starts the tag, so this works for temporary directories without a colon in their path.
      const std::string path = dest.substr(15, dest.find(':', 15) - 15);
      EXPECT_EQ(readFile(path), "");  // skopeo wants an empty file
      // The fake writes the file itself, as skopeo does. The reply's text is progress output and
      // must end up in the printed text, not in the tar.
      testsupport::writeFile(path, "ARCHIVE");
      return FakeRunner::Reply{"Copying blob sha256:1\n", "", 0, {}};
    });
    const std::string out = f.run(skopeo);
    const std::string tar = f.w("images/acme--api--1.4.tar");
    const std::string tag = skipRetag ? "q.io/acme/api:1.4" : "acme/api:1.4";
    EXPECT_EQ(skopeo.argvs().at(0), (Argv{"skopeo", "copy", "--override-arch", "amd64", "--override-os", "linux",
                                          "docker://q.io/acme/api:1.4", "docker-archive:" + tar + ".tmp:" + tag}));
    // One command for each of the two images; there is no separate pull, tag or save.
    EXPECT_EQ(skopeo.argvs().size(), 2u);
    EXPECT_EQ(readFile(tar), "ARCHIVE");
    EXPECT_FALSE(testsupport::exists(tar + ".tmp"));
    EXPECT_NE(out.find("Copying blob sha256:1\n"), std::string::npos);
    // The push script still uses the configured docker command: the way of downloading does not
    // change how the images are loaded later.
    EXPECT_NE(readFile(f.w("docker-push.sh")).find("podman load --input acme--api--1.4.tar\n"), std::string::npos);
  }
  EXPECT_EQ(*transfer::parseVia("skopeo"), transfer::Via::Skopeo);
  EXPECT_EQ(*transfer::parseVia("docker"), transfer::Via::Docker);
  // The option names a method and not a program. Podman is chosen through the docker command, as
  // the fixture does, so it is refused here.
  EXPECT_EQ(transfer::parseVia("podman").error().message(), "unknown --via \"podman\": use docker or skopeo");
}

}  // namespace
