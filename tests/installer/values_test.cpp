// Values resolution: rendering, merging, the resolved values file, the
// version check and single-value lookups, with every failure it reports.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "install_fixture.h"
#include "installer/values.h"
#include "json/lookup.h"
#include "support/fake_runner.h"
#include "value/keypath.h"

namespace {

using installtest::baseOpts;
using installtest::Bundle;
using installtest::LogCapture;
using testsupport::FakeRunner;
using testsupport::readFile;
using testsupport::writeFile;

// Looks a value up by its path and gives it as text, so numbers and lists can be compared as
// strings too: 5 reads as "5" and a list holding 9 as "[9]".
std::string str(const value::Value& tree, std::vector<std::string> keys) { return json::GetByKeyAsStr(tree, keys); }

TEST(ValuesResolveMap, NiArgsNeedExactlyOneEquals) {
  LogCapture log;
  auto o = baseOpts();
  // An argument must split at "=" into exactly two parts. "a=b=c" gives three and "plain" one, so
  // both are logged and dropped. An empty key or value is still accepted, and of the two entries
  // for k the later one wins.
  o.Tfi = {"a=b=c", "k=v", "k=w", "e=", "=x", "plain"};
  // The registry is filled by position; the checks below show where the host, the "org" prefix and
  // the final flag end up. The flag becomes the string "true", not a boolean.
  o.Registry = {"reg.local/sfx", "org", "", "", true};
  const value::Value m = installer::createValuesResolveMap(o);
  EXPECT_EQ(str(m, {"niArgs", "k"}), "w");
  EXPECT_EQ(str(m, {"niArgs", "e"}), "");
  EXPECT_EQ(str(m, {"niArgs", ""}), "x");
  // A dropped argument must leave no entry. The lookup may report that as invalid or as nil, and
  // either will do.
  EXPECT_TRUE(value::GetByKey(m, {"niArgs", "a"}).isInvalid() || value::GetByKey(m, {"niArgs", "a"}).isNil());
  EXPECT_EQ(str(m, {"info", "imageRegistries", "nembrix", "host"}), "reg.local/sfx");
  EXPECT_EQ(str(m, {"info", "imageRegistries", "nembrix", "prefix"}), "org");
  EXPECT_EQ(str(m, {"tfi", "dockerRegistryMonoRepo"}), "true");
  EXPECT_TRUE(log.has("invalid argument --ni-args [a=b=c]"));
  EXPECT_TRUE(log.has("invalid argument --ni-args [plain]"));
}

// The Version option beats a --set of cluster.version. In a --set pair the blanks around key and
// value are trimmed and the key must match whole, so cluster.versions does not count.
// "cluster.version=1.2=3" gives "1.2", the part between the first two signs, whereas --ni-args
// rejects such input.
TEST(ValuesVersion, CommandLineVersion) {
  struct Case {
    std::string version;
    std::vector<std::string> sets;
    std::string want;
  } cases[] = {
      {"1.4.0", {"cluster.version=9"}, "1.4.0"},
      {"", {"a=b", " cluster.version = 2.0 "}, "2.0"},
      {"", {"cluster.version=1.2=3"}, "1.2"},
      {"", {"cluster.version"}, ""},
      {"", {"cluster.versions=1"}, ""},
  };
  for (const auto& c : cases) {
    auto o = baseOpts();
    o.Version = c.version;
    o.HelmSet = c.sets;
    EXPECT_EQ(installer::getVersionCmdLineVal(o), c.want) << c.version;
  }
}

// One run is checked in three forms that must agree: the merged tree, the typed record and the
// text of the resolved file. The umask is 0 during the call, so the 0640 checked below is the mode
// the installer asked for.
TEST(ValuesResolution, MergesRendersAndWritesTheResolvedFile) {
  Bundle b;
  FakeRunner runner;
  auto o = baseOpts();
  o.Version = "1.4.0";
  o.Registry.Host = "reg.local";
  ::umask(0);
  auto r = installer::unmarshallHelmValues(runner, b.base, o);
  ::umask(022);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(str(r->tree, {"x", "p"}), "5");
  EXPECT_EQ(str(r->tree, {"x", "q"}), "2");
  EXPECT_EQ(str(r->tree, {"list"}), "[9]");  // a list is replaced whole
  EXPECT_EQ(r->values.Cluster.Version, "1.4.0");
  // The record holds this as a string. The file therefore writes "false" in quotes, since a bare
  // false would read back as a boolean.
  EXPECT_EQ(r->values.Cluster.Tfi.at("mono"), "false");
  EXPECT_TRUE(r->values.Nginx.Enabled);
  EXPECT_EQ(installtest::modeOf(b.resolved()), 0640u);
  const std::string text = readFile(b.resolved());
  // The whole text is compared, which also fixes the layout: keys are sorted at each level and
  // list items are not indented under their key.
  EXPECT_EQ(text,
            "cluster:\n  name: nembrix\n  profile: small\n  registry: reg.local\n  tfi:\n    mono: \"false\"\n"
            "  version: 1.4.0\nlist:\n- 9\nnembrix-nginx:\n  enabled: true\nx:\n  p: 5\n  q: 2\n");
  EXPECT_TRUE(runner.calls().empty());
}

// The record decoded while resolving is the one the resolved file decodes
// to (or the same error), whether the writer hands the tree over or the
// text is read again.
TEST(ValuesResolution, RecordMatchesTheResolvedFile) {
  // These values test whether writing and reading again changes anything: 12345678901234567890 is
  // above the signed 64-bit maximum of 9223372036854775807, 1e+06 is a float, yes is a boolean in
  // older YAML, and there are also a non-ASCII name, a quoted merge key and keys in unusual case.
  const std::string cases[] = {
      "cluster:\n  name: n\n  tfi: {nodes: 3, ratio: 0.5, big: 12345678901234567890, on: yes, dns: a.b}\n"
      "  version: 1.4.0\nniUsers: {a@b.c: 1e+06}\nnembrix-nginx: {enabled: true}\n",
      "cluster:\n  name: caf\u00e9\n  tfi: {nodes: 3}\nnembrix-nginx: {enabled: false}\n",
      "cluster:\n  name: n\n  tfi: {\"<<\": x, mono: 'false'}\n  Version: \"2\"\n",
      "Cluster: {NAME: upper, profile: 7}\nNIUSERS: {x: \"y\"}\n",
  };
  for (const auto& defaults : cases) {
    Bundle b(defaults, "replicaCount: 1\n");
    FakeRunner runner;
    auto r = installer::unmarshallHelmValues(runner, b.base, baseOpts());
    // This must follow the resolution, which writes the file that is read here.
    auto again = installer::decodeNiHelmValues(readFile(b.resolved()));
    // Both sides have to succeed or fail together. After this check, looking at r alone is enough
    // to know which of the two holds.
    ASSERT_EQ(r.has_value(), again.has_value()) << defaults;
    if (!r) {
      // A quoted "<<" key is written plain and reads back as a merge.
      EXPECT_EQ(r.error().message(), again.error().message());
      continue;
    }
    EXPECT_EQ(r->values.Cluster.Name, again->Cluster.Name) << defaults;
    EXPECT_EQ(r->values.Cluster.Profile, again->Cluster.Profile) << defaults;
    EXPECT_EQ(r->values.Cluster.Version, again->Cluster.Version) << defaults;
    EXPECT_EQ(r->values.Cluster.Tfi, again->Cluster.Tfi) << defaults;
    EXPECT_EQ(r->values.NiUsers, again->NiUsers) << defaults;
    EXPECT_EQ(r->values.Nginx.Enabled, again->Nginx.Enabled) << defaults;
  }
}

// MultiNode asks for ni-values-mn.yaml, which the bundle lacks. The single-node file is not used
// in its place.
TEST(ValuesResolution, MultiNodeNeedsItsOwnFile) {
  Bundle b;
  FakeRunner runner;
  auto o = baseOpts();
  o.MultiNode = true;
  auto r = installer::unmarshallHelmValues(runner, b.base, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "cannot find the file " + b.values + "/ni-values-mn.yaml");
}

TEST(ValuesResolution, PlaceholderStaysWithoutAVersionAndTheCheckFails) {
  Bundle b;
  FakeRunner runner;
  auto o = baseOpts();
  // Resolving without a version succeeds and leaves the placeholder in the file as plain text. It
  // is computeClusterVersion that treats the leftover placeholder as a version not set.
  ASSERT_TRUE(installer::unmarshallHelmValues(runner, b.base, o));
  EXPECT_NE(readFile(b.resolved()).find("${cluster.version}"), std::string::npos);
  auto v = installer::computeClusterVersion(b.base, o);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message(), "The `--version` option must be set");
  // An --ni-values file that carries the version satisfies it.
  writeFile(b.base + "/extra.yaml", "cluster:\n  version: 2.1.0\n");
  o.HelmValues = {b.base + "/extra.yaml"};
  // The values are not resolved again: the extra file is merged over the resolved one during this
  // call, and its 2.1.0 replaces the placeholder.
  auto v2 = installer::computeClusterVersion(b.base, o);
  ASSERT_TRUE(v2) << v2.error().message();
  EXPECT_EQ(*v2, "2.1.0");
}

