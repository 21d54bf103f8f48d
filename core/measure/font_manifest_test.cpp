/*
 * Checks the manifest parser, the rule for a regular face, the rejection of malformed manifests
 * and which asset paths the directory font source refuses. Each test builds its input inline or in
 * a temporary directory, so none needs a built interface.
 */
#include "core/measure/font_manifest.h"

#include <gtest/gtest.h>

#include "core/measure/font_source.h"
#include "core/base/test_dir.h"

#include <fstream>

namespace orlavin::measure {
namespace {

TEST(FontManifest, ParsesFamiliesInOrder) {
  // The second family has an empty face list, and that still parses; only the first family's one
  // face is inspected below.
  auto m = parseFontManifest(R"({"version":1,"families":[
    {"family":"EB Garamond Variable","faces":[
      {"style":"normal","weight":[400,800],"src":"/assets/a.woff2","unicodeRange":[[0,255],[305,305]]}]},
    {"family":"LXGW WenKai TC","faces":[]}]})");
  ASSERT_TRUE(m.ok()) << m.error().message;
  ASSERT_EQ(m->families.size(), 2u);
  const ManifestFace& face = m->families[0].faces[0];
  EXPECT_TRUE(face.covers(U'a'));
  // 0x131 is 305, the single code point of the range [305,305]; 0x151 is 337, which is past both
  // that range and [0,255].
  EXPECT_TRUE(face.covers(0x131));
  EXPECT_FALSE(face.covers(0x151));  // ő lives in the latin-ext file
  // The lookup ignores ASCII case and returns a pointer into families, so the test compares
  // identity, not contents.
  EXPECT_EQ(m->find("eb garamond VARIABLE"), &m->families[0]);
  EXPECT_EQ(m->find("Georgia"), nullptr);
}

TEST(FontManifest, RegularMeansUprightAndCovering400) {
  struct Row {
    const char* style;
    int low, high;
    bool regular;
  };
  // A regular face needs the style "normal" or an empty style, and a weight range containing 400:
  // 100–900 qualifies, but 500–900 and 700 do not.
  for (const Row& r : {Row{"normal", 100, 900, true}, Row{"normal", 400, 400, true}, Row{"", 400, 400, true},
                       Row{"normal", 700, 700, false}, Row{"normal", 500, 900, false}, Row{"italic", 400, 400, false},
                       Row{"oblique", 100, 900, false}}) {
    ManifestFace f{r.style, r.low, r.high, "/x.woff2", {}};
    EXPECT_EQ(f.isRegular(), r.regular) << r.style << " " << r.low << " " << r.high;
  }
}

TEST(FontManifest, MalformedManifestsFail) {
  // In order: empty text, a top-level array, version 2, no families, a family without a name, a
  // one-number weight, a reversed weight, an empty src, a reversed range, and a range ending at
  // 1114112, one past the last code point.
  for (const char* bad : {
           "", "[]", R"({"version":2,"families":[]})", R"({"version":1})",
           R"({"version":1,"families":[{"faces":[]}]})",
           R"({"version":1,"families":[{"family":"A","faces":[{"style":"normal","weight":[400],"src":"/a","unicodeRange":[]}]}]})",
           R"({"version":1,"families":[{"family":"A","faces":[{"style":"normal","weight":[900,100],"src":"/a","unicodeRange":[]}]}]})",
           R"({"version":1,"families":[{"family":"A","faces":[{"style":"normal","weight":[400,400],"src":"","unicodeRange":[]}]}]})",
           R"({"version":1,"families":[{"family":"A","faces":[{"style":"normal","weight":[400,400],"src":"/a","unicodeRange":[[5,1]]}]}]})",
           R"({"version":1,"families":[{"family":"A","faces":[{"style":"normal","weight":[400,400],"src":"/a","unicodeRange":[[0,1114112]]}]}]})",
       }) {
    EXPECT_FALSE(parseFontManifest(bad).ok()) << bad;
  }
}

TEST(DirectoryFontSource, ReadsInsideItsDirectoryOnly) {
  TestDir dir;
  std::filesystem::create_directories(dir.path() / "assets");
  std::ofstream(dir.path() / "assets" / "a.woff2") << "bytes";
  std::ofstream(dir.path() / "font-manifest.json") << "{}";
  DirectoryFontSource source(dir.path() / "");
  EXPECT_EQ(source.read("/assets/a.woff2").valueOr(""), "bytes");
  EXPECT_EQ(source.manifestText().valueOr(""), "{}");
  EXPECT_FALSE(source.read("/assets/missing.woff2").ok());
  // Refused in turn: no leading slash, a parent step, a parent step mid-path, an empty segment,
  // the bare root and a backslash.
  for (const char* refused : {"assets/a.woff2", "/../secret", "/assets/../font-manifest.json", "/assets//a.woff2", "/",
                              "/assets\\a.woff2"}) {
    EXPECT_FALSE(source.read(refused).ok()) << refused;
  }
}

}  // namespace
}  // namespace orlavin::measure
