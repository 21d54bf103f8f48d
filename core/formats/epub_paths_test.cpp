/*
 * Table-driven checks of path resolution, plus direct checks of the directory, fragment and
 * percent helpers.
 */
#include "core/formats/epub_paths.h"

#include <gtest/gtest.h>

namespace orlavin::formats {
namespace {

// Each case is run through resolveHref, and its directory and href are printed when it fails.
TEST(EpubPaths, ResolvesHrefsAgainstTheirDirectory) {
  struct Case {
    const char* directory;
    const char* href;
    const char* path;
  };
  const Case cases[] = {
      {"OEBPS/", "text/ch1.xhtml", "OEBPS/text/ch1.xhtml"},
      {"", "ch1.xhtml", "ch1.xhtml"},
      {"OEBPS/text/", "../images/c.jpg", "OEBPS/images/c.jpg"},
      {"OEBPS/", "./a//b/./c.xhtml", "OEBPS/a/b/c.xhtml"},
      {"OEBPS/", "../../../x.xhtml", "x.xhtml"},  // ".." at the root removes nothing
      {"OEBPS/", "/Root/ch.xhtml", "Root/ch.xhtml"},
      {"OEBPS/", "ch1.xhtml#sec2", "OEBPS/ch1.xhtml#sec2"},
      {"OEBPS/", "chapter%201.xhtml", "OEBPS/chapter%201.xhtml"},
  };
  // Streaming both inputs names the failing case, because the EXPECT itself only shows the two
  // paths.
  for (const auto& c : cases) EXPECT_EQ(resolveHref(c.directory, c.href), c.path) << c.directory << c.href;
}

TEST(EpubPaths, DirectoriesFragmentsAndPercentEncoding) {
  EXPECT_EQ(directoryOf("OEBPS/content.opf"), "OEBPS/");
  EXPECT_EQ(directoryOf("content.opf"), "");
  // The cut is at the first "#", so everything after it goes, including a second "#".
  EXPECT_EQ(withoutFragment("a/b.xhtml#x#y"), "a/b.xhtml");
  EXPECT_EQ(withoutFragment("#top"), "");
  EXPECT_EQ(percentDecode("chapter%201%2Ex"), "chapter 1.x");
  EXPECT_EQ(percentDecode("100%"), "100%");
  // "%zz" has non-hex digits and "%4" is too short, so both stay literal.
  EXPECT_EQ(percentDecode("a%zz%4"), "a%zz%4");
  // Decoding gives raw bytes, here the two-byte UTF-8 form of one character.
  EXPECT_EQ(percentDecode("%C3%A9"), "\xC3\xA9");
}

}  // namespace
}  // namespace orlavin::formats
