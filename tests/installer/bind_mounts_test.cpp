// The bind-mount engine in process: which mounts it runs, what it appends to
// the fstab, what a dry run prints, and how it behaves on a second run and
// after a failure. The mount namespace tests run the real thing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "installer/mount_table.h"
#include "mount_fixture.h"

namespace {

using mounttest::config;
using mounttest::Host;
using mounttest::mountPath;
using mounttest::mountTo;
using testsupport::exists;
using testsupport::readFile;
using testsupport::writeFile;
using V = std::vector<std::string>;

// Does no escaping, so it only suits paths without blanks, tabs, line breaks or backslashes. Tests
// with such paths spell out the escaped text or call installer::fstabBindLine.
std::string bindLine(const std::string& src, const std::string& dest) {
  return src + " " + dest + " none defaults,bind 0 0\n";
}

TEST(MountTable, ReadsSourcesAndMountPoints) {
  // A line with four fields is skipped like a comment. The over-long line is lost together with
  // the lines after it, while what was read before it is kept and no error is reported.
  struct Case {
    const char* name;
    std::string text;
    // Maps each cleaned mount point to its source, the reverse of the order on the line.
    std::map<std::string, std::string> destMap;
  } cases[] = {
      {"fstab entries, blanks and tabs", "UUID=1  /  ext4 defaults 0 1\n/a\t/b\tnone\tbind 0 0\n",
       {{"/", "UUID=1"}, {"/b", "/a"}}},
      {"comments and short lines", "#/a /b none bind 0 0\n  # x /c none bind 0 0\n/d /e none bind\n\n   \n",
       {}},
      {"paths cleaned, later line wins", "/a//x/ /b/./c/ none bind 0 0\n/y /b/c none bind 0 0\n",
       {{"/b/c", "/y"}}},
      {"octal escapes undone", "/s\\040a\\011b /d\\012c\\134e none bind 0 0\n", {{"/d\nc\\e", "/s a\tb"}}},
      {"not an escape", "/s\\04 /d\\8000\\x none bind 0 0\n", {{"/d\\8000\\x", "/s\\04"}}},
      {"a hash inside a path", "/a#b /c#d none bind 0 0\n", {{"/c#d", "/a#b"}}},
      {"last line without break", "/a /b none bind 0 0", {{"/b", "/a"}}},
      {"an over-long line ends the reading",
       "/a /b none bind 0 0\n/c /d none bind 0 0 " + std::string(65536, 'x') + "\n/e /f none bind 0 0\n",
       {{"/b", "/a"}}},
  };
  for (const auto& c : cases) {
    const auto info = installer::parseFsTabText(c.text);
    EXPECT_EQ(info.destMap, c.destMap) << c.name;
    // Checks the reverse map for the surviving entries only; a source replaced by a later line,
    // such as /a/x, is not looked at. A missing key makes at() throw.
    for (const auto& [dest, src] : c.destMap) EXPECT_EQ(info.srcMap.at(src), dest) << c.name;
  }
}

// Writer and reader must agree, or a second run would not recognise its own entries and would add
// them again.
TEST(MountTable, EscapedLinesReadBackAsWritten) {
  for (const std::string path : {"/plain/dir", "/with space/x", "/tab\there", "/new\nline", "/back\\slash",
                                 "/\\040literal", "/q\"u'o$te`s$(x)"}) {
    const std::string line = installer::fstabBindLine("/src" + path, path);
    // Six fields need five separators, so a sixth space would be a blank from a path that was not
    // escaped.
    EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 5) << line;
    EXPECT_EQ(line.find_first_of("\t\n"), std::string::npos) << line;
    // The path "/\040literal" shows why the backslash itself is escaped: it is written as
    // "/\134040literal", and a single pass of unescaping gives back the original instead of a
    // space.
    const auto info = installer::parseFsTabText(line + "\n");
    // Guards the begin() calls below, which must not be dereferenced on an empty map.
    ASSERT_EQ(info.destMap.size(), 1u) << line;
    EXPECT_EQ(info.destMap.begin()->first, path);
    EXPECT_EQ(info.destMap.begin()->second, "/src" + path);
  }
  EXPECT_EQ(installer::fstabBindLine("/a b", "/c\\d"), "/a\\040b /c\\134d none defaults,bind 0 0");
}

