/*
 * Runs command lines through a small command tree in process and compares the flag variables, the
 * recorded calls and the two output streams afterwards. Tree owns the commands as well as the
 * variables their flags write to, and its run method passes the words to the root's execute. The
 * pre-run hook and the run callbacks note in Tree which command they were given. Values, calls and
 * output stay in a Tree after a run, so each command line gets a new one. The tests go from
 * accepted spellings through error texts and help to the completion request.
 */
#include <gtest/gtest.h>

#include "cli/command.h"

namespace {

// A small tree: root (persistent --level) > group (persistent -f) > leaf with
// every kind of flag, and a second runnable leaf.
struct Tree {
  std::unique_ptr<cli::Command> root = std::make_unique<cli::Command>("tool", "A tool", "The long tool text\n");
  // The flags hold the addresses of these members and the callbacks capture this, so a Tree has to
  // stay where it was built.
  std::string level, file, name;
  bool dry = false, yes = false;
  std::vector<std::string> sets;
  std::vector<std::string> ran;  // "cmd:arg,arg"
  std::string preRunOn;
  std::string out, err;

  Tree() {
    root->persistentFlags().addString("level", "", &level, "info", "The level");
    // The hook is set on the root, but it receives the command that is about to run: for "group
    // leaf" it notes leaf.
    root->persistentPreRun = [this](cli::Command& c, const std::vector<std::string>&) { preRunOn = c.name(); };
    auto group = std::make_unique<cli::Command>("group", "Grouped commands");
    group->persistentFlags().addString("file", "f", &file, "x.yaml", "The file");
    auto leaf = std::make_unique<cli::Command>("leaf", "A leaf");
    leaf->flags().addBool("dry-run", "", &dry, false, "Dry run");
    leaf->flags().addBool("yes", "y", &yes, false, "Yes");
    // The two-line description serves two tests: help has to align the second line, and completion
    // has to drop it.
    leaf->flags().addString("name", "n", &name, "def", "The name\nsecond line");
    // Each use of the flag adds one whole value, and commas do not split it: "a=1,b=2" stays a
    // single entry.
    leaf->flags().addStringArray("set", "s", &sets, "Sets");
    leaf->run = [this](cli::Command& c, const std::vector<std::string>& a) { record(c, a); };
    group->addCommand(std::move(leaf));
    root->addCommand(std::move(group));
    auto other = std::make_unique<cli::Command>("another", "Another leaf");
    other->run = [this](cli::Command& c, const std::vector<std::string>& a) { record(c, a); };
    // Added last although its name sorts first, so the help test can tell sorted order from order
    // of adding.
    root->addCommand(std::move(other));
  }

  // Joins the arguments with commas after the command's name: pos1, --name and x give
  // "leaf:pos1,--name,x", and no arguments give "leaf:".
  void record(cli::Command& c, const std::vector<std::string>& a) {
    std::string s = c.name() + ":";
    for (std::size_t i = 0; i < a.size(); ++i) s += (i ? "," : "") + a[i];
    ran.push_back(s);
  }

