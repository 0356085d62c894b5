// The bundle scripts and the transfer script: their exact text for ordinary
// names, and for names holding characters a shell acts on, what real shells
// do when they run them (with stand-in docker and skopeo programs).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

#include "support/test_support.h"
#include "transfer/generate.h"
#include "transfer/scripts.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using Argv = std::vector<std::string>;

// The prefix "sha256:" is 7 characters long, so substr(7) gives the 64 hex digits alone; the saved
// file's name has "sha256--" where the reference has the colon.
const std::string kDigest = "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string golden(const std::string& name) { return readFile(testsupport::testdataDir() + "/scripts/" + name); }

// Copies the text line by line, newlines included, and leaves out the lines that begin with the
// prefix. The text has to end in a newline, because the next line's start is worked out from the
// newline found.
std::string withoutLinesStarting(const std::string& text, const std::string& prefix) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at) + 1;
    // The comparison is made at the line's start, so the same words further along a line do not
    // drop it.
    if (text.compare(at, prefix.size(), prefix) != 0) out += text.substr(at, end - at);
    at = end;
  }
  return out;
}

// The golden files are written by hand: they are the text operators read and
// other tools compare against, not a record of what the code printed.
TEST(Scripts, PlainNamesReadAsWritten) {
  // The fields are, in order, the saved file's name, the tag stored in that file and the reference
  // the image is pulled from.
  const transfer::ImageMeta api{"acme--api--1.4.tar", "acme/api:1.4", "q.io/acme/api:1.4", ""};
  const transfer::ImageMeta db{"acme--db@sha256--" + kDigest.substr(7) + ".tar", "acme/db@" + kDigest,
                               "q.io/acme/db@" + kDigest, ""};
  const transfer::ImageMeta web{"team--web-ui--2.0.1-rc.1.tar", "team/web-ui:2.0.1-rc.1", "q.io/team/web-ui:2.0.1-rc.1",
                                ""};
  // The second of three entries is skipped, as --diff-only does.
  EXPECT_EQ(transfer::pushScriptHeader() +
                transfer::pushScriptBlock(api, "$DOCK_REG/$DOCK_PFX/api:1.4", "docker", 1, 3) +
                transfer::pushScriptBlock(db, "$DOCK_REG/$DOCK_PFX/db@" + kDigest, "docker", 3, 3),
            golden("docker-push.sh"));
  // The same header and images, but the mono-repo form has one repository: the image's name moves
  // behind the colon into the tag, api:1.4 becoming api-1.4.
  EXPECT_EQ(transfer::pushScriptHeader() +
                transfer::pushScriptBlock(api, "$DOCK_REG/$DOCK_PFX:api-1.4", "docker", 1, 3) +
                transfer::pushScriptBlock(db, "$DOCK_REG/$DOCK_PFX:db@" + kDigest, "docker", 3, 3),
            golden("docker-push-mono-repo.sh"));
  // The map is keyed and so ordered by file name: web is listed first here, yet iteration gives
  // acme--api, acme--db, team--web-ui.
  const std::map<std::string, transfer::ImageMeta> imgMap{
      {web.FileName, web}, {api.FileName, api}, {db.FileName, db}};
  EXPECT_EQ(transfer::pullScript(imgMap, false), golden("docker-pull.sh"));
  // With true the script must differ by the missing "docker tag " lines and by nothing else, so
  // one golden file serves both forms.
  EXPECT_EQ(transfer::pullScript(imgMap, true), withoutLinesStarting(golden("docker-pull.sh"), "docker tag "));
  EXPECT_EQ(transfer::transferBlock(api.SrcTag, "reg:5000/site/api:1.4", 1, 2, false) +
                transfer::transferBlock(db.SrcTag, "reg:5000/site:db@" + kDigest, 2, 2, false),
            golden("skopeo-exec.sh"));
}

// Stand-in docker and skopeo: each call appends its name, argument count and
// arguments, NUL-separated, to $STUB_LOG; "docker save" prints the image.
const char* kStub =
    "#!/bin/sh\n"
    "printf '%s\\0' \"${0##*/}\" \"$#\" \"$@\" >> \"$STUB_LOG\"\n"
    "if [ \"$1\" = save ]; then printf 'image %s' \"$2\"; fi\n";

