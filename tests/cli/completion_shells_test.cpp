// The completion scripts, loaded into real shells, complete the real binary's
// command and flag names.
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/test_support.h"

namespace {

using testsupport::runProgram;
using testsupport::TempDir;

// Lets sh look the program up with `command -v`, whose exit status is 0 only when it finds one.
// The name goes into the command line unquoted, so pass plain names. Fish and Zsh skip themselves
// on a false result; the Bash test has no such guard and needs bash to be there.
bool have(const std::string& prog) {
  return runProgram({"sh", "-c", "command -v " + prog}).status == 0;
}

// A directory with the binary on PATH as `plinthor`, and the script for `shell`.
struct ShellFixture {
  TempDir dir;
  std::string script;
  // The link has to exist before any shell runs, since the tests complete lines that begin with
  // plain `plinthor`. Checks here are EXPECT, as gtest's ASSERT macros cannot be used in a
  // constructor; after a failure the test therefore still goes on with whatever script was
  // written.
  explicit ShellFixture(const std::string& shell) {
    const std::string bin = dir / "bin";
    testsupport::runProgram({"mkdir", "-p", bin});
    EXPECT_EQ(::symlink(testsupport::plinthorBin().c_str(), (bin + "/plinthor").c_str()), 0);
    auto gen = runProgram({testsupport::plinthorBin(), "completion", shell}, envOpts());
    EXPECT_EQ(gen.status, 0) << gen.err;
    script = dir / ("plinthor." + shell);
    testsupport::writeFile(script, gen.out);
  }
  testsupport::ProcOptions envOpts() const {
    testsupport::ProcOptions o;
    // The fixture's bin comes first, so a plinthor installed in /usr/bin cannot be picked up
    // instead.
    o.env["PATH"] = (dir / "bin") + ":/usr/bin:/bin";
    o.env["TOP_DATA_PATH"] = dir / "data";
    return o;
  }
};

// `words` is pasted into a bash array, so bash parses its quotes: "plinthor un" gives two words
// and COMP_CWORD 1, while a trailing '' gives an empty last word, which asks for all candidates. A
// trailing space would not do that. With no candidates the result is "\n", not "", because printf
// runs its format once even without arguments.
std::string bashComplete(ShellFixture& s, const std::string& words) {
  // COMP_WORDS as bash would split the line; the last word is the one completed.
  const std::string body = "source " + s.script + "\n" +
                           "COMP_WORDS=(" + words + "); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                           "__plinthor_complete\n"
                           "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  auto r = runProgram({"bash", "-c", body}, s.envOpts());
  // This is the status of the last printf, so an error while sourcing or completing shows up in
  // the output compared by the caller, not here.
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Each comparison covers the whole output, order included, so a new command or flag that shares a
// tested prefix must be added to the expected list.
TEST(CompletionShells, Bash) {
  ShellFixture s("bash");
  EXPECT_EQ(bashComplete(s, "plinthor un"), "uninstall-ni\n");
  EXPECT_EQ(bashComplete(s, "plinthor in"), "install\ninstall-ni\n");
  EXPECT_EQ(bashComplete(s, "plinthor image ''"), "check\ndownload\ngenerate\npush\nunpack\nverify\n");
  EXPECT_EQ(bashComplete(s, "plinthor uninstall-ni --d"), "--dry-run\n");
  // The word after a flag that takes a value completes to that flag's values, not to flag names.
  EXPECT_EQ(bashComplete(s, "plinthor uninstall-ni --dry-run --verbosity de"), "debug\n");
  EXPECT_EQ(bashComplete(s, "plinthor image check --dest"), "--dest-host\n--dest-prefix\n--destination\n");
  EXPECT_EQ(bashComplete(s, "plinthor image download --compression z"), "zstd\n");
  EXPECT_EQ(bashComplete(s, "plinthor image push --dest-"), "--dest-cert-dir\n--dest-host\n--dest-password-stdin\n--dest-prefix\n--dest-user\n");
  EXPECT_EQ(bashComplete(s, "plinthor image push --k"), "--key\n");
  EXPECT_EQ(bashComplete(s, "plinthor image check --j"), "--jobs\n");
  EXPECT_EQ(bashComplete(s, "plinthor image generate --re"), "--registry-mono-repo\n--retries\n");
  EXPECT_EQ(bashComplete(s, "plinthor image download --sign"), "--sign-key\n--sign-key-pass-file\n");
  for (const std::string cmd : {"image verify", "image unpack", "load-images"}) {
    EXPECT_EQ(bashComplete(s, "plinthor " + cmd + " --k"), "--key\n") << cmd;
  }
  EXPECT_EQ(bashComplete(s, "plinthor image download --via ''"), "docker\nskopeo\n");
  EXPECT_EQ(bashComplete(s, "plinthor image download --j"), "--jobs\n");
  EXPECT_EQ(bashComplete(s, "plinthor image download --re"), "--registry-mono-repo\n--retries\n");
  EXPECT_EQ(bashComplete(s, "plinthor image download --spl"), "--split-size\n");
  // The script registers itself for the command name.
  auto reg = runProgram({"bash", "-c", "source " + s.script + "; complete -p plinthor"}, s.envOpts());
  EXPECT_EQ(reg.out, "complete -F __plinthor_complete plinthor\n");
}

TEST(CompletionShells, Fish) {
  if (!have("fish")) GTEST_SKIP() << "fish is not installed";
  ShellFixture s("fish");
  // `complete -C` prints the candidates for a command line, each as name, tab, description;
  // --no-config keeps the user's own completions out.
  auto r = runProgram({"fish", "--no-config", "-c", "source " + s.script + "; complete -C 'plinthor uninstall-ni --v'"},
                      s.envOpts());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("--verbosity\tThe log verbosity"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--volumes\tDelete all the persistent volume claims also."), std::string::npos) << r.out;
  auto cmds = runProgram({"fish", "--no-config", "-c", "source " + s.script + "; complete -C 'plinthor im'"}, s.envOpts());
  EXPECT_EQ(cmds.out, "image\tBase command for docker image operations\n");
}

// zsh counts words from 1, so CURRENT=3 is the third word. The _describe stub takes its last
// argument as the name of an array and prints the elements one per line, unfiltered; narrowing
// `--skip-w` to one flag must thus happen before _describe is called.
TEST(CompletionShells, Zsh) {
  if (!have("zsh")) GTEST_SKIP() << "zsh is not installed";
  ShellFixture s("zsh");
  // Outside the completion system, _describe and compdef are replaced by
  // functions that print what the script hands them.
  const std::string body = "compdef() { :; }\n"
                           "_describe() { print -rl -- \"${(@P)${@[-1]}}\"; }\n"
                           "source " + s.script + "\n"
                           "words=(plinthor image ''); CURRENT=3; _plinthor\n"
                           "words=(plinthor upgrade --skip-w); CURRENT=3; _plinthor\n";
  auto r = runProgram({"zsh", "-f", "-c", body}, s.envOpts());
  EXPECT_EQ(r.status, 0) << r.err;
  // Both _plinthor runs print to the same output: six subcommands from the first, then the one
  // flag from the second.
  EXPECT_EQ(r.out,
            "check:Checks the manifests and save it\n"
            "download:Downloads the docker images into a tarball along with a script to push it\n"
            "generate:Generates the image transfer commands with skopeo or docker\n"
            "push:Pushes the images of a bundle into the site's registry with skopeo, no docker needed\n"
            "unpack:Unpacks an image bundle (images.tgz or images.tar.zst) and verifies its images\n"
            "verify:Verifies image tars against their index.yaml without extracting anything\n"
            "--skip-workflow-exec:Skip the execution of the upgrade workflow\n");
}

TEST(CompletionShells, ScriptsForEveryShell) {
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    TempDir d;
    testsupport::ProcOptions o;
    o.env["TOP_DATA_PATH"] = d / "data";
    auto r = runProgram({testsupport::plinthorBin(), "completion", shell, "--no-descriptions"}, o);
    EXPECT_EQ(r.status, 0) << shell;
    // The bash function name __plinthor_complete does not contain "__complete", so it cannot
    // satisfy this check by itself.
    EXPECT_NE(r.out.find("__complete"), std::string::npos) << shell;
  }
  if (have("zsh")) {
    TempDir d;
    testsupport::ProcOptions o;
    o.env["TOP_DATA_PATH"] = d / "data";
    auto r = runProgram({testsupport::plinthorBin(), "completion", "zsh"}, o);
    testsupport::writeFile(d / "c.zsh", r.out);
    // With -n zsh parses the script without running it, which checks the syntax of the variant
    // with descriptions.
    EXPECT_EQ(runProgram({"zsh", "-n", d / "c.zsh"}).status, 0);
  }
}

}  // namespace
