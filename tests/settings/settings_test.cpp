/*
 * Checks how settings, the data directory and the port list are derived from environment values.
 * The settings cases pass a lookup function built from a map, so each states its variables without
 * touching the real environment; the CLI mode test sets a real variable and removes it at the end.
 * The directory test works on the file system, and the port test hands over the raw string.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "settings/ports.h"
#include "settings/settings.h"
#include "support/test_support.h"

namespace {

// The lambda owns a copy of the map, so it outlives the temporary passed in. An absent name gives
// nullopt and an empty value gives "", which lets the tests tell the two apart.
settings::EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Settings, DefaultsAndOverrides) {
  // With only HOME set, the other settings fall back to their defaults and the data directory is
  // placed under HOME.
  const auto d = settings::loadSettings(envOf({{"HOME", "/home/op"}}));
  EXPECT_EQ(d.BaseDataDir, "/home/op/.nembrix-installer");
  EXPECT_EQ(d.ClustersDir, "");
  EXPECT_EQ(d.CliClusterDir, ".");
  EXPECT_FALSE(d.InCluster);
  EXPECT_EQ(d.InstallNamespace, "nembrix");
  EXPECT_EQ(d.InstallScope, "cluster");
  EXPECT_EQ(d.InstanceName, "nembrix-installer");
  EXPECT_EQ(d.CfgProps.UiFsPath, "/app/ui/");
  EXPECT_EQ(d.CfgProps.NiContextPath, "/ni");
  EXPECT_EQ(d.CfgProps.AppMode, "installer");
  EXPECT_EQ(d.CfgProps.ManagerPlusClusterId, "");

  // HOME is set as well, to show that TOP_DATA_PATH takes precedence over it.
  const auto s = settings::loadSettings(envOf({{"TOP_DATA_PATH", "/data/x/"},
                                              {"HOME", "/ignored"},
                                              {"TOP_BASE_DIR", "/clusters"},
                                              {"NI_IN_CLUSTER", "true"},
                                              {"NI_NAMESPACE", ""},
                                              {"NI_INSTALL_SCOPE", "namespace"},
                                              {"NI_INSTANCE_NAME", "ni2"},
                                              {"NI_UI_FS_PATH", "/ui"},
                                              {"NI_CONTEXT_PATH", ""},
                                              {"NI_APP_MODE", "manager"}}));
  EXPECT_EQ(s.BaseDataDir, "/data/x/");  // taken unchanged
  EXPECT_EQ(s.ClustersDir, "/clusters");
  EXPECT_TRUE(s.InCluster);
  EXPECT_EQ(s.InstallNamespace, "nembrix");  // empty counts as unset
  EXPECT_EQ(s.InstallScope, "namespace");
  EXPECT_EQ(s.InstanceName, "ni2");
  EXPECT_EQ(s.CfgProps.UiFsPath, "/ui");
  EXPECT_EQ(s.CfgProps.NiContextPath, "/ni");
  EXPECT_EQ(s.CfgProps.AppMode, "manager");

  // Matching is case-sensitive: TRUE leaves the flag off.
  EXPECT_FALSE(settings::loadSettings(envOf({{"NI_IN_CLUSTER", "TRUE"}})).InCluster);
  // Without HOME the path is relative, so it depends on the working directory.
  EXPECT_EQ(settings::dataDirPath(envOf({})), ".nembrix-installer");
  EXPECT_EQ(settings::dataDirPath(envOf({{"HOME", "/"}})), "/.nembrix-installer");
  // Unlike TOP_DATA_PATH, a HOME value is cleaned: the double slash and the trailing one go.
  EXPECT_EQ(settings::dataDirPath(envOf({{"HOME", "/home/a//b/"}})), "/home/a/b/.nembrix-installer");
}

TEST(Settings, CliMode) {
  setenv("CLI_MODE", "true", 1);
  EXPECT_TRUE(settings::IsCliMode());
  setenv("CLI_MODE", "True", 1);
  EXPECT_FALSE(settings::IsCliMode());
  unsetenv("CLI_MODE");
  EXPECT_FALSE(settings::IsCliMode());
}

TEST(Settings, DataDirectory) {
  testsupport::TempDir dir;
  const std::string nested = dir / "a/b/c";
  ASSERT_TRUE(settings::ensureDataDir(nested));
  struct stat st;
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0022, 0u);  // 0755 less the umask

  testsupport::writeFile(dir / "file", "x");
  EXPECT_TRUE(settings::ensureDataDir(dir / "file"));  // exists as a file: accepted silently
  // A status failure other than "missing" is not ours to report either.
  EXPECT_TRUE(settings::ensureDataDir(dir / "file/sub"));
  // /proc takes no new directories, so this fails even for root. The text names the first missing
  // level, not the full path asked for.
  auto missingParent = settings::ensureDataDir("/proc/plinthor-test/data");
  ASSERT_FALSE(missingParent);
  EXPECT_EQ(missingParent.error().message(), "mkdir /proc/plinthor-test: no such file or directory");
}

// Blank text gives the five default ports. Otherwise each comma-separated item, trimmed of spaces,
// must be a decimal 64-bit integer: duplicates, signs and 99999 pass, since no port range is
// applied, while one empty item fails the whole list.
TEST(OpenPorts, FromTheEnvironmentValue) {
  using P = std::vector<std::int64_t>;
  struct Case {
    std::optional<std::string> value;
    std::optional<P> want;
  };
  const Case cases[] = {
      {"", P{43151, 43152, 43153, 43154, 43155}},
      {"   ", P{43151, 43152, 43153, 43154, 43155}},
      {" 8080 , 9090 ", P{8080, 9090}},
      {"1,1,-5,+7", P{1, 1, -5, 7}},
      {"99999", P{99999}},
      {"8080,", std::nullopt},
      {"8080,,9090", std::nullopt},
      {"80a", std::nullopt},
      {"+-1", std::nullopt},
      {"0x10", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  // Each case must set value, because the failure messages dereference it.
  for (const auto& c : cases) {
    auto got = settings::getOpenPorts(c.value);
    if (c.want) {
      ASSERT_TRUE(got) << *c.value;
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got) << *c.value;
      EXPECT_EQ(got.error().message(), "the value of env `NI_PF_PORTS` is invalid " + std::string(*c.value));
    }
  }
}

}  // namespace