// The Version option does not add a cluster.version key to defaults that have none. The resolution
// still succeeds, but the version check that follows it fails even though the option is set.
TEST(ValuesResolution, VersionFlagAloneDoesNotHelpDefaultsWithoutAVersion) {
  Bundle b("a: 1\n", "b: 2\n");
  FakeRunner runner;
  auto o = baseOpts();
  o.Version = "1.4.0";
  ASSERT_TRUE(installer::unmarshallHelmValues(runner, b.base, o));
  EXPECT_FALSE(installer::computeClusterVersion(b.base, o));
}

// Every failure of the resolution, with the message it gives.
TEST(ValuesResolution, Failures) {
  // The rows follow the resolution through its stages: finding, reading, parsing, rendering and
  // unmarshalling the files, then writing the result and decoding the record. The list under tfi
  // is valid YAML and merges without trouble, so it fails only in the last stage.
  struct Case {
    std::string name;
    // An empty string stands for the fixture's own defaults, for rows where the content does not
    // matter.
    std::string defaults;
    // Damages the bundle before the run. The "cannot write" row makes a directory at the resolved
    // file's path, so that it cannot be opened as a file.
    std::function<void(Bundle&)> prepare;
    std::function<std::string(const Bundle&)> want;
  } cases[] = {
      {"missing defaults", "", [](Bundle& b) { ::unlink((b.values + "/ni-values.yaml").c_str()); },
       [](const Bundle& b) { return "cannot find the file " + b.values + "/ni-values.yaml"; }},
      {"missing single-node file", "a: 1\n", [](Bundle& b) { ::unlink((b.values + "/ni-values-sn.yaml").c_str()); },
       [](const Bundle& b) { return "cannot find the file " + b.values + "/ni-values-sn.yaml"; }},
      {"unreadable", "", [](Bundle& b) {
         ::unlink((b.values + "/ni-values.yaml").c_str());
         // A socket is not a directory, so it passes the file test, but cannot be opened.
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // Zeroing the address supplies the terminator after the copied path. The length check
         // below needs the path to be strictly shorter than sun_path to leave room for it.
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         const std::string path = b.values + "/ni-values.yaml";
         // A failed ASSERT here returns from the lambda only, so the loop would still go on to run
         // the case.
         ASSERT_LT(path.size(), sizeof addr.sun_path);
         std::copy(path.begin(), path.end(), addr.sun_path);
         // bind creates the socket file, and so needs the old values file unlinked first. The
         // socket file stays on disk after the descriptor is closed.
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ::close(fd);
       },
       [](const Bundle& b) { return "cannot read the file " + b.values + "/ni-values.yaml: "; }},
      {"parse error", "a: {{ if }}\n", nullptr,
       [](const Bundle& b) { return "error while parsing the file " + b.values + "/ni-values.yaml: template: base:1:"; }},
      {"render error names file and line", "a: 1\nb: {{ .niArgs.missing }}\n", nullptr,
       [](const Bundle& b) {
         return "error while rendering the file " + b.values + "/ni-values.yaml: template: base:2:";
       }},
      {"not a map", "- a\n- b\n", nullptr,
       [](const Bundle& b) { return "cannot unmarshall the file " + b.values + "/ni-values.yaml: "; }},
      {"not YAML", "a: [1\n", nullptr,
       [](const Bundle& b) { return "cannot unmarshall the file " + b.values + "/ni-values.yaml: yaml: "; }},
      {"cannot write", "a: 1\n", [](Bundle& b) { ::mkdir(b.resolved().c_str(), 0755); },
       [](const Bundle& b) { return "cannot write the resolved yaml file " + b.resolved() + ": "; }},
      {"record mismatch", "cluster:\n  tfi: [1]\n", nullptr,
       [](const Bundle&) { return std::string("error while unmarshalling the merged yaml into NiHelmValues: "); }},
  };
  for (auto& c : cases) {
    Bundle b(c.defaults.empty() ? installtest::kDefaults : c.defaults);
    if (c.prepare) c.prepare(b);
    FakeRunner runner;
    auto r = installer::unmarshallHelmValues(runner, b.base, baseOpts());
    ASSERT_FALSE(r) << c.name;
    // Only the start is compared, because the tail can come from the system or from a parser.
    EXPECT_EQ(r.error().message().rfind(c.want(b), 0), 0u) << c.name << ": " << r.error().message();
  }
}