TEST(BindMounts, NothingToDoWithoutAnOption) {
  Host h;
  ASSERT_TRUE(h.run(mountTo(""), config({{h.dir("var/data"), "data"}})));
  EXPECT_EQ(h.log, V{"info not mounting any directories"});
  // Not even the mount table is read when neither target is set.
  EXPECT_TRUE(h.runner.calls().empty());
  EXPECT_EQ(h.out.str(), "");
}

TEST(BindMounts, MountsEveryPointRecordsItAndASecondRunChangesNothing) {
  Host h;
  const std::string kubelet = h.dir("var/lib/kubelet"), data = h.dir("var/data");
  // A source is the target directory followed by the full destination path, so different mount
  // points cannot collide on the disk.
  const std::string srcKubelet = h.disk + kubelet, srcData = h.disk + data;
  const std::string before = "# static file system information\nUUID=1 / ext4 errors=remount-ro 0 1\n";
  writeFile(h.fstab, before, 0600);
  const auto cfg = config({{kubelet, "kubelet"}, {data, "data"}});

  // The trailing slash must not show up as "//" in the sources, the log or the fstab.
  ASSERT_TRUE(h.run(mountTo(h.disk + "/"), cfg));
  // Order matters here: points are handled in the order of the configuration.
  EXPECT_EQ(h.attached(), (std::vector<V>{{"mount", "--bind", srcKubelet, kubelet}, {"mount", "--bind", srcData, data}}));
  // Both tables are read through the runner with cat, the mount table first, before any mount is
  // made.
  EXPECT_EQ(h.runner.argvs().front(), (V{"cat", h.mounts}));
  EXPECT_EQ(h.runner.argvs()[1], (V{"cat", h.fstab}));
  for (const auto& d : {kubelet, data, srcKubelet, srcData}) {
    EXPECT_TRUE(std::filesystem::is_directory(d)) << d;
    EXPECT_EQ(mounttest::modeOf(d), 0755u) << d;
  }
  EXPECT_EQ(readFile(h.fstab), before + bindLine(srcKubelet, kubelet) + bindLine(srcData, data));
  // The file was written with mode 0600, so this shows that an update keeps the mode instead of
  // falling back to 0644; the backup below must keep it too.
  EXPECT_EQ(mounttest::modeOf(h.fstab), 0600u);
  const auto backups = mounttest::backupsOf(h.fstab);
  // Two entries are added but one backup is made, before the first change, so it holds the text
  // from before the run.
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(readFile(backups[0]), before);
  EXPECT_EQ(mounttest::modeOf(backups[0]), 0600u);
  // The echo commands appear in the log only. The runner is never asked to execute them, as
  // ShellCharactersInPathsArePlainText checks.
  const std::string echo1 = "echo \"" + srcKubelet + " " + kubelet + " none defaults,bind 0 0\" >> " + h.fstab;
  const std::string echo2 = "echo \"" + srcData + " " + data + " none defaults,bind 0 0\" >> " + h.fstab;
  // For each point the order is directories, mount, then fstab. The backup line comes after the
  // first mount because the copy is made only once an entry has to be added.
  EXPECT_EQ(h.log, (V{
                       "info creating the source directory " + srcKubelet,
                       "info creating the destination directory " + kubelet,
                       "info mounting: " + mountPath() + " --bind " + srcKubelet + " " + kubelet,
                       "info create a backup of the file [" + h.fstab + "] -> [" + backups[0] + "]",
                       "info updating fstab: " + echo1,
                       "info creating the source directory " + srcData,
                       "info creating the destination directory " + data,
                       "info mounting: " + mountPath() + " --bind " + srcData + " " + data,
                       "info updating fstab: " + echo2,
                   }));
  EXPECT_EQ(h.out.str(), "");

  const std::string after = readFile(h.fstab);
  // The target now has no trailing slash, and still has to match the entries written by the first
  // run.
  ASSERT_TRUE(h.run(mountTo(h.disk), cfg));
  EXPECT_TRUE(h.attached().empty());
  EXPECT_EQ(readFile(h.fstab), after);
  EXPECT_EQ(mounttest::backupsOf(h.fstab), backups);
  // The mount table names the device behind a bind mount, /dev/vdb, and not the source directory.
  // So a point listed there counts as mounted whatever its source, and only the fstab entry can
  // show a differing one.
  EXPECT_EQ(h.log, (V{
                       "info mount: the destination [" + kubelet + "] is already mounted at [/dev/vdb]",
                       "info fstab: the destination [" + kubelet + "] is already mounted at [" + srcKubelet + "]",
                       "info mount: the destination [" + data + "] is already mounted at [/dev/vdb]",
                       "info fstab: the destination [" + data + "] is already mounted at [" + srcData + "]",
                   }));
}

