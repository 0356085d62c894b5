// image push with a scripted skopeo: where each image goes (the push
// scripts' own names, checked against bash), which images are copied and
// which skipped, the checks before the first copy, credentials, and what
// stays behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "core/sha256.h"
#include "core/shell_quote.h"
#include "core/strings.h"
#include "fs/files.h"
#include "support/compress.h"
#include "support/fake_runner.h"
#include "support/test_support.h"
#include "transfer/image_config.h"
#include "transfer/push.h"
#include "transfer/push_names.h"
#include "transfer/scripts.h"
#include "transfer/stop.h"

namespace {

using testsupport::FakeRunner;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

// A Dest template in the style of the product's mapping files.
std::string destTemplate(const std::string& name, const std::string& tag) {
  // For api and 1.4 the tag part reads {{ dockerImageTag . "api" "1.4" "-" }}. The name is given
  // to both the image name and the tag, because a mono repo moves it into the tag: /api:1.4
  // becomes :api-1.4.
  return "{{ dockerHost . \"q.io\" }}/{{ dockerRepoPrefix . \"acme\" }}{{ dockerImageName . \"/" + name +
         "\" }}:{{ dockerImageTag . \"" + name + "\" \"" + tag + "\" \"-\" }}";
}

// What bash makes of the push script's "tag" line for the image, with the
// two variables set as the site would set them.
std::string scriptDestination(const std::string& dest, const std::string& reg, const std::string& pfx) {
  // The image is fixed, because the destination is what varies. Its second field, acme/x:1, is the
  // local name the tag line starts from and the marker searched for below.
  transfer::ImageMeta meta{"acme--x--1.tar", "acme/x:1", "q.io/acme/x:1", ""};
  const std::string block = transfer::pushScriptBlock(meta, dest, "docker", 1, 1);
  const std::string tagLine = testsupport::lines(block).at(2);
  // The marker with its two spaces is 10 characters long, so word is the rest of the line: the
  // destination exactly as the script quotes it.
  const std::string word = tagLine.substr(tagLine.rfind(" acme/x:1 ") + 10);
  // The two values are quoted but word is not, so bash does the same expansion and quote removal
  // as it would in the script. printf %s adds no newline, which lets the result be compared as it
  // is.
  auto r = testsupport::runProgram({"bash", "-c", "DOCK_REG=" + plinthor::shellQuote(reg) +
                                                      " DOCK_PFX=" + plinthor::shellQuote(pfx) +
                                                      "; printf %s " + word});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Each destination is worked out three ways that have to agree: from the mapping entry, by bash
// from the generated script line, and by reading the generated script back. A change to the
// quoting or to the script reader that breaks the agreement shows up here.
TEST(PushNames, DestinationsAreThoseOfThePushScriptsUnderBash) {
  struct Case {
    std::string dest;  // the mapping entry's template
    bool mono;
    std::string host, prefix;
    std::string want;
  };
  // In the fourth row the prefix "/" loses its one slash and is empty, while the slash the
  // template puts between host and prefix stays, which gives reg/:api-1.4.
  const std::vector<Case> cases = {
      {destTemplate("api", "1.4"), false, "reg:5000", "team/apps", "reg:5000/team/apps/api:1.4"},
      {destTemplate("api", "1.4"), true, "reg:5000", "team/apps", "reg:5000/team/apps:api-1.4"},
      // The image group's normalisation: one trailing "/" off the host, one
      // leading and one trailing "/" off the prefix.
      {destTemplate("api", "1.4"), false, "reg:5000/", "/team/apps/", "reg:5000/team/apps/api:1.4"},
      {destTemplate("api", "1.4"), true, "reg/", "/", "reg/:api-1.4"},
      // A name that is not plain stays literal; a longer variable name is not ours.
      {"$DOCK_REG/$DOCK_PFX/we b:$DOCK_REGX", false, "r", "p", "r/p/we b:$DOCK_REGX"},
      {"{{ dockerHost . \"q\" }}/x'y/$HOME:1", false, "r", "p", "r/x'y/$HOME:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest + (c.mono ? " mono" : ""));
    FakeRunner runner;
    gotmpl::Template tmpl = transfer::createTemplate(runner);
    // These values are already normalised: the host reg:5000/ is held as reg:5000. Bash is given
    // the same values further down, so both sides start from equal input.
    const auto vars = transfer::pushScriptVariables(c.host, c.prefix);
    auto targets = transfer::targetsFromMapping({{"q.io/acme/api:1.4", c.dest, "", ""}}, c.mono, vars, tmpl);
    ASSERT_TRUE(targets) << targets.error().message();
    // Has to be an ASSERT, as the lines below index the first element.
    ASSERT_EQ(targets->size(), 1u);
    EXPECT_EQ(targets->at(0).dest, c.want);
    auto meta = transfer::GetImageMeta({"q.io/acme/api:1.4", c.dest, "", ""}, true,
                                       transfer::emptySourceRegistryMap(), tmpl);
    ASSERT_TRUE(meta);
    // The target's file name must be the one GetImageMeta derives, since that name links a
    // destination to its tar.
    EXPECT_EQ(targets->at(0).fileName, meta->FileName);
    // The script download writes says the same, read by bash and by us.
    auto scriptMap = transfer::getDestRegistryMap("$DOCK_REG", "$DOCK_PFX", c.mono);
    // Rendering with the variable names in place of real values leaves $DOCK_REG and $DOCK_PFX in
    // the text, to be filled in when the script is run or read.
    auto rendered = transfer::resolveTmpl(c.dest, scriptMap, tmpl);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(scriptDestination(*rendered, vars.at("DOCK_REG"), vars.at("DOCK_PFX")), c.want);
    const std::string script = transfer::pushScriptHeader() + transfer::pushScriptBlock(*meta, *rendered, "docker", 1, 1);
    // The header goes in too, so the reader also has to get past the lines that name no image.
    auto fromScript = transfer::targetsFromScript(script, "docker-push.sh", vars);
    ASSERT_TRUE(fromScript) << fromScript.error().message();
    ASSERT_EQ(fromScript->size(), 1u);
    EXPECT_EQ(fromScript->at(0).dest, c.want);
    EXPECT_EQ(fromScript->at(0).fileName, meta->FileName);
  }
}

TEST(PushNames, ScriptsThatCannotBeRead) {
  const auto vars = transfer::pushScriptVariables("r", "p");
  // The quote opened on the first line is never closed there. The error names that line and quotes
  // it in full, and the tag line after it does not rescue the script.
  auto open = transfer::targetsFromScript("docker load --input 'a.tar\ndocker tag x y\n", "s.sh", vars);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().message(), "s.sh line 1: unterminated quote or reference in [docker load --input 'a.tar]");
  // A header without image blocks is well formed but still an error, not an empty list of targets.
  auto none = transfer::targetsFromScript(transfer::pushScriptHeader(), "s.sh", vars);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "s.sh names no image");
}

// A docker-archive tar as podman saves it: layer, config, the legacy layer
// directory with its link, manifest.json.
std::string imageTar(const std::string& config, const std::string& layer = "layer") {
  using testsupport::rawHeader;
  // The config is stored under its own hash, and manifest.json points to it by that name. As the
  // manifest is the last entry, a reader has passed the config before it learns which entry that
  // was.
  const std::string configName = plinthor::sha256Hex(config) + ".json";
  const std::string manifest = "[{\"Config\":\"" + configName + "\",\"RepoTags\":[\"x:1\"],\"Layers\":[\"l.tar\"]}]";
  // The layer comes first, so its bytes start right after one 512-byte tar header. The tests that
  // flip byte 515 rely on this order: they hit the layer and leave the config alone.
  return testsupport::tarFile("l.tar", layer) + testsupport::tarFile(configName, config) +
         rawHeader({.name = "legacy/", .type = '5'}) +
         rawHeader({.name = "legacy/layer.tar", .type = '2', .linkName = "../l.tar"}) +
         testsupport::tarFile("legacy/json", "{}") + testsupport::tarFile("manifest.json", manifest) +
         testsupport::tarEnd();
}

// The form in which a registry manifest gives its config digest, so the two can be compared as
// plain strings.
std::string configDigest(const std::string& config) { return "sha256:" + plinthor::sha256Hex(config); }

std::string imageManifest(const std::string& digest, const std::string& media =
                                                          "application/vnd.docker.distribution.manifest.v2+json") {
  // An empty media type drops the field altogether instead of writing an empty string.
  return "{\"schemaVersion\":2," + (media.empty() ? std::string() : "\"mediaType\":\"" + media + "\",") +
         "\"config\":{\"digest\":\"" + digest + "\"},\"layers\":[]}";
}

TEST(PushSkip, ConfigDigestOfATarAndOfAManifest) {
  TempDir dir;
  writeFile(dir / "a.tar", imageTar("{\"config\":1}"));
  auto got = transfer::archiveConfigDigest(dir / "a.tar");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, configDigest("{\"config\":1}"));
  // The config file's name is not trusted: its bytes are hashed.
  std::string forged = imageTar("{\"config\":1}");
  // Both texts are 12 bytes long, so the sizes and offsets in the tar stay right. The entry's name
  // and manifest.json still carry the hash of the old config, which is why the expected digest
  // shows what was really hashed.
  forged.replace(forged.find("{\"config\":1}"), 12, "{\"config\":2}");
  writeFile(dir / "forged.tar", forged);
  EXPECT_EQ(*transfer::archiveConfigDigest(dir / "forged.tar"), configDigest("{\"config\":2}"));
  // Without manifest.json nothing tells which entry is the config, so the result is an error that
  // names the tar.
  writeFile(dir / "none.tar", testsupport::tarFile("l.tar", "x") + testsupport::tarEnd());
  auto none = transfer::archiveConfigDigest(dir / "none.tar");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "image config of " + dir / "none.tar" + ": no manifest.json");

  const std::string d = configDigest("c");
  struct Case {
    std::string manifest;
    // nullopt means the manifest yields no config digest to compare with. It is not an error: push
    // then copies the image, as the "a list" case of the push test shows.
    std::optional<std::string> want;
  };
  // The rows without a digest are a list with and without its media type, schema version 1 even
  // though it has a config digest, a digest that is not a full SHA-256, and text that is not JSON.
  const std::vector<Case> cases = {
      {imageManifest(d), d},
      {imageManifest(d, "application/vnd.oci.image.manifest.v1+json"), d},
      {imageManifest(d, ""), d},  // OCI allows leaving the media type out
      {"{\"schemaVersion\":2,\"mediaType\":\"application/vnd.docker.distribution.manifest.list.v2+json\","
       "\"manifests\":[]}",
       std::nullopt},
      {"{\"schemaVersion\":2,\"manifests\":[{\"digest\":\"" + d + "\"}]}", std::nullopt},
      {"{\"schemaVersion\":1,\"config\":{\"digest\":\"" + d + "\"}}", std::nullopt},
      {imageManifest("sha256:short"), std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(transfer::manifestConfigDigest(c.manifest), c.want) << c.manifest;
}

// Two images in a directory with its index, and a mapping file naming them.
struct Source {
  // Has to stay above root, which is built from it: members are initialised in the order of their
  // declaration.
  TempDir dir;
  std::string root = dir / "bundle";
  // File name to config text. The map is sorted by name, so api precedes web in the index, the
  // same order as in the mapping file.
  std::map<std::string, std::string> configs = {{"acme--api--1.4.tar", "{\"api\":1}"},
                                                {"acme--web--2.tar", "{\"web\":2}"}};
  Source() {
    std::filesystem::create_directories(root);
    std::string index;
    for (const auto& [name, config] : configs) {
      // The file name doubles as the layer's content. This makes the layers differ, and at 16
      // bytes or more they are long enough to cover byte 515 of the tar.
      const std::string tar = imageTar(config, name);
      writeFile(root + "/" + name, tar);
      // The sum covers the whole tar, so a change to any byte, even outside the config, no longer
      // matches the index.
      index += name + ":\n  fileName: " + name + "\n  sha256Sum: " + plinthor::sha256Hex(tar) + "\n";
    }
    writeFile(root + "/index.yaml", index);
    // The mapping file lies beside the bundle directory, not in it, and so is not taken for part
    // of the source. The templates contain double quotes and braces, hence the single quotes in
    // the YAML.
    writeFile(dir / "map.yaml", "- src: q.io/acme/api:1.4\n  dest: '" + destTemplate("api", "1.4") +
                                    "'\n- src: q.io/acme/web:2\n  dest: '" + destTemplate("web", "2") + "'\n");
  }
};

// skopeo as a registry that holds `held` (destination to manifest); copies
// fail with `copyError` for a destination named there.
struct Registry {
  std::map<std::string, std::string> held;
  std::map<std::string, std::string> copyError;
  // Runs before the reply is chosen. With two jobs it can be entered from two threads at once, so
  // a hook that writes shared state needs its own lock.
  std::function<void(const FakeRunner::Call&)> onCall;

  // The runner keeps a pointer to this Registry, which must therefore outlive it and stay where it
  // is. The maps are looked up at call time, so they have to be filled before the push starts.
  FakeRunner runner() {
    return FakeRunner([this](const FakeRunner::Call& c) {
      if (onCall) onCall(c);
      const auto& a = c.cmd.args;
      if (a.at(1) == "inspect") {
        const std::string dest = a.at(2).substr(9);
        auto it = held.find(dest);
        if (it == held.end()) {
          // An absent image is a failed inspect whose message says "manifest unknown". Push has to
          // read that as "copy it" and not as a failure of its own.
          return FakeRunner::Reply{"", "time=\"x\" level=fatal msg=\"Error reading manifest 1: manifest unknown\"\n", 1, {}};
        }
        return FakeRunner::Reply{it->second, "", 0, {}};
      }
      // In a copy the destination is argument 7, after the four words of platform override and the
      // source. Options placed before it would shift this index and the one the bundle test uses
      // for the source.
      const std::string dest = a.at(7).substr(9);
      if (auto e = copyError.find(dest); e != copyError.end()) {
        return FakeRunner::Reply{"", "time=\"x\" level=fatal msg=\"" + e->second + "\"\n", 1, {}};
      }
      // A default reply stands for a copy that succeeded.
      return FakeRunner::Reply{};
    });
  }
};

// A ready push of both images to reg:5000/site. A test changes opts or the files under src and
// then calls run. The fixture has to outlive the run, since opts holds paths into its temporary
// directory.
struct Push {
  Source src;
  testsupport::TmpDirEnv tmp;  // where the auth file and an unpacked bundle go
  transfer::PushOptions opts;
  plinthor::Error last;
  Push() {
    opts.source = src.root;
    opts.image = {src.dir / "map.yaml", "reg:5000", "site", false};
    // Two jobs make the skopeo calls overlap, so tests may not rely on the order of the calls,
    // only on that of the report.
    opts.run.jobs = 2;
    // A wait of one millisecond keeps the tests that retry fast.
    opts.run.retry.firstWait = std::chrono::milliseconds(1);
  }
  // Pushes once and returns the printed text. The error is kept in last, which a successful run
  // leaves as it was, so read it only after a run that was expected to fail.
  std::string run(FakeRunner& runner, bool expectOk = true) {
    std::ostringstream out;
    auto st = transfer::pushImages(runner, opts, out);
    EXPECT_EQ(static_cast<bool>(st), expectOk) << (st ? "" : st.error().message()) << "\n" << out.str();
    if (!st) last = st.error();
    // Checked after failed runs as well: the auth file and an unpacked bundle have to be gone
    // whichever way the push ends.
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{}) << "left in TMPDIR";
    return out.str();
  }
};