TEST(ValuesMerge, UserFilesOverTheResolvedFile) {
  Bundle b;
  FakeRunner runner;
  auto o = baseOpts();
  // Without a resolved file there is nothing to merge over.
  auto none = installer::mergeAllHelmValues(b.base, o);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message().rfind("error while reading the file [" + b.resolved() + "] as yaml: ", 0), 0u);

  ASSERT_TRUE(installer::unmarshallHelmValues(runner, b.base, o));
  writeFile(b.base + "/one.yaml", "x:\n  p: 7\n");
  writeFile(b.base + "/two.yaml", "x:\n  q: 8\n");
  // The two files set different keys of x, and both must survive: each file is merged over the
  // result so far, not over the resolved file alone.
  o.HelmValues = {b.base + "/one.yaml", b.base + "/two.yaml"};
  auto m = installer::mergeAllHelmValues(b.base, o);
  ASSERT_TRUE(m) << m.error().message();
  EXPECT_EQ(str(m->tree, {"x", "p"}), "7");
  EXPECT_EQ(str(m->tree, {"x", "q"}), "8");

  writeFile(b.base + "/bad.yaml", "a: [1\n");
  // The resolved file is still good here, so the error has to name the user's file that could not
  // be parsed.
  o.HelmValues = {b.base + "/bad.yaml"};
  auto bad = installer::mergeAllHelmValues(b.base, o);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message().rfind("error while reading the file [" + b.base + "/bad.yaml] as yaml: ", 0), 0u);
}