TEST(BindMounts, OptionsChooseTheTargetAndThePoints) {
  // With only the data target set, the kubelet point is left alone, so two of the three points are
  // mounted. With both set, the general target wins for the data points as well.
  struct Case {
    std::string all, data;
    V mountedFrom;  // sources, in order
  } cases[] = {
      {"/disk-a", "", {"/disk-a", "/disk-a", "/disk-a"}},
      {"", "/disk-b", {"/disk-b", "/disk-b"}},
      {"/disk-a", "/disk-b", {"/disk-a", "/disk-a", "/disk-a"}},
  };
  for (const auto& c : cases) {
    Host h;
    const auto cfg = config({{h.dir("k"), "kubelet"}, {h.dir("d1"), "data"}, {h.dir("d2"), "data"}});
    const std::string base = h.tmp.path();
    // An unset option must stay an empty string; with the base put in front it would count as set.
    auto opts = mountTo(c.all.empty() ? "" : base + c.all, c.data.empty() ? "" : base + c.data);
    ASSERT_TRUE(h.run(opts, cfg));
    V from, to;
    for (const auto& a : h.attached()) {
      // Element 2 of the command is the source and element 3 the destination. After the temporary
      // path, the next 7 characters are "/disk-a" or "/disk-b", which tells which target was used.
      from.push_back(a[2].substr(base.size(), 7));
      to.push_back(a[3]);
    }
    EXPECT_EQ(from, c.mountedFrom) << c.all << "|" << c.data;
    if (c.all.empty()) {
      EXPECT_EQ(to, (V{h.dir("d1"), h.dir("d2")}));
    }
  }
}

// The three points cover three states: kubelet needs everything, data needs a source directory and
// a mount, and logs needs only its fstab entry.
TEST(BindMounts, DryRunListsTheCommandsAndChangesNothing) {
  Host h;
  const std::string kubelet = h.dir("var/lib/kubelet"), data = h.dir("var/data"), logs = h.dir("var/log");
  // The destination of data exists but its source does not, so just one mkdir is expected for it.
  std::filesystem::create_directories(data);
  // Only the source of logs is created here. Its destination is missing too, yet no mkdir is
  // expected, because a point in the mount table skips the directory and mount steps.
  std::filesystem::create_directories(h.disk + logs);
  // logs is mounted already but not recorded; data is recorded but not mounted.
  writeFile(h.mounts, readFile(h.mounts) + "/dev/vdb " + logs + " ext4 rw 0 0\n");
  const std::string fstab = h.disk + data + " " + data + " none defaults,bind 0 0\n";
  writeFile(h.fstab, fstab, 0644);
  const auto cfg = config({{kubelet, "kubelet"}, {data, "data"}, {logs, "logs"}});

  ASSERT_TRUE(h.run(mountTo(h.disk, "", true), cfg));
  const std::string m = mountPath() + " --bind ";
  // Each point prints a heading, the commands still needed and an empty line. The very first empty
  // line is extra and is checked separately below.
  EXPECT_EQ(h.out.str(),
            "\n"
            "# mount: " + h.disk + kubelet + " " + kubelet + "\n"
            "mkdir -p " + h.disk + kubelet + "\n"
            "mkdir -p " + kubelet + "\n" +
            m + h.disk + kubelet + " " + kubelet + "\n"
            "echo \"" + h.disk + kubelet + " " + kubelet + " none defaults,bind 0 0\" >> " + h.fstab + "\n"
            "\n"
            "# mount: " + h.disk + data + " " + data + "\n"
            "mkdir -p " + h.disk + data + "\n" +
            m + h.disk + data + " " + data + "\n"
            "\n"
            "# mount: " + h.disk + logs + " " + logs + "\n"
            "echo \"" + h.disk + logs + " " + logs + " none defaults,bind 0 0\" >> " + h.fstab + "\n"
            "\n");
  EXPECT_TRUE(h.attached().empty());
  EXPECT_FALSE(exists(kubelet));
  EXPECT_FALSE(exists(h.disk + kubelet));
  EXPECT_FALSE(exists(h.disk + data));
  // The dry run must leave the fstab as it was, even though two entries are reported as missing
  // from it.
  EXPECT_EQ(readFile(h.fstab), fstab);
  EXPECT_TRUE(mounttest::backupsOf(h.fstab).empty());

  // The leading empty line belongs to the first configured point only.
  ASSERT_TRUE(h.run(mountTo("", h.disk, true), config({{kubelet, "kubelet"}, {h.dir("db"), "data"}})));
  // The first configured point is kubelet, which a data target does not select, so the output
  // starts directly with the 9 characters of "# mount: ".
  EXPECT_EQ(h.out.str().substr(0, 9), "# mount: ");
  EXPECT_EQ(h.out.str().substr(h.out.str().size() - 2), "\n\n");
}