// Picks the copy calls out of the recorded ones, dropping the inspects. With two jobs the position
// in the result does not tell which image it is.
std::vector<std::vector<std::string>> copies(const FakeRunner& r) {
  std::vector<std::vector<std::string>> out;
  for (const auto& a : r.argvs()) {
    if (a.at(1) == "copy") out.push_back(a);
  }
  return out;
}

// The web image is never in the registry and is copied in every case, so one copy means that api
// was skipped and two that it was not.
TEST(Push, CopiesWhatIsMissingOrDifferentAndSkipsTheSameImage) {
  struct Case {
    const char* name;
    std::optional<std::string> apiHeld;  // what the registry holds as reg:5000/site/api:1.4
    bool apiCopied;
  };
  // Must be the text Source puts into the api tar, because equal config digests are what make push
  // skip an image.
  const std::string apiConfig = "{\"api\":1}";
  const std::vector<Case> cases = {
      {"missing", std::nullopt, true},
      {"same config", imageManifest(configDigest(apiConfig)), false},
      {"same config, OCI", imageManifest(configDigest(apiConfig), "application/vnd.oci.image.manifest.v1+json"), false},
      {"other config", imageManifest(configDigest("{\"api\":0}")), true},
      {"a list", "{\"schemaVersion\":2,\"manifests\":[]}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Push p;
    Registry reg;
    if (c.apiHeld) reg.held["reg:5000/site/api:1.4"] = *c.apiHeld;
    FakeRunner runner = reg.runner();
    const std::string out = p.run(runner);
    auto copied = copies(runner);
    ASSERT_EQ(copied.size(), c.apiCopied ? 2u : 1u) << out;
    const std::string apiLine = c.apiCopied ? "(1 of 2) pushed acme--api--1.4.tar -> reg:5000/site/api:1.4\n"
                                            : "(1 of 2) already present acme--api--1.4.tar -> reg:5000/site/api:1.4\n";
    // The two lines are searched for as one string: the report follows the order of the images
    // even when the copies finish the other way round.
    EXPECT_NE(out.find(apiLine + "(2 of 2) pushed acme--web--2.tar -> reg:5000/site/web:2\n"), std::string::npos) << out;
    EXPECT_NE(out.find(c.apiCopied ? "2 pushed, 0 already present, 0 failed\n" : "1 pushed, 1 already present, 0 failed\n"),
              std::string::npos)
        << out;
    // Two at a time: the calls come in either order.
    const std::vector<std::string> web{"skopeo", "copy", "--override-arch", "amd64", "--override-os", "linux",
                                       "docker-archive:" + p.src.root + "/acme--web--2.tar",
                                       "docker://reg:5000/site/web:2"};
    EXPECT_NE(std::find(copied.begin(), copied.end(), web), copied.end()) << out;
  }
}

// The registry is empty, so both images are inspected and then copied, and each command has to
// carry the TLS options under its own names: --tls-verify for inspect, --dest-tls-verify for copy.
TEST(Push, TlsChoicesReachBothInspectAndCopy) {
  Push p;
  p.opts.insecure = true;
  p.opts.certDir = "/etc/certs.d/reg";
  p.opts.image.monoRepo = true;
  Registry reg;
  FakeRunner runner = reg.runner();
  p.run(runner);
  // The checks in the loop apply to the calls that were made. This flag keeps the test from
  // passing when no inspect was run at all.
  bool sawInspect = false;
  for (const auto& a : runner.argvs()) {
    const std::string joined = plinthor::join(a, " ");
    if (a.at(1) == "inspect") {
      sawInspect = true;
      // With monoRepo the repository is the bare prefix, so a colon follows site directly and the
      // image name is in the tag.
      EXPECT_NE(joined.find("docker://reg:5000/site:"), std::string::npos) << joined;
      EXPECT_NE(joined.find("--raw --tls-verify=false --cert-dir /etc/certs.d/reg"), std::string::npos) << joined;
    } else {
      EXPECT_NE(joined.find("--dest-tls-verify=false --dest-cert-dir /etc/certs.d/reg"), std::string::npos) << joined;
      // The source is a local archive, so TLS options for the source side have no place here.
      EXPECT_EQ(joined.find("src-tls"), std::string::npos) << joined;
    }
  }
  EXPECT_TRUE(sawInspect);
}

TEST(Push, CredentialsTravelOnlyInAPrivateAuthFile) {
  Push p;
  p.opts.user = "alice";
  p.opts.password = "s3cret-pw";
  Registry reg;
  std::mutex mu;
  std::vector<std::string> authFiles;
  // The file has to be examined while a call is running, because it is gone once the push returns,
  // as run checks.
  reg.onCall = [&](const FakeRunner::Call& c) {
    const auto& a = c.cmd.args;
    // inspect takes the file as --authfile and copy as --dest-authfile. The path is the next
    // argument.
    const auto flag = std::find_if(a.begin(), a.end(), [](const std::string& s) { return s == "--authfile" || s == "--dest-authfile"; });
    // A failed ASSERT returns from this lambda alone, not from the test. The call then adds
    // nothing to authFiles, so the count below is wrong as well.
    ASSERT_NE(flag, a.end());
    struct stat st {};
    ASSERT_EQ(::stat((flag + 1)->c_str(), &st), 0);
    // Read and write for the owner and nothing for others, since the file holds the password in a
    // form that is merely encoded.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Two calls may get here at the same time.
    std::lock_guard lock(mu);
    authFiles.push_back(readFile(*(flag + 1)));
  };
  FakeRunner runner = reg.runner();
  const std::string out = p.run(runner);
  ASSERT_EQ(authFiles.size(), 4u);  // two inspects, two copies
  // The entry is keyed by the registry host, without the prefix, and its value is the base64 of
  // user:password.
  for (const auto& f : authFiles) EXPECT_EQ(f, "{\"auths\":{\"reg:5000\":{\"auth\":\"YWxpY2U6czNjcmV0LXB3\"}}}\n");
  for (const auto& a : runner.argvs()) {
    // Looks at the arguments of all calls, because a command line can be seen by other processes
    // on the machine.
    for (const auto& word : a) EXPECT_EQ(word.find("s3cret"), std::string::npos) << word;
  }
  EXPECT_EQ(out.find("s3cret"), std::string::npos);

  // A user without a password and a password without a user are both refused, with the abort code
  // and before skopeo is run.
  for (auto [user, password, message] :
       {std::tuple{"alice", "", "--dest-user needs a password: --dest-password-stdin or PLINTHOR_DEST_PASSWORD"},
        std::tuple{"", "pw", "a password needs --dest-user"}}) {
    Push q;
    q.opts.user = user;
    q.opts.password = password;
    FakeRunner none;
    q.run(none, false);
    EXPECT_EQ(q.last.message(), message);
    EXPECT_EQ(q.last.code(), transfer::kAbortCode);
    EXPECT_TRUE(none.calls().empty());
  }
}

TEST(Push, ATamperedTarStopsEverythingBeforeTheFirstSkopeoRun) {
  Push p;
  std::string tar = readFile(p.src.root + "/acme--web--2.tar");
  // The tar header takes bytes 0 to 511, so this flips one bit in the fourth byte of the layer.
  // Length, headers and config stay intact, and the sum in index.yaml is what gives the change
  // away.
  tar[515] ^= 1;
  writeFile(p.src.root + "/acme--web--2.tar", tar);
  FakeRunner runner;
  const std::string out = p.run(runner, false);
  // The api tar is still good, yet it is not pushed or even inspected: the whole source is
  // verified before the first call.
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_EQ(p.last.message(), "verification of " + p.src.root + " failed: 1 problems");
  EXPECT_NE(out.find("acme--web--2.tar"), std::string::npos) << out;
  EXPECT_EQ(out.find("pushed"), std::string::npos) << out;
}

TEST(Push, EveryImageIsTriedAndReported) {
  Push p;
  // Retries are allowed here, so the single api copy counted below is due to the kind of error and
  // not to a lack of attempts.
  p.opts.run.retry.retries = 2;
  Registry reg;
  reg.copyError["reg:5000/site/api:1.4"] = "unauthorized: authentication required";
  FakeRunner runner = reg.runner();
  const std::string out = p.run(runner, false);
  // The reason printed is the msg text of skopeo's log line, without the time and level around it.
  // The failure of the first image does not keep the second from being pushed.
  EXPECT_NE(out.find("(1 of 2) failed acme--api--1.4.tar -> reg:5000/site/api:1.4: unauthorized: "
                     "authentication required\n(2 of 2) pushed acme--web--2.tar -> reg:5000/site/web:2\n"
                     "1 pushed, 0 already present, 1 failed\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(copies(runner).size(), 2u);  // a denied copy is not tried again
  EXPECT_EQ(p.last.message(), "image push: 1 of 2 images are not in the registry");
  // A push that ran but left images out gives the fatal code, whereas bad credentials options or a
  // bad mapping file give the abort code.
  EXPECT_EQ(p.last.code(), transfer::kFatalCode);
}

TEST(Push, ACutConnectionIsTriedAgain) {
  Push p;
  // Atomic because the runner can be called from two jobs at once.
  std::atomic<int> apiCopies{0};
  FakeRunner runner([&](const FakeRunner::Call& c) {
    if (c.cmd.args.at(1) == "inspect") return FakeRunner::Reply{"", "manifest unknown", 1, {}};
    // The order of the conditions matters: copies of web are ruled out before the counter is
    // raised. For api the counter reads 1 and 2 on the failing attempts and 3 on the one that
    // succeeds.
    if (c.cmd.args.at(7).find("api") != std::string::npos && ++apiCopies < 3) {
      return FakeRunner::Reply{"", "Error writing blob: unexpected EOF", 1, {}};
    }
    return FakeRunner::Reply{};
  });
  const std::string out = p.run(runner);
  EXPECT_EQ(apiCopies.load(), 3);
  EXPECT_NE(out.find("retrying [reg:5000/site/api:1.4] (attempt 2 of 3)"), std::string::npos) << out;
  EXPECT_NE(out.find("2 pushed, 0 already present, 0 failed"), std::string::npos) << out;
}

TEST(Push, EntriesAndTarsThatDoNotMatch) {
  Push p;
  // The mapping names api and old while the index holds api and web, so just api is known to both.
  writeFile(p.src.dir / "map.yaml", "- src: q.io/acme/api:1.4\n  dest: '" + destTemplate("api", "1.4") +
                                        "'\n- src: q.io/acme/old:0\n  dest: '" + destTemplate("old", "0") + "'\n");
  // Not a tar at all, which does no harm: a file that neither side names brings a warning and is
  // not counted as a failure.
  writeFile(p.src.root + "/stray.tar", "not in the index");
  Registry reg;
  FakeRunner runner = reg.runner();
  const std::string out = p.run(runner, false);
  EXPECT_NE(out.find("warning: stray.tar is neither in index.yaml nor named by an image of the mapping, not pushed\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("not in the source: acme--old--0.tar (q.io/acme/old:0)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("failed acme--web--2.tar: no image of the mapping names it\n"), std::string::npos) << out;
  // The two mismatches are counted apart: web is in the source without a destination and counts as
  // failed, old has a destination without a tar and counts as not in the source.
  EXPECT_NE(out.find("1 pushed, 0 already present, 1 failed, 1 not in the source\n"), std::string::npos) << out;
  EXPECT_EQ(p.last.message(), "image push: 1 of 2 images are not in the registry");
}

TEST(Push, DryRunListsAndRunsNothing) {
  Push p;
  p.opts.dryRun = true;
  FakeRunner runner;
  const std::string out = p.run(runner);
  // Not even an inspect is run, so the list cannot tell which images the registry already has, and
  // the count covers them all.
  EXPECT_TRUE(runner.calls().empty());
  EXPECT_NE(out.find("acme--api--1.4.tar -> reg:5000/site/api:1.4\nacme--web--2.tar -> reg:5000/site/web:2\n"
                     "dry run: 2 images to push, nothing pushed\n"),
            std::string::npos)
      << out;
}

TEST(Push, InvalidDestinationsStopBeforeAnyPush) {
  Push p;
  p.opts.image.destPrefix = "";  // the script's "$DOCK_REG/$DOCK_PFX/api" becomes reg:5000//api
  FakeRunner runner;
  p.run(runner, false);
  EXPECT_TRUE(runner.calls().empty());
  // The comparison is of the start only, as the message goes on after the first bad destination.
  EXPECT_EQ(p.last.message().rfind("invalid destinations, nothing pushed: acme--api--1.4.tar -> [reg:5000//api:1.4]: "
                                   "invalid reference format",
                                   0),
            0u)
      << p.last.message();
  Push q;
  // The slash passes for a host until the normalisation takes it off and leaves nothing, so the
  // check has to look at the normalised value.
  q.opts.image.destHost = "/";
  q.run(runner, false);
  EXPECT_EQ(q.last.message(), "image push needs --dest-host, the host of the site's registry");
}

// The script is the fallback when the mapping file is absent and was not asked for by name. Its
// variables are filled from the same options, so $DOCK_REG/$DOCK_PFX:api-1.4 becomes
// reg:5000/site:api-1.4.
TEST(Push, WithoutAMappingFileTheBundlesScriptNamesTheImages) {
  Push p;
  transfer::ImageMeta api{"acme--api--1.4.tar", "acme/api:1.4", "q.io/acme/api:1.4", ""};
  transfer::ImageMeta web{"acme--web--2.tar", "acme/web:2", "q.io/acme/web:2", ""};
  writeFile(p.src.root + "/docker-push-mono-repo.sh",
            transfer::pushScriptHeader() + transfer::pushScriptBlock(api, "$DOCK_REG/$DOCK_PFX:api-1.4", "podman", 1, 2) +
                transfer::pushScriptBlock(web, "$DOCK_REG/$DOCK_PFX:web-2", "podman", 2, 2));
  // Source writes map.yaml, so no file exists under this name.
  p.opts.image.mappingFile = p.src.dir / "image-mapping.yaml";
  // Also decides which script of the bundle is read, here docker-push-mono-repo.sh.
  p.opts.image.monoRepo = true;
  p.opts.dryRun = true;
  FakeRunner runner;
  const std::string out = p.run(runner);
  EXPECT_NE(out.find("no mapping file " + p.src.dir / "image-mapping.yaml" +
                     ": the destinations are those of docker-push-mono-repo.sh\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("acme--api--1.4.tar -> reg:5000/site:api-1.4\nacme--web--2.tar -> reg:5000/site:web-2\n"),
            std::string::npos)
      << out;
  // A mapping file named on the command line must be there.
  p.opts.mappingGiven = true;
  p.run(runner, false);
  EXPECT_EQ(p.last.message().rfind("error while reading thr file " + p.src.dir / "image-mapping.yaml", 0), 0u)
      << p.last.message();
}

TEST(Push, ABundleFileIsUnpackedCheckedAndRemoved) {
  for (const bool tamper : {false, true}) {
    SCOPED_TRACE(tamper ? "tampered" : "good");
    Push p;
    std::string tarStream;
    for (const std::string name : {"acme--api--1.4.tar", "acme--web--2.tar", "index.yaml"}) {
      std::string data = readFile(p.src.root + "/" + name);
      // Flipped before the tar is wrapped, so the gzip stream and the outer tar remain valid. The
      // bundle unpacks without error and the sum in the index has to catch the change.
      if (tamper && name == "acme--web--2.tar") data[515] ^= 1;
      tarStream += testsupport::tarFile(name, data);
    }
    writeFile(p.src.dir / "images.tgz", testsupport::gzipBytes(tarStream + testsupport::tarEnd()));
    p.opts.source = p.src.dir / "images.tgz";
    Registry reg;
    FakeRunner runner = reg.runner();
    const std::string out = p.run(runner, !tamper);  // and nothing stays in TMPDIR
    if (tamper) {
      EXPECT_TRUE(runner.calls().empty());
      continue;
    }
    ASSERT_EQ(copies(runner).size(), 2u);
    // Argument 6 is the source of the copy. It must point into the directory unpacked under
    // TMPDIR, and that holds for whichever image was copied first.
    EXPECT_EQ(copies(runner)[0][6].rfind("docker-archive:" + p.tmp.path() + "/plinthor-push-", 0), 0u)
        << copies(runner)[0][6];
  }
}

TEST(Push, ABadMappingFileStopsBeforeTheBundleIsUnpacked) {
  Push p;
  // Not a gzip file, so unpacking it would fail with another error. That the message names "nope"
  // shows the mapping was read first.
  writeFile(p.src.dir / "images.tgz", "never read");
  writeFile(p.src.dir / "map.yaml", "- src: q.io/acme/api:1.4\n  dest: '{{ nope }}'\n");
  p.opts.source = p.src.dir / "images.tgz";
  FakeRunner runner;
  const std::string out = p.run(runner, false);
  // Nothing is printed either, as the push ends before it has anything to report.
  EXPECT_EQ(out, "");
  EXPECT_EQ(p.last.code(), transfer::kAbortCode);
  EXPECT_NE(p.last.message().find("\"nope\""), std::string::npos) << p.last.message();
}

TEST(Push, AuthFileJsonEscapesItsTexts) {
  // The quote in the host is escaped so that the JSON stays valid. User and password need no
  // escaping, because they are joined as u:p and written in base64.
  EXPECT_EQ(transfer::authFileJson("h\"1", "u", "p"), "{\"auths\":{\"h\\\"1\":{\"auth\":\"dTpw\"}}}\n");
  process::ExecOutput r;
  r.ErrStr = "Getting image source signatures\ntime=\"t\" level=fatal msg=\"trying to reuse blob: \\\"x\\\" failed\"\n";
  // Takes the msg of the fatal line, passes over the progress line before it and undoes the
  // escaped quotes.
  EXPECT_EQ(transfer::skopeoFailureText(r), "trying to reuse blob: \"x\" failed");
  r.ErrStr = "\n";
  r.Err = plinthor::Error("exit status 1");
  // When stderr holds nothing but blank space, the error of the process itself is used, so a
  // failure is not reported without a reason.
  EXPECT_EQ(transfer::skopeoFailureText(r), "exit status 1");
}

}  // namespace