// Undoes the stub's logging. The fields docker, 2, push, x give n = 2 and the call {docker, push,
// x}, and i moves on by 4. NUL cannot occur in an argument, so spaces, newlines and empty
// arguments come back exactly. A log that does not exist means that no program was called.
std::vector<Argv> readCalls(const std::string& path) {
  std::vector<std::string> fields;
  std::string log = testsupport::exists(path) ? readFile(path) : "";
  std::size_t at = 0;
  while (at < log.size()) {
    // printf repeats its format for each argument, so every field, the last included, has its own
    // NUL and end is found each time.
    const std::size_t end = log.find('\0', at);
    fields.push_back(log.substr(at, end - at));
    at = end + 1;
  }
  std::vector<Argv> calls;
  for (std::size_t i = 0; i + 1 < fields.size();) {
    // The count is "$#", which leaves out the program's name; it alone tells where one call ends
    // and the next begins.
    const std::size_t n = std::stoul(fields[i + 1]);
    Argv argv{fields[i]};
    argv.insert(argv.end(), fields.begin() + static_cast<long>(i) + 2, fields.begin() + static_cast<long>(i + 2 + n));
    calls.push_back(argv);
    i += 2 + n;
  }
  return calls;
}

// Lists files and directories at every depth, relative to dir. Comparing two listings shows
// whether a script made or removed something, such as the file p1 if a shell ran the text $(touch
// p1).
std::set<std::string> listTree(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    names.insert(std::filesystem::relative(e.path(), dir).string());
  }
  return names;
}

// A name fragment h stands in every name: the owner of the saved tag and file,
// a path component of the source and destination references.
struct Names {
  transfer::ImageMeta meta;
  // The first two are shell text whose variables the script must still expand, while h inside them
  // must stay literal. The third has no variables and is used as it stands.
  std::string destMulti, destMono, skopeoDest;
  explicit Names(const std::string& h)
      : meta{h + "--img--1.tar", h + "/img:1", "q.io/" + h + "/img:1", ""},
        destMulti("$DOCK_REG/$DOCK_PFX/" + h + "/img:1"),
        destMono("$DOCK_REG/$DOCK_PFX:" + h + "-img-1"),
        skopeoDest("reg:5000/" + h + "/img:1") {}
};