TEST(BindMounts, AnEntryWithAnotherSourceIsReportedAndTheRestDone) {
  Host h;
  const std::string kubelet = h.dir("var/lib/kubelet"), data = h.dir("var/data"), logs = h.dir("var/log");
  // The mount point ends in a slash, so the entry is found only because paths are cleaned before
  // they are compared.
  writeFile(h.fstab, "/other" + data + " " + data + "/ none defaults,bind 0 0\n", 0644);
  auto st = h.run(mountTo(h.disk), config({{kubelet, "k"}, {data, "data"}, {logs, "l"}}));
  ASSERT_FALSE(st);
  // The returned error is a general summary given after all points were handled; the log line
  // below carries the details.
  EXPECT_EQ(st.error().message(), "there are errors related to mount points; please review and retry-again");
  // The conflicting fstab entry does not stop the mount of data: the mount table does not list it,
  // and the two tables are checked independently.
  EXPECT_EQ(h.attached().size(), 3u);
  EXPECT_NE(std::find(h.log.begin(), h.log.end(),
                      "error fstab: Invalid Mount Source for [" + data + "] expected=[" + h.disk + data +
                          "]; actual=[/other" + data + "]"),
            h.log.end());
  // The conflicting entry is neither corrected nor doubled, and the other two points still get
  // theirs.
  EXPECT_EQ(readFile(h.fstab), "/other" + data + " " + data + "/ none defaults,bind 0 0\n" +
                                   bindLine(h.disk + kubelet, kubelet) + bindLine(h.disk + logs, logs));
}

TEST(BindMounts, CommentedAndFourFieldLinesAreNoEntry) {
  Host h;
  const std::string a = h.dir("a"), b = h.dir("b");
  // The last line has no line break on purpose: text appended straight after it would merge with
  // it.
  const std::string before = "#" + h.disk + a + " " + a + " none defaults,bind 0 0\n" + h.disk + b + " " + b +
                             " none defaults,bind\n" + "no-final-break / ext4 defaults 0";
  writeFile(h.fstab, before, 0644);
  ASSERT_TRUE(h.run(mountTo(h.disk), config({{a, "x"}, {b, "y"}})));
  // A line break is added before the first new entry, and only there. Both points get a full entry
  // although similar text is already in the file.
  EXPECT_EQ(readFile(h.fstab), before + "\n" + bindLine(h.disk + a, a) + bindLine(h.disk + b, b));
}

TEST(BindMounts, AMissingFstabIsCreatedWithoutBackup) {
  Host h;
  const std::string a = h.dir("a");
  ASSERT_TRUE(h.run(mountTo(h.disk), config({{a, "data"}})));
  // cat would fail on a missing file, so the run has to find out that there is no fstab before
  // reading it.
  for (const auto& argv : h.runner.argvs()) EXPECT_NE(argv, (V{"cat", h.fstab}));
  EXPECT_EQ(readFile(h.fstab), bindLine(h.disk + a, a));
  // With no earlier file to take the mode from, the new one gets 0644.
  EXPECT_EQ(mounttest::modeOf(h.fstab), 0644u);
  EXPECT_TRUE(mounttest::backupsOf(h.fstab).empty());
  for (const auto& l : h.log) EXPECT_EQ(l.find("backup"), std::string::npos) << l;
}

