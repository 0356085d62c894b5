// Hostile YAML: deep nesting, alias bombs and huge files fail cleanly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "support/test_support.h"
#include "records/record.h"
#include "yaml/yaml.h"

namespace {

// The first two texts stay on a single line and their expected message has no line number; the
// block text built further down puts its nesting on the second line, and its message names it.
TEST(YamlLimits, DeepNestingIsAnError) {
  struct Case {
    std::string text;
    std::string err;
  } cases[] = {
      {std::string(100000, '[') + std::string(100000, ']'), "yaml: exceeded max depth of 10000"},
      {std::string(100000, '{'), "yaml: exceeded max depth of 10000"},
  };
  for (const auto& c : cases) {
    auto v = yaml::yamlToTree(c.text);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().message(), c.err);
  }
  std::string block = "k:\n";
  // Each "- " opens a list inside the previous one on the same line, so 10001 of them pass the
  // limit of 10000 by themselves.
  for (int i = 0; i < 10001; ++i) block += "- ";
  auto v = yaml::yamlToTree(block + "x\n");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message(), "yaml: line 2: exceeded max depth of 10000");
  // Deep but allowed nesting reads and writes.
  auto ok = yaml::yamlToTree(std::string(5000, '[') + std::string(5000, ']'));
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  auto yaml = yaml::toYaml(*ok);
  ASSERT_TRUE(yaml.has_value());
}

TEST(YamlLimits, AliasBombIsRefused) {
  // Nine lists follow this one, b to j, and each holds nine aliases of the list before it.
  // Expanded, a has 9 scalars, b has 81, and j has 9^10, about 3.5 billion, from well under a
  // kilobyte of text.
  std::string text = "a: &a [x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    const char prev = static_cast<char>(c - 1);
    text += std::string(1, c) + ": &" + c + " [";
    // The first alias gets no comma, so the line for b reads "b: &b [*a, *a, ...]".
    for (int i = 0; i < 9; ++i) text += std::string(i ? ", *" : "*") + prev;
    text += "]\n";
  }
  auto v = yaml::yamlToTree(text);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message(), "yaml: document contains excessive aliasing");
}

TEST(YamlLimits, HugeFileIsRefusedUnread) {
  testsupport::TempDir dir;
  const std::string path = dir / "huge.yaml";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 1LL << 30), 0);  // sparse: costs no disk
  ::close(fd);
  value::Value v;
  auto st = records::UnmarshallYamlFile(path, v);
  ASSERT_FALSE(st);
  // Only the phrase is checked, so the rest of the message may change freely.
  EXPECT_NE(st.error().message().find("file too large"), std::string::npos) << st.error().message();
}

}  // namespace
