// load-images against the images directory's index.yaml: archives whose
// digest differs are refused before ctr runs, unchecked ones load with a
// warning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/sha256.h"
#include "install_fixture.h"
#include "installer/image_loader.h"
#include "support/fake_runner.h"

namespace {

using installtest::baseOpts;
using installtest::LogCapture;
using testsupport::FakeRunner;
using V = std::vector<std::string>;

// An images directory with four archives in the three states the loader tells apart: a.tar and
// b.tar are indexed with their right digest, c.tar is not in the index, and d.tar is listed with
// an empty checksum.
struct Images {
  testsupport::TempDir dir;
  Images() {
    ::mkdir((dir / "images").c_str(), 0755);
    for (const char* f : {"a.tar", "b.tar", "c.tar", "d.tar"}) put(f, std::string("image ") + f);
    // The digests are taken from the first contents. A later put() on an archive leaves the index
    // alone, which is how a test produces a mismatch.
    index("a.tar:\n  sha256Sum: " + plinthor::sha256Hex("image a.tar") + "\nb.tar:\n  sha256Sum: " +
          plinthor::sha256Hex("image b.tar") + "\nd.tar:\n  fileName: d.tar\n  sha256Sum: \"\"\n");
  }
  void put(const std::string& name, const std::string& data) {
    testsupport::writeFile(dir / ("images/" + name), data);
  }
  void index(const std::string& yaml) { put("index.yaml", yaml); }
  std::string path(const std::string& name) const { return dir / ("images/" + name); }
  V import(const std::string& name) const { return {"ctr", "-n=k8s.io", "images", "import", path(name)}; }
};

TEST(ImageLoadIndex, LoadsMatchingArchivesAndWarnsAboutUncheckedOnes) {
  Images img;
  LogCapture log;
  FakeRunner runner;
  ASSERT_TRUE(installer::LoadImages(runner, baseOpts(), img.dir.path()));
  // The archives go to ctr in name order, and index.yaml, though it lies in the same directory, is
  // not imported.
  EXPECT_EQ(runner.argvs(), (std::vector<V>{img.import("a.tar"), img.import("b.tar"), img.import("c.tar"),
                                            img.import("d.tar")}));
  EXPECT_TRUE(log.has("checking the images against the index [" + img.path("index.yaml") + "]"));
  EXPECT_TRUE(log.has("[c.tar] is not named in index.yaml; it is not verified"));
  EXPECT_TRUE(log.has("index.yaml has no checksum for [d.tar]; it is not verified"));
}

TEST(ImageLoadIndex, StopsAtAMismatchBeforeCtrSeesIt) {
  Images img;
  img.put("b.tar", "image b.taR");  // same size, other bytes
  LogCapture log;
  // A dry run verifies the archives as well, so both passes must report the same error.
  for (bool dryRun : {false, true}) {
    auto o = baseOpts();
    o.DryRun = dryRun;
    FakeRunner runner;
    auto st = installer::LoadImages(runner, o, img.dir.path());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message(), "error while loading the image [" + img.path("b.tar") +
                                        "]: checksum mismatch for [b.tar]: index.yaml has " +
                                        plinthor::sha256Hex("image b.tar") + ", the file has " +
                                        plinthor::sha256Hex("image b.taR"));
    // Each archive is checked just before its own import, not all of them up front: a.tar is
    // already loaded when b.tar is refused, and c.tar and d.tar are not reached. The dry run stops
    // at the same place without running ctr.
    EXPECT_EQ(runner.argvs(), dryRun ? std::vector<V>{} : std::vector<V>{img.import("a.tar")});
  }

  // An index that cannot be used stops the load before the first archive, so here not even a.tar
  // is imported.
  img.index("- not a map\n");
  FakeRunner runner;
  auto st = installer::LoadImages(runner, baseOpts(), img.dir.path());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "error while reading the index " + img.path("index.yaml") + ": the index is not a map of file names");
  EXPECT_TRUE(runner.calls().empty());
}

}  // namespace