  // Returns the status of execute. Text is appended to out and err, so a second run on the same
  // Tree would add to the first one's output.
  int run(std::vector<std::string> args) {
    cli::Io io{[this](std::string_view s) { out += s; }, [this](std::string_view s) { err += s; }};
    return root->execute(args, io);
  }
};

TEST(Parser, FlagSpellings) {
  struct Case {
    std::vector<std::string> args;
    std::string name, file, level;
    bool dry, yes;
    std::vector<std::string> sets;
    std::string ran;
  };
  // A shorthand that takes a value uses the rest of its word or else the next word: "-nd" sets d,
  // and "-yn f" sets yes and then the name f. The next word is taken even if it looks like a flag,
  // so "--name -y" leaves yes false. A bool takes a value only after "=", and after "--" every
  // word is an argument.
  const Case cases[] = {
      {{"group", "leaf"}, "def", "x.yaml", "info", false, false, {}, "leaf:"},
      {{"group", "leaf", "--name=a", "--dry-run", "-y"}, "a", "x.yaml", "info", true, true, {}, "leaf:"},
      {{"group", "leaf", "--name", "b", "--dry-run=false"}, "b", "x.yaml", "info", false, false, {}, "leaf:"},
      {{"group", "leaf", "-n", "c", "-nd"}, "d", "x.yaml", "info", false, false, {}, "leaf:"},
      {{"group", "leaf", "-n=e", "-yn", "f"}, "f", "x.yaml", "info", false, true, {}, "leaf:"},
      {{"--level", "debug", "group", "-f", "m.yaml", "leaf"}, "def", "m.yaml", "debug", false, false, {}, "leaf:"},
      {{"group", "leaf", "--level=trace", "--file", "n.yaml"}, "def", "n.yaml", "trace", false, false, {}, "leaf:"},
      {{"group", "leaf", "-s", "a=1,b=2", "--set", "c=3", "-sd=4"}, "def", "x.yaml", "info", false, false,
       {"a=1,b=2", "c=3", "d=4"}, "leaf:"},
      {{"group", "leaf", "pos1", "--", "--name", "x"}, "def", "x.yaml", "info", false, false, {}, "leaf:pos1,--name,x"},
      {{"group", "leaf", "--name", "-y"}, "-y", "x.yaml", "info", false, false, {}, "leaf:"},
      {{"group", "leaf", "--dry-run=1", "-y=F"}, "def", "x.yaml", "info", true, false, {}, "leaf:"},
  };
  for (const auto& c : cases) {
    Tree t;
    EXPECT_EQ(t.run(c.args), 0) << t.err;
    EXPECT_EQ(t.name, c.name);
    EXPECT_EQ(t.file, c.file);
    EXPECT_EQ(t.level, c.level);
    EXPECT_EQ(t.dry, c.dry);
    EXPECT_EQ(t.yes, c.yes);
    EXPECT_EQ(t.sets, c.sets);
    // ASSERT ends the test here if nothing ran, because the next line reads the first entry.
    ASSERT_EQ(t.ran.size(), 1u);
    EXPECT_EQ(t.ran[0], c.ran);
    EXPECT_EQ(t.preRunOn, "leaf");
  }
}

TEST(Parser, ErrorsPrintMessageAndUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The messages quote what was typed: an unknown letter is shown with its whole group, as in -yx,
  // and an unknown command with the path reached so far, as in "tool group". A near miss such as
  // anothr also brings a suggestion.
  const Case cases[] = {
      {{"group", "leaf", "--bogus"}, "unknown flag: --bogus"},
      {{"group", "leaf", "-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"group", "leaf", "-yx"}, "unknown shorthand flag: 'x' in -yx"},
      {{"group", "leaf", "--name"}, "flag needs an argument: --name"},
      {{"group", "leaf", "-n"}, "flag needs an argument: 'n' in -n"},
      {{"group", "leaf", "--dry-run=maybe"},
       "invalid argument \"maybe\" for \"--dry-run\" flag: strconv.ParseBool: parsing \"maybe\": invalid syntax"},
      {{"group", "leaf", "-y=2"}, "invalid argument \"2\" for \"-y, --yes\" flag: strconv.ParseBool: parsing \"2\": invalid syntax"},
      {{"group", "leaf", "---x"}, "bad flag syntax: ---x"},
      {{"nope"}, "unknown command \"nope\" for \"tool\""},
      {{"group", "nope"}, "unknown command \"nope\" for \"tool group\""},
      {{"anothr"}, "unknown command \"anothr\" for \"tool\"\n\nDid you mean this?\n\tanother"},
  };
  for (const auto& c : cases) {
    Tree t;
    EXPECT_EQ(t.run(c.args), 1);
    EXPECT_TRUE(t.ran.empty());
    EXPECT_EQ(t.out, "");
    // rfind with position 0 can only match at the start, so this checks a prefix. The usage text
    // that follows the heading is left open.
    EXPECT_EQ(t.err.rfind("Error: " + c.message + "\nUsage:\n", 0), 0u) << t.err;
  }
}

TEST(Parser, HelpAndGroups) {
  {
    Tree t;  // a group without a sub-command prints its help
    EXPECT_EQ(t.run({}), 0);
    EXPECT_EQ(t.out.rfind("The long tool text\n\nUsage:\n  tool [command]\n", 0), 0u) << t.out;
    // Sub-commands in alphabetical order, with the built-in ones.
    const auto a = t.out.find("  another"), c = t.out.find("  completion"), g = t.out.find("  group"),
               h = t.out.find("  help");
    EXPECT_TRUE(a < c && c < g && g < h) << t.out;
    EXPECT_TRUE(t.ran.empty());
    EXPECT_EQ(t.preRunOn, "");
  }
  {
    Tree t;
    // --help wins over running the leaf, even with a valid flag and value after it.
    EXPECT_EQ(t.run({"group", "leaf", "--help", "--name", "z"}), 0);
    EXPECT_TRUE(t.ran.empty());
    EXPECT_NE(t.out.find("Usage:\n  tool group leaf [flags]\n"), std::string::npos) << t.out;
    // Own flags and inherited ones in separate tables; continuation lines aligned.
    EXPECT_NE(t.out.find("  -n, --name string       The name\n                          second line (default \"def\")\n"),
              std::string::npos)
        << t.out;
    // --file belongs to group, so the leaf lists it among the inherited flags.
    EXPECT_NE(t.out.find("Global Flags:\n  -f, --file string    The file (default \"x.yaml\")\n"), std::string::npos)
        << t.out;
  }
  {
    Tree t;
    EXPECT_EQ(t.run({"help", "group", "leaf"}), 0);
    // The leaf has no long text, so its help opens with the short one; the root above opens with
    // its long text.
    EXPECT_EQ(t.out.rfind("A leaf\n\nUsage:", 0), 0u) << t.out;
    Tree u;
    EXPECT_EQ(u.run({"help", "nothing"}), 1);
    EXPECT_NE(u.err.find("unknown help topic [nothing]"), std::string::npos);
  }
  {
    Tree t;
    EXPECT_EQ(t.run({"-h"}), 0);
    EXPECT_NE(t.out.find("Use \"tool [command] --help\" for more information about a command."), std::string::npos);
  }
}

TEST(Parser, CompletionProtocol) {
  Tree t;
  // The last word is the one to complete. Each candidate is a line with name, tab and description,
  // and a line with a colon and a number closes the answer.
  EXPECT_EQ(t.run({"__complete", "gr"}), 0);
  EXPECT_EQ(t.out, "group\tGrouped commands\n:4\n");
  Tree u;
  u.run({"__complete", "group", "leaf", "--n"});
  EXPECT_EQ(u.out, "--name\tThe name\n:4\n");
  Tree v;  // flags already given are not offered again; repeatable ones are
  v.run({"__complete", "group", "leaf", "--dry-run", "--set", "a", "--"});
  EXPECT_EQ(v.out.find("--dry-run"), std::string::npos);
  EXPECT_NE(v.out.find("--set\t"), std::string::npos);
  // --level is defined on the root, so inherited flags are offered as well.
  EXPECT_NE(v.out.find("--level\t"), std::string::npos);
  Tree w;  // a flag's value: files unless the flag lists values
  w.run({"__complete", "group", "-f", ""});
  EXPECT_EQ(w.out, ":0\n");
}

}  // namespace
