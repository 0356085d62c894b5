// Mapping file decoding and writing, registry maps and the names of saved images.
#include <gtest/gtest.h>

#include "process/runner.h"
#include "support/fake_runner.h"
#include "templates/registry.h"
#include "json/lookup.h"
#include "transfer/mapping.h"
#include "transfer/naming.h"

namespace {

using transfer::ImageInfo;

// A destination template that renders a source-like name against the empty
// map, and the site's name against a destination map.
const char* kApiTmpl =
    R"({{ dockerHost . "quay.io" }}/{{ dockerRepoPrefix . "acme" }}/{{ dockerImageName . "api" }}:{{ dockerImageTag . "api" "1.4" "-" }})";

std::string hostOf(const value::Value& m) {
  return templates::DockerHostTplFn(m, "<none>") + "|" + templates::DockerRepoPrefixTplFn(m, "<none>");
}

// The host loses one slash at its end and the prefix one at each end, so "reg.local//" keeps a
// slash and "a//" becomes "a/". A prefix of "/" is empty after trimming and then counts as not
// set, which lets the template's own default apply.
TEST(RegistryMaps, TrimOneSlashOnly) {
  struct Case {
    std::string host, prefix, want;
  } cases[] = {
      {"reg.local:5000/", "/team/apps/", "reg.local:5000|team/apps"},
      {"reg.local//", "/", "reg.local/|<none>"},
      {"reg", "a//", "reg|a/"},
      {"", "", "<none>|<none>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hostOf(transfer::getDestRegistryMap(c.host, c.prefix, false)), c.want) << c.host << " " << c.prefix;
  }
  // An empty source host yields no map at all, which differs from a map without values. A given
  // host yields a map that carries the host but no prefix.
  EXPECT_FALSE(transfer::getSrcRegistryMap("").has_value());
  EXPECT_EQ(hostOf(*transfer::getSrcRegistryMap("src.local/")), "src.local|<none>");
}

TEST(GetImageMeta, NamesFromTheRendering) {
  testsupport::FakeRunner runner;
  auto tmpl = transfer::createTemplate(runner);
  const value::Value empty = transfer::emptySourceRegistryMap();
  // The file name joins repository, image and tag with "--", and "library" stands in when the
  // rendering has no separate host and repository, as for nginx:1.25 and bitnami/redis:7. A digest
  // is split at its colon, so "api@sha256:abc" ends up as "api@sha256--abc". With skipRetag the
  // tar tag is the full source name; otherwise a three-part rendering loses its host.
  struct Case {
    std::string src, dest;
    bool skipRetag;
    std::string file, tarTag;
  } cases[] = {
      {"quay.io/acme/api:1.4", kApiTmpl, false, "acme--api--1.4.tar", "acme/api:1.4"},
      {"quay.io/acme/api:1.4", kApiTmpl, true, "acme--api--1.4.tar", "quay.io/acme/api:1.4"},
      {"nginx:1.25", "nginx:1.25", false, "library--nginx--1.25.tar", "nginx:1.25"},
      {"bitnami/redis:7", "bitnami/redis:7", false, "library--redis--7.tar", "bitnami/redis:7"},
      {"quay.io/acme/api@sha256:abc", "quay.io/acme/api@sha256:abc", false, "acme--api@sha256--abc.tar",
       "acme/api@sha256:abc"},
      // Fewer components in the rendering: the source component at its position.
      {"quay.io/acme/sub/api:2", "x/api:2", false, "acme--api--2.tar", "quay.io/api:2"},
  };
  // SrcTag must stay the untouched source whatever the destination renders to, and the checksum is
  // still empty at this stage because only names are worked out here.
  for (const auto& c : cases) {
    auto meta = transfer::GetImageMeta({c.src, c.dest, "", ""}, c.skipRetag, empty, tmpl);
    ASSERT_TRUE(meta) << meta.error().message();
    EXPECT_EQ(meta->FileName, c.file) << c.src;
    EXPECT_EQ(meta->TarTag, c.tarTag) << c.src;
    EXPECT_EQ(meta->SrcTag, c.src);
    EXPECT_EQ(meta->Sha256Sum, "");
  }
  // No tag can be formed: an error, never a crash.
  auto tooMany = transfer::GetImageMeta({"a/b:1", "h/x/y/b:1", "", ""}, false, empty, tmpl);
  // The rendering has four components and the source only two. The message quotes both, so the
  // faulty mapping entry can be found.
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().message(), "cannot form a tag for [a/b:1] from [h/x/y/b:1]");
  auto missing = transfer::GetImageMeta({"a/b:1", "{{ .nothere.x }}", "", ""}, false, empty, tmpl);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("template: base:"), std::string::npos) << missing.error().message();
}

