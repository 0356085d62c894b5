// Shell words: the forms written for plain and unsafe texts, and every form
// read back byte for byte by real shells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell_quote.h"
#include "support/test_support.h"

namespace {

using plinthor::ShellPiece;

TEST(ShellQuote, Forms) {
  struct Case {
    std::string text, word, doubleQuoted, keeping;
  } cases[] = {
      // text, shellWord, shellDoubleQuoted({"at ", fixed}, text), shellWordKeeping("$R/" + text)
      {"q.io/a_b-c:1.0@sha256:0f,x=y%+", "q.io/a_b-c:1.0@sha256:0f,x=y%+", "\"at q.io/a_b-c:1.0@sha256:0f,x=y%+\"",
       "$R/q.io/a_b-c:1.0@sha256:0f,x=y%+"},
      {"", "''", "\"at \"", "$R/"},
      {"a b", "'a b'", "\"at \"'a b'", "\"$R/\"'a b'"},
      {"q.io/x y/img:1", "'q.io/x y/img:1'", "\"at q.io/\"'x y'\"/img:1\"", "\"$R/q.io/\"'x y'\"/img:1\""},
      {"a b/c:1/d;e", "'a b/c:1/d;e'", "\"at \"'a b/c:1/d;e'", "\"$R/\"'a b/c:1/d;e'"},
      {"it's", "'it'\\''s'", "\"at \"'it'\\''s'", "\"$R/\"'it'\\''s'"},
      {"$(id)", "'$(id)'", "\"at \"'$(id)'", "\"$R/\"'$(id)'"},
      {"!x", "'!x'", "\"at \"'!x'", "\"$R/\"'!x'"},
      {"\xc3\xa9", "'\xc3\xa9'", "\"at \"'\xc3\xa9'", "\"$R/\"'\xc3\xa9'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(plinthor::shellWord(c.text), c.word);
    EXPECT_EQ(plinthor::shellDoubleQuoted({{"at ", true}, {c.text, false}}), c.doubleQuoted);
    EXPECT_EQ(plinthor::shellWordKeeping("$R/" + c.text, {"R"}), c.keeping);
  }
  // References: only the named variables, only where the name ends.
  const std::vector<std::string> vars{"DOCK_REG", "DOCK_PFX"};
  EXPECT_EQ(plinthor::shellWordKeeping("$DOCK_REG/$DOCK_PFX:api-1.4", vars), "$DOCK_REG/$DOCK_PFX:api-1.4");
  EXPECT_EQ(plinthor::shellWordKeeping("$DOCK_PFX", vars), "$DOCK_PFX");
  EXPECT_EQ(plinthor::shellWordKeeping("q.io/a:1", vars), "q.io/a:1");
  EXPECT_EQ(plinthor::shellWordKeeping("$DOCK_REGX/a", vars), "'$DOCK_REGX/a'");
  EXPECT_EQ(plinthor::shellWordKeeping("$DOCK_REG/$HOME/a", vars), "\"$DOCK_REG/\"'$HOME'\"/a\"");
  EXPECT_EQ(plinthor::shellWordKeeping("$DOCK_REG$DOCK_PFX(x)", vars), "\"$DOCK_REG$DOCK_PFX\"'(x)'");
  EXPECT_EQ(plinthor::shellWordKeeping("", vars), "''");
  // The command's own name: an assignment or a job reference is not a command.
  EXPECT_EQ(plinthor::shellCommandWord("podman"), "podman");
  EXPECT_EQ(plinthor::shellCommandWord("A=1"), "'A=1'");
  EXPECT_EQ(plinthor::shellCommandWord("%1"), "'%1'");
  EXPECT_EQ(plinthor::shellCommandWord("sudo docker"), "'sudo docker'");
  EXPECT_EQ(plinthor::shellCommandWord(""), "''");
}

// Every form, for texts holding each character a shell acts on, arrives as
// exactly one argument with the intended bytes, in sh and in bash.
TEST(ShellQuote, ReadBackByRealShells) {
  const std::vector<std::string> texts = {
      "plain:1", "", "a b", "a\tb", "a\nb", "a\rb", "'", "''", "a'b\"c", "\"", "$HOME", "${x:-y}", "$(touch p)",
      "`touch p`", "\\", "a\\", "\\n", ";touch p", "a&touch p", "a|b", "a>p", "a<p", "(x)", "*", "?", "[a]", "~",
      "~/x", "#x", "!x", "x!!", "{a,b}", "\xc3\xa9", "\xff", "a=b", "%1", "-n"};
  std::string script;
  std::string expected;
  for (const auto& t : texts) {
    const std::vector<std::pair<std::string, std::string>> forms = {
        {plinthor::shellWord(t), t},
        {plinthor::shellQuote(t), t},
        {plinthor::shellDoubleQuoted({{"at ", true}, {t, false}, {" $R.", true}}), "at " + t + " v."},
        {plinthor::shellWordKeeping("$R/" + t + "/$R", {"R"}), "v/" + t + "/v"},
        {plinthor::shellWordKeeping(t, {"R"}), t},
    };
    for (const auto& [word, want] : forms) {
      script += "printf '%s\\0' " + word + "\n";
      expected += want + '\0';
      // The script reader agrees with the shell.
      auto words = plinthor::splitScriptWords(word, {{"R", "v"}});
      ASSERT_TRUE(words) << word;
      EXPECT_EQ(*words, std::vector<std::string>{want}) << word;
    }
    EXPECT_EQ(plinthor::expandKeptReferences("$R/" + t + "/$R", {{"R", "v"}}), "v/" + t + "/v");
  }
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "a", "");  // something for a glob to match
  for (const char* shell : {"sh", "bash"}) {
    SCOPED_TRACE(shell);
    auto r = testsupport::runProgram({shell, "-c", script}, {{{"R", "v"}}, dir.path(), ""});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_FALSE(testsupport::exists(dir / "p"));
  }
}

}  // namespace