TEST(BindMounts, BlanksAndBackslashesAreEscapedAndRecognisedOnTheNextRun) {
  Host h;
  // The last name contains the characters "\040" literally, to show that they are not mistaken for
  // an escaped space.
  const V dests = {h.dir("with space"), h.dir("tab\there"), h.dir("new\nline"), h.dir("back\\slash"),
                   h.dir("\\040 already")};
  std::vector<std::pair<std::string, std::string>> points;
  for (const auto& d : dests) points.push_back({d, "data"});
  // The target has a blank as well, so the source field needs escaping and not just the
  // destination.
  ASSERT_TRUE(h.run(mountTo("", h.disk + " x"), config(points)));
  ASSERT_EQ(h.attached().size(), dests.size());
  for (std::size_t i = 0; i < dests.size(); ++i) {
    // The mount command gets the raw paths as separate arguments; escaping applies to the fstab
    // text alone.
    EXPECT_EQ(h.attached()[i], (V{"mount", "--bind", h.disk + " x" + dests[i], dests[i]}));
    EXPECT_TRUE(std::filesystem::is_directory(dests[i]));
  }
  // The expected start of every source field. The temporary path is inserted unescaped here, so it
  // must not contain blanks or backslashes itself.
  const std::string d = mounttest::kernelEscaped(h.disk) + "\\040x" + h.tmp.path() + "/host/";
  const std::string t = h.tmp.path() + "/host/";
  EXPECT_EQ(readFile(h.fstab), d + "with\\040space " + t + "with\\040space none defaults,bind 0 0\n" +
                                   d + "tab\\011here " + t + "tab\\011here none defaults,bind 0 0\n" +
                                   d + "new\\012line " + t + "new\\012line none defaults,bind 0 0\n" +
                                   d + "back\\134slash " + t + "back\\134slash none defaults,bind 0 0\n" +
                                   d + "\\134040\\040already " + t + "\\134040\\040already none defaults,bind 0 0\n");
  // The log keeps the shell form: the backslash escaped for the double quotes.
  EXPECT_NE(std::find(h.log.begin(), h.log.end(),
                      "info updating fstab: echo \"" + h.disk + " x" + t + "back\\\\slash " + t +
                          "back\\\\slash none defaults,bind 0 0\" >> " + h.fstab),
            h.log.end());

  const std::string after = readFile(h.fstab);
  // Both tables hold the escaped form, so each path must be unescaped before comparison for this
  // run to find nothing to do.
  ASSERT_TRUE(h.run(mountTo("", h.disk + " x"), config(points)));
  EXPECT_TRUE(h.attached().empty());
  EXPECT_EQ(readFile(h.fstab), after);
}

TEST(BindMounts, ShellCharactersInPathsArePlainText) {
  Host h;
  // The substitutions would create files in the working directory if a shell ever expanded the
  // path.
  const std::string dest = h.dir("q\"uo'te $HOME $(touch pwned) `touch pwned2` \\n");
  ASSERT_TRUE(h.run(mountTo(h.disk), config({{dest, "data"}})));
  // The absence of sh and echo shows that the fstab line is not written through a shell.
  for (const auto& argv : h.runner.argvs()) EXPECT_TRUE(argv[0] == "cat" || argv[0] == "mount") << argv[0];
  EXPECT_TRUE(std::filesystem::is_directory(dest));
  EXPECT_FALSE(exists("pwned"));
  const std::string t = h.tmp.path() + "/host/";
  // Within double quotes a shell gives a meaning to the double quote, dollar, backtick and
  // backslash, so the log escapes these four. The single quote has none there and stays bare.
  const std::string quoted = t + "q\\\"uo'te \\$HOME \\$(touch pwned) \\`touch pwned2\\` \\\\n";
  EXPECT_EQ(h.log.back(), "info updating fstab: echo \"" + h.disk + quoted + " " + quoted +
                              " none defaults,bind 0 0\" >> " + h.fstab);
  EXPECT_EQ(readFile(h.fstab), installer::fstabBindLine(h.disk + dest, dest) + "\n");
  // In the fstab only blanks and backslashes change. The dollar signs and backticks stay, and the
  // final "\n" of the name, a backslash and a letter, becomes "\134n".
  EXPECT_NE(readFile(h.fstab).find("\\040$HOME\\040$(touch\\040pwned)\\040`touch\\040pwned2`\\040\\134n none"), std::string::npos);
}

