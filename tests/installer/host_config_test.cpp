// Reading the bundle's host configuration file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "install_fixture.h"
#include "installer/host_config.h"

namespace {

using installtest::LogCapture;
using testsupport::TempDir;
using testsupport::writeFile;

// Two passes share one bundle directory. In the first nothing is called config.yaml, in the second
// a directory has that name, and both count as a missing file: the load succeeds with preflights
// off, no mount points and no profiles. The order matters, since the directory made in the second
// pass stays.
TEST(HostConfig, MissingFileIsOnlyAWarning) {
  TempDir dir;
  for (bool asDirectory : {false, true}) {
    if (asDirectory) ::mkdir((dir / "config.yaml").c_str(), 0755);
    // A new capture for each pass keeps the count of one log line from adding up over the two.
    LogCapture log;
    auto cfg = installer::LoadConfig(dir.path());
    ASSERT_TRUE(cfg) << cfg.error().message();
    EXPECT_FALSE(cfg->Preflights.Enabled);
    EXPECT_TRUE(cfg->Mount.Points.empty());
    EXPECT_TRUE(cfg->Preflights.Profiles.empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("\"level\":\"warn\""), std::string::npos);
    EXPECT_TRUE(log.has("the file [" + dir.path() + "/config.yaml] is missing"));
  }
}

TEST(HostConfig, DecodesWithTheTypedRecordRules) {
  TempDir dir;
  // Keys in other letter cases, keys that match nothing, numbers and
  // booleans where text is held.
  writeFile(dir / "config.yaml",
            "Mount:\n"
            "  POINTS:\n"
            "    - dir: /var/lib/db\n"
            "      Label: data\n"
            "      extra: 1\n"
            "    - dir: /var/log\n"
            "      label: logs\n"
            "preflights:\n"
            "  enabled: true\n"
            "  ignoreerrors: yes\n"
            "  unknown: [1, 2]\n"
            "  profiles:\n"
            "    small:\n"
            "      minDiskSize: {data: 10Gi, logs: 1024, other: true}\n"
            "      minCpu: 4\n"
            "      minMemory: 17179869184\n"
            "    large:\n"
            "      MINCPU: 16\n");
  auto cfg = installer::LoadConfig(dir.path());
  ASSERT_TRUE(cfg) << cfg.error().message();
  ASSERT_EQ(cfg->Mount.Points.size(), 2u);
  EXPECT_EQ(cfg->Mount.Points[0].Dir, "/var/lib/db");
  EXPECT_EQ(cfg->Mount.Points[0].Label, "data");
  EXPECT_EQ(cfg->Mount.Points[1].Label, "logs");
  EXPECT_TRUE(cfg->Preflights.Enabled);
  // A bare yes is read as a boolean, and the all-lower-case key still reaches IgnoreErrors.
  EXPECT_TRUE(cfg->Preflights.IgnoreErrors);
  const auto& small = cfg->Preflights.Profiles.at("small");
  EXPECT_EQ(small.MinCpu, 4);
  // The field holds text, so the number arrives as its digits, with no unit and no exponent form.
  EXPECT_EQ(small.MinMemory, "17179869184");
  // The map values are text as well: 1024 and true become the words they were written as, and 10Gi
  // stays as it is.
  const std::map<std::string, std::string> sizes{{"data", "10Gi"}, {"logs", "1024"}, {"other", "true"}};
  EXPECT_EQ(small.MinDiskSize, sizes);
  const auto& large = cfg->Preflights.Profiles.at("large");
  EXPECT_EQ(large.MinCpu, 16);
  // The large profile sets nothing but MINCPU, so the memory limit stays empty. Values from the
  // small profile do not carry over.
  EXPECT_EQ(large.MinMemory, "");
}

TEST(HostConfig, OnlyEnabledGivesNoProfiles) {
  TempDir dir;
  writeFile(dir / "config.yaml", "preflights:\n  enabled: true\n");
  auto cfg = installer::LoadConfig(dir.path());
  ASSERT_TRUE(cfg) << cfg.error().message();
  EXPECT_TRUE(cfg->Preflights.Enabled);
  EXPECT_FALSE(cfg->Preflights.IgnoreErrors);
  EXPECT_TRUE(cfg->Preflights.Profiles.empty());
  EXPECT_TRUE(cfg->Mount.Points.empty());
}

// Each text is written to the same path, so the prefix built once fits every case. The message
// must begin with that prefix and contain the decoder's cause somewhere after it, which leaves
// room for details such as line numbers.
TEST(HostConfig, BadFilesStopWithTheDecoderError) {
  TempDir dir;
  const std::string path = dir / "config.yaml";
  const std::string prefix = "error while unmarshalling yaml file [" + path + "]: ";
  struct Case {
    const char* text;
    const char* cause;
  } cases[] = {
      {"preflights:\n  profiles:\n    small:\n      minCpu: four\n",
       "cannot unmarshal string into Go struct field PfProfile.preflights.profiles.minCpu"},
      {"preflights:\n  profiles:\n    small:\n      minCpu: 4.5\n", "cannot unmarshal number 4.5"},
      {"preflights:\n  enabled: \"true\"\n", "cannot unmarshal string into Go struct field Preflights.preflights.enabled"},
      {"preflights: [a]\n", "cannot unmarshal array into Go struct field PlinthorCfg.preflights"},
      {"a: [\n", "yaml: line 1: did not find expected node content"},
  };
  for (const auto& c : cases) {
    writeFile(path, c.text);
    auto cfg = installer::LoadConfig(dir.path());
    ASSERT_FALSE(cfg) << c.text;
    const std::string msg = cfg.error().message();
    // rfind with position 0 can match at the very start or not at all, so a result of 0 means
    // "begins with".
    EXPECT_EQ(msg.rfind(prefix, 0), 0u) << msg;
    EXPECT_NE(msg.find(c.cause), std::string::npos) << msg;
  }
}

TEST(HostConfig, UnreadableFileStops) {
  // A socket passes the file test but cannot be opened for reading, even by root.
  TempDir dir;
  const std::string path = dir / "config.yaml";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The strict comparison leaves room for the terminating zero, which is already there because
  // addr was zero-initialised.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::copy(path.begin(), path.end(), addr.sun_path);
  // Binding creates the socket's entry in the directory under the name config.yaml. That entry is
  // what LoadConfig finds.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  auto cfg = installer::LoadConfig(dir.path());
  ::close(fd);
  // The descriptor is closed before this check because a failing ASSERT returns from the test at
  // once.
  ASSERT_FALSE(cfg);
  EXPECT_EQ(cfg.error().message().rfind("error while reading the yaml file [" + path + "]: ", 0), 0u)
      << cfg.error().message();
}

}  // namespace