TEST(GetImageMeta, MonoRepoNamesAgainstTheDestinationMap) {
  testsupport::FakeRunner runner;
  auto tmpl = transfer::createTemplate(runner);
  // One template is rendered against two maps that differ in the mono flag; the extra slashes in
  // the first are trimmed, so host and prefix agree. In mono mode the name is empty but the
  // template's own ":" remains, and the tag joins "api", "-" and "1.4", hence "site/:api-1.4".
  auto multi = transfer::resolveTmpl(kApiTmpl, transfer::getDestRegistryMap("reg:5000/", "/site/", false), tmpl);
  auto mono = transfer::resolveTmpl(kApiTmpl, transfer::getDestRegistryMap("reg:5000", "site", true), tmpl);
  // Both results are dereferenced below, so the test has to stop here if either rendering failed.
  ASSERT_TRUE(multi && mono);
  EXPECT_EQ(*multi, "reg:5000/site/api:1.4");
  EXPECT_EQ(*mono, "reg:5000/site/:api-1.4");
}

// Keys match without regard to case, unknown keys are ignored and the number 7 is read as the text
// "7". Destinations come back as raw template text, since decoding renders nothing, and the layers
// stay one string with its "|" inside.
TEST(MappingFile, DecodesLeniently) {
  auto list = transfer::decodeImageMapping(
      "- src: a/b:1\n  DEST: '{{ x }}'\n  other: 3\n-\n- src: 7\n  srcLayers: 'sha256:1|sha256:2'\n");
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 2u);  // the null element is skipped
  EXPECT_EQ((*list)[0].Dest, "{{ x }}");
  EXPECT_EQ((*list)[1].Src, "7");
  EXPECT_EQ((*list)[1].SrcLayers, "sha256:1|sha256:2");
  // An empty file is a valid mapping with no images, not an error.
  auto emptyFile = transfer::decodeImageMapping("");
  ASSERT_TRUE(emptyFile);
  EXPECT_TRUE(emptyFile->empty());

  // Leniency ends at the shape of the document: a map at the top, a list as an element, a list as
  // the value of src and an unclosed quote each fail.
  for (const char* bad : {"src: a\n", "- [1, 2]\n", "- src: [x]\n", "- src: 'open\n"}) {
    EXPECT_FALSE(transfer::decodeImageMapping(bad)) << bad;
  }
  auto missing = transfer::readImageMapping("/nonexistent/map.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message().rfind("error while reading thr file /nonexistent/map.yaml: open ", 0), 0u)
      << missing.error().message();
}

// Keys are sorted within an entry while the entries keep their given order, and empty fields are
// dropped, so the second image shrinks to its src. The template has to be quoted because a plain
// YAML value starting with "{" would be read as a map; decoding the text again proves that the
// destination survives.
TEST(MappingFile, WrittenSortedWithoutEmptyKeys) {
  std::vector<ImageInfo> images{{"q.io/a/b:1", "{{ dockerHost . \"q.io\" }}/a/b:1", "", "sha256:9"}, {"c:2", "", "", ""}};
  auto text = transfer::encodeImageMapping(images);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "- dest: '{{ dockerHost . \"q.io\" }}/a/b:1'\n  destLayers: sha256:9\n  src: q.io/a/b:1\n- src: c:2\n");
  auto back = transfer::decodeImageMapping(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].Dest, images[0].Dest);
}

// Unlike the mapping file, the image info keeps an empty field, written as sha256Sum: "". The
// index nests the same four sorted keys under each file name.
TEST(ImageMeta, InfoAndIndexYaml) {
  transfer::ImageMeta meta{"acme--api--1.4.tar", "acme/api:1.4", "quay.io/acme/api:1.4", ""};
  auto info = transfer::encodeImageMeta(meta);
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, "fileName: acme--api--1.4.tar\nsha256Sum: \"\"\nsrcTag: quay.io/acme/api:1.4\ntarTag: acme/api:1.4\n");
  auto index = transfer::encodeImageIndex({{meta.FileName, meta}});
  ASSERT_TRUE(index);
  EXPECT_EQ(*index,
            "acme--api--1.4.tar:\n  fileName: acme--api--1.4.tar\n  sha256Sum: \"\"\n  srcTag: quay.io/acme/api:1.4\n"
            "  tarTag: acme/api:1.4\n");
}

}  // namespace