// The command line is consulted first, and the values are resolved only if it has no answer. For a
// tfi key, --ni-args beats --set. "cluster.profile=" counts as an answer although it is empty,
// whereas an absent key gives "" only after resolving. Quotes in a key keep a dot from splitting
// it, so "a.b" is one step of the path.
TEST(ValuesLookup, GetHelmValue) {
  Bundle b("cluster:\n  profile: small\n  tfi:\n    dns: from.defaults\n  count: 4\n\"a.b\":\n  c: dotted\n", "x: 1\n");
  FakeRunner runner;
  struct Case {
    std::string key;
    std::vector<std::string> tfi, sets;
    std::string want;
    // Whether the lookup had to resolve the values, judged by the resolved file being there
    // afterwards.
    bool renders;
  } cases[] = {
      {"cluster.profile", {}, {"cluster.profile=large"}, "large", false},
      {"cluster.profile", {}, {"cluster.profile="}, "", false},
      {"cluster.profile", {}, {}, "small", true},
      {"cluster.count", {}, {}, "4", true},
      {"cluster.absent", {}, {}, "", true},
      {"cluster.tfi.dns", {"dns=a.b.c"}, {"cluster.tfi.dns=x"}, "a.b.c", false},
      {"cluster.tfi.dns", {}, {}, "from.defaults", true},
      {"\"a.b\".c", {}, {}, "dotted", true},
  };
  for (const auto& c : cases) {
    ::unlink(b.resolved().c_str());
    // The resolved file was removed just above. One left by an earlier row would make a lookup
    // that resolved nothing look as if it had.
    auto o = baseOpts();
    o.Tfi = c.tfi;
    o.HelmSet = c.sets;
    auto v = installer::getHelmValue(runner, c.key, b.base, o);
    ASSERT_TRUE(v) << c.key << ": " << v.error().message();
    EXPECT_EQ(*v, c.want) << c.key;
    EXPECT_EQ(testsupport::exists(b.resolved()), c.renders) << c.key;
  }
  // An --ni-values file wins over the defaults.
  writeFile(b.base + "/p.yaml", "cluster:\n  profile: medium\n");
  auto o = baseOpts();
  o.HelmValues = {b.base + "/p.yaml"};
  // value_or turns a failed lookup into "", which then fails the comparison without reading a
  // missing value.
  EXPECT_EQ(installer::getHelmValue(runner, "cluster.profile", b.base, o).value_or(""), "medium");

  // An empty key is an error, unlike a well-formed key that is merely absent.
  auto bad = installer::getHelmValue(runner, "", b.base, baseOpts());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message().rfind("invlaid property []: ", 0), 0u);
}

TEST(ValuesLogging, TraceShowsTheResolvedContentWithSecretsMasked) {
  // The secrets differ in how they have to be spotted. Three sit under keys that speak of a
  // password or token, while the one in niUsers sits under a user name. Gen3rated comes out of a
  // template expression, so masking must also cover rendered text.
  Bundle b("cluster:\n  tfi:\n    userPassword: Sup3rSecret\n    dns: a.b.c\nniUsers:\n  admin: d1g35t\n"
           "db:\n  rootPassword: {{ \"Gen3rated\" }}\n  apiToken: T0ken\n",
           "x: 1\n");
  // The capture is set to Trace so that the resolved content is among the messages it sees.
  LogCapture log(logging::Level::Trace);
  FakeRunner runner;
  ASSERT_TRUE(installer::unmarshallHelmValues(runner, b.base, baseOpts()));
  EXPECT_TRUE(log.has("writing the resolved content to the file " + b.resolved() + ". \n"));
  for (const char* secret : {"Sup3rSecret", "d1g35t", "Gen3rated", "T0ken"}) EXPECT_FALSE(log.has(secret)) << secret;
  // An ordinary value next to a secret must stay readable, which shows that the content was logged
  // and not dropped as a whole.
  EXPECT_TRUE(log.has("a.b.c"));
  // The file itself holds what the user put there.
  EXPECT_NE(readFile(b.resolved()).find("Sup3rSecret"), std::string::npos);
}

}  // namespace