// Each case checks the script text in two places, then runs the scripts and compares the arguments
// the stubs received. The expected quoting puts h in single quotes and the parts around it in
// double quotes, so that $DOCK_REG and $DOCK_PFX still expand. A single quote in h closes the
// quoted part, is escaped and opens it again: it's becomes 'it'\''s'.
TEST(Scripts, HostileNamesRunAsOneWordEach) {
  struct Case {
    // Many fragments would leave a trace if a shell acted on them: the touch commands and x>p6
    // would create a file in the work directory, and x<p7 would complain that p7 does not exist.
    std::string h;
    std::string tagLine;   // line 3 of the docker-push.sh block
    std::string echoLine;  // line 1 of the docker-pull.sh block
  } cases[] = {
      {"a b", "docker tag 'a b/img:1' \"$DOCK_REG/$DOCK_PFX/\"'a b'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'a b'\"/img:1\""},
      {"a\tb", "docker tag 'a\tb/img:1' \"$DOCK_REG/$DOCK_PFX/\"'a\tb'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'a\tb'\"/img:1\""},
      {"it's", "docker tag 'it'\\''s/img:1' \"$DOCK_REG/$DOCK_PFX/\"'it'\\''s'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'it'\\''s'\"/img:1\""},
      {"a\"b", "docker tag 'a\"b/img:1' \"$DOCK_REG/$DOCK_PFX/\"'a\"b'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'a\"b'\"/img:1\""},
      {"$(touch p1)", "docker tag '$(touch p1)/img:1' \"$DOCK_REG/$DOCK_PFX/\"'$(touch p1)'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'$(touch p1)'\"/img:1\""},
      {"${HOME}", "docker tag '${HOME}/img:1' \"$DOCK_REG/$DOCK_PFX/\"'${HOME}'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'${HOME}'\"/img:1\""},
      {"`touch p2`", "docker tag '`touch p2`/img:1' \"$DOCK_REG/$DOCK_PFX/\"'`touch p2`'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'`touch p2`'\"/img:1\""},
      {"x;touch p3", "docker tag 'x;touch p3/img:1' \"$DOCK_REG/$DOCK_PFX/\"'x;touch p3'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'x;touch p3'\"/img:1\""},
      {"x&touch p4", "docker tag 'x&touch p4/img:1' \"$DOCK_REG/$DOCK_PFX/\"'x&touch p4'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'x&touch p4'\"/img:1\""},
      {"x|touch p5", "docker tag 'x|touch p5/img:1' \"$DOCK_REG/$DOCK_PFX/\"'x|touch p5'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'x|touch p5'\"/img:1\""},
      {"x>p6", "docker tag 'x>p6/img:1' \"$DOCK_REG/$DOCK_PFX/\"'x>p6'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'x>p6'\"/img:1\""},
      {"x<p7", "docker tag 'x<p7/img:1' \"$DOCK_REG/$DOCK_PFX/\"'x<p7'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'x<p7'\"/img:1\""},
      {"(touch p8)", "docker tag '(touch p8)/img:1' \"$DOCK_REG/$DOCK_PFX/\"'(touch p8)'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'(touch p8)'\"/img:1\""},
      {"*", "docker tag '*/img:1' \"$DOCK_REG/$DOCK_PFX/\"'*'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'*'\"/img:1\""},
      {"?", "docker tag '?/img:1' \"$DOCK_REG/$DOCK_PFX/\"'?'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'?'\"/img:1\""},
      {"[x]", "docker tag '[x]/img:1' \"$DOCK_REG/$DOCK_PFX/\"'[x]'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'[x]'\"/img:1\""},
      {"~", "docker tag '~/img:1' \"$DOCK_REG/$DOCK_PFX/\"'~'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'~'\"/img:1\""},
      {"#x", "docker tag '#x/img:1' \"$DOCK_REG/$DOCK_PFX/\"'#x'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'#x'\"/img:1\""},
      {"!x", "docker tag '!x/img:1' \"$DOCK_REG/$DOCK_PFX/\"'!x'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'!x'\"/img:1\""},
      {"{a,b}", "docker tag '{a,b}/img:1' \"$DOCK_REG/$DOCK_PFX/\"'{a,b}'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'{a,b}'\"/img:1\""},
      {"x\\y", "docker tag 'x\\y/img:1' \"$DOCK_REG/$DOCK_PFX/\"'x\\y'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'x\\y'\"/img:1\""},
      {"x\ntouch p9", "docker tag 'x\ntouch p9/img:1' \"$DOCK_REG/$DOCK_PFX/\"'x\ntouch p9'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'x\ntouch p9'\"/img:1\""},
      {"x\rtouch p10", "docker tag 'x\rtouch p10/img:1' \"$DOCK_REG/$DOCK_PFX/\"'x\rtouch p10'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'x\rtouch p10'\"/img:1\""},
      {"\xc3\xa9t\xc3\xa9", "docker tag '\xc3\xa9t\xc3\xa9/img:1' \"$DOCK_REG/$DOCK_PFX/\"'\xc3\xa9t\xc3\xa9'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'\xc3\xa9t\xc3\xa9'\"/img:1\""},
      {"\xff", "docker tag '\xff/img:1' \"$DOCK_REG/$DOCK_PFX/\"'\xff'\"/img:1\"",
       "echo \"(1 of 1) processing q.io/\"'\xff'\"/img:1\""},
  };
  // What $DOCK_REG/$DOCK_PFX must expand to in the push scripts; the environment set up below
  // gives neither variable.
  const std::string reg = "registry.example.local/repo/path";  // the header's values
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    const Names n(c.h);
    const auto& m = n.meta;
    TempDir root;
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "work/x");
    writeFile(root / "bin/docker", kStub, 0755);
    writeFile(root / "bin/skopeo", kStub, 0755);
    writeFile(root / "work/x/img:1", "");  // something for *, ? and [x] to match
    const std::string push = transfer::pushScriptHeader() + transfer::pushScriptBlock(m, n.destMulti, "docker", 1, 1);
    const std::string pushMono = transfer::pushScriptHeader() + transfer::pushScriptBlock(m, n.destMono, "docker", 1, 1);
    const std::string pull = transfer::pullScript({{m.FileName, m}}, false);
    const std::string skopeo = transfer::transferBlock(m.SrcTag, n.skopeoDest, 1, 1, false);
    // The newlines on both sides make this match whole lines and not a part of one. For a fragment
    // with a newline in it, the text found spans two lines of the script.
    EXPECT_NE(push.find("\n" + c.tagLine + "\n"), std::string::npos) << push;
    EXPECT_NE(pull.find("\n" + c.echoLine + "\n"), std::string::npos) << pull;
    writeFile(root / "work/docker-push.sh", push, 0700);
    writeFile(root / "work/docker-push-mono-repo.sh", pushMono, 0700);
    // This one is started by its path below and so needs the execute bit; the others are handed to
    // a shell as an argument.
    writeFile(root / "work/docker-pull.sh", pull, 0700);
    writeFile(root / "work/skopeo-exec", skopeo, 0700);
    // The stubs and their log lie beside work, not inside it, so they do not show up in this
    // listing.
    const std::set<std::string> before = listTree(root / "work");

    // root/bin comes first in PATH, so the stubs are found ahead of an installed docker or skopeo,
    // while the scripts can still use the system's ordinary tools.
    const testsupport::ProcOptions env{
        {{"PATH", root / "bin" + ":/usr/bin:/bin"}, {"STUB_LOG", root / "log"}, {"HOME", root / "home"}},
        root / "work",
        ""};
    // wantOut: the standard output expected, if it is checked.
    const auto run = [&](const Argv& argv, const std::optional<std::string>& wantOut,
                         const std::vector<Argv>& wantCalls) {
      SCOPED_TRACE(argv.back());
      // The stub appends to its log, so the calls of the run before would be counted again. After
      // a run without calls there is no log, which readCalls turns into an empty list.
      std::filesystem::remove(root / "log");
      auto r = testsupport::runProgram(argv, env);
      EXPECT_EQ(r.status, 0) << r.err;
      // A command that fails in the middle of a script may not change the exit status, but its
      // complaint appears here.
      EXPECT_EQ(r.err, "");
      if (wantOut) {
        EXPECT_EQ(r.out, *wantOut);
      }
      EXPECT_EQ(readCalls(root / "log"), wantCalls);
    };
    // The calls one push block must make, in this order: the tag exists only after the load, and
    // both local names are removed after the push. Each reference has to arrive as a single
    // argument, whatever it contains.
    const auto pushCalls = [&](const std::string& dest) {
      return std::vector<Argv>{{"docker", "load", "--input", m.FileName},
                               {"docker", "tag", m.TarTag, dest},
                               {"docker", "push", dest},
                               {"docker", "image", "rm", m.TarTag},
                               {"docker", "image", "rm", dest}};
    };
    // The push scripts have no interpreter line: the site may use either shell.
    for (const char* shell : {"sh", "bash"}) {
      // For "a b" the destination is registry.example.local/repo/path/a b/img:1. Nothing is
      // expected on standard output, as the stub prints for save alone.
      run({shell, "docker-push.sh"}, "", pushCalls(reg + "/" + c.h + "/img:1"));
      run({shell, "docker-push-mono-repo.sh"}, "", pushCalls(reg + ":" + c.h + "-img-1"));
    }
    // The transfer script runs under sh, whose echo reads backslash escapes.
    run({"sh", "skopeo-exec"},
        c.h.find('\\') == std::string::npos ? std::optional(m.SrcTag + " -> " + n.skopeoDest + " (1 of 1)\n")
                                             : std::nullopt,
        {{"skopeo", "copy", "--override-arch", "amd64", "--override-os", "linux", "docker://" + m.SrcTag,
          "docker://" + n.skopeoDest}});
    // Five runs have passed by now, two push scripts under two shells and the transfer script, and
    // none may have left or removed a file.
    EXPECT_EQ(listTree(root / "work"), before);

    // The pull script saves each image once; a second run finds the file.
    const std::string processing = "(1 of 1) processing " + m.SrcTag + "\n";
    // The text that "docker save" prints must not show up here, since the script sends it to the
    // image file.
    run({"./docker-pull.sh"}, processing,
        {{"docker", "pull", m.SrcTag}, {"docker", "tag", m.SrcTag, m.TarTag}, {"docker", "save", m.TarTag}});
    // The empty list of calls says that docker is not started at all once the image file is there.
    run({"./docker-pull.sh"}, processing + "images/" + m.FileName + " already exists\n", {});
    std::set<std::string> after = before;
    // The directory and the one image file are all that both runs may add, so a leftover partial
    // file would fail the comparison.
    after.insert("images");
    after.insert("images/" + m.FileName);
    EXPECT_EQ(listTree(root / "work"), after);
    // The stub's output reached the file whole and under the right tag, and the second run did not
    // overwrite or empty it.
    EXPECT_EQ(readFile(root / "work/images/" + m.FileName), "image " + m.TarTag);
  }
}

}  // namespace
