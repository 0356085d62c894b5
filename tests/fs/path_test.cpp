#include <gtest/gtest.h>

#include "fs/path.h"

namespace {

TEST(Path, CleanFollowsGoRules) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},          {".", "."},         {"/", "/"},           {"//", "/"},
      {"abc", "abc"},     {"abc/", "abc"},    {"a//b///c", "a/b/c"}, {"./a/./b/.", "a/b"},
      {"a/../b", "b"},    {"a/..", "."},      {"..", ".."},         {"../..", "../.."},
      {"a/../..", ".."},  {"../a/../b", "../b"}, {"/..", "/"},     {"/../a", "/a"},
      {"/a/b/../../..", "/"}, {"/abc/def/", "/abc/def"}, {"abc/./../def", "def"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(fs::Clean(in), want) << in;
}

TEST(Path, JoinSkipsEmptyElementsAndCleans) {
  EXPECT_EQ(fs::Join({"", ""}), "");
  EXPECT_EQ(fs::Join({"a", "b"}), "a/b");
  EXPECT_EQ(fs::Join({"", "a"}), "a");
  EXPECT_EQ(fs::Join({"/root", ".nembrix-installer/"}), "/root/.nembrix-installer");
  EXPECT_EQ(fs::Join({"/data/", "clusters", "c1", "aws"}), "/data/clusters/c1/aws");
  EXPECT_EQ(fs::Join({"a/", "../../b"}), "../b");
  EXPECT_EQ(fs::Join({"/", ".."}), "/");
}

}  // namespace

namespace {

TEST(Path, DirDropsTheLastElement) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},       {"a", "."},          {"/", "/"},       {"/a", "/"},   {"/a/b", "/a"},
      {"/a/b/", "/a/b"}, {"a/b", "a"},       {"//x", "/"},     {"./a", "."},  {"/a/../b/c", "/b"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(fs::Dir(in), want) << in;
}

}  // namespace