TEST(BindMounts, AFailedMountKeepsWhatWasDoneAndARerunCompletesIt) {
  Host h;
  const std::string a = h.dir("a"), b = h.dir("b"), c = h.dir("c");
  writeFile(h.fstab, "UUID=1 / ext4 defaults 0 1\n", 0644);
  const auto cfg = config({{a, "x"}, {b, "x"}, {c, "x"}});
  // The index counts mount calls from 0, so a is mounted and b fails.
  h.failMountCall = 1;
  auto st = h.run(mountTo(h.disk), cfg);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "error running the command [" + mountPath() + " --bind " + h.disk + b + " " + b + "]: exit status 32");
  // Nothing is logged after the attempt on b, since an entry is recorded only once its mount has
  // succeeded. The fstab therefore never lists b at this stage.
  EXPECT_EQ(h.log.back(), "info mounting: " + mountPath() + " --bind " + h.disk + b + " " + b);
  // The failed call is counted as well: a and b.
  EXPECT_EQ(h.attached().size(), 2u);  // c is not tried
  EXPECT_EQ(readFile(h.fstab), "UUID=1 / ext4 defaults 0 1\n" + bindLine(h.disk + a, a));

  // No call has index -1, so every mount succeeds from here on.
  h.failMountCall = -1;
  ASSERT_TRUE(h.run(mountTo(h.disk), cfg));
  // a is found in the mount table and is not mounted a second time, which lets a rerun pick up at
  // the point that failed.
  EXPECT_EQ(h.attached(), (std::vector<V>{{"mount", "--bind", h.disk + b, b}, {"mount", "--bind", h.disk + c, c}}));
  EXPECT_EQ(readFile(h.fstab),
            "UUID=1 / ext4 defaults 0 1\n" + bindLine(h.disk + a, a) + bindLine(h.disk + b, b) + bindLine(h.disk + c, c));
}

TEST(BindMounts, FailuresNameTheStep) {
  // The expected messages contain the resolved path of cat, which depends on the machine.
  const std::string cat = process::GetCmd("cat", {}).path;
  struct Case {
    const char* name;
    // Runs before the engine does. A missing fstab is no error, so the fstab case puts a directory
    // in its place: something exists there, but it cannot be read as a file. In the last case a
    // regular file stands where the target directory should be, so creating anything below it
    // fails.
    std::function<void(Host&)> arrange;
    // A function and not a string, because the paths in the message belong to the Host that is
    // made for each case.
    std::function<std::string(Host&)> error;
  } cases[] = {
      {"mount table unreadable", [](Host& h) { std::filesystem::remove(h.mounts); },
       [&](Host& h) {
         return "error while listing the " + h.mounts + ": error while executing " + cat + " [cat " + h.mounts +
                "]: . cat: " + h.mounts + ": No such file or directory\n: exit status 1";
       }},
      {"fstab unreadable", [](Host& h) { std::filesystem::create_directories(h.fstab); },
       [&](Host& h) {
         return "error while listing the " + h.fstab + ": error while executing " + cat + " [cat " + h.fstab +
                "]: . cat: " + h.fstab + ": No such file or directory\n: exit status 1";
       }},
      {"source cannot be created", [](Host& h) { writeFile(h.disk, "a file"); },
       [](Host& h) {
         return "error while creating the directory " + h.disk + h.dir("a") + ": mkdir " + h.disk + ": not a directory";
       }},
  };
  for (const auto& c : cases) {
    Host h;
    c.arrange(h);
    auto st = h.run(mountTo(h.disk), config({{h.dir("a"), "data"}}));
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().message(), c.error(h)) << c.name;
    // Each of these failures comes before the first mount, so the system's mounts are still
    // unchanged.
    EXPECT_TRUE(h.attached().empty()) << c.name;
  }
}

}  // namespace
