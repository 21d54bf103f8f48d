/*
 * Checks the address rules of navigation_policy.h as plain functions, with no window. Each address
 * in a table is judged for both kinds of request. Logged addresses are checked for what they drop.
 * Cover bytes are checked for the image type they would be served as.
 */
#include "host/navigation_policy.h"

#include <gtest/gtest.h>

namespace orlavin::host {
namespace {

TEST(NavigationPolicy, OnlyOurOwnPagesLoadInTheWindowAndLinksGoToTheDesktop) {
  using enum NavigationVerdict;
  // Each address carries two verdicts, one for a load in the window and one for a new window. Our
  // own pages get Allow only in the window and are refused as a second window. http(s) and mailto:
  // go outside either way, and every other address is refused both times.
  struct Case {
    const char* uri;
    NavigationVerdict inWindow;
    NavigationVerdict newWindow;
  };
  const Case cases[] = {
      {"orlavin://localhost/", Allow, Refuse},
      {"orlavin://localhost/reset-password?userId=u&secret=s", Allow, Refuse},
      {"ORLAVIN://LOCALHOST/login", Allow, Refuse},
      {"orlavin://localhost:@attacker.example/", Refuse, Refuse},
      {"orlavin://user@localhost/", Refuse, Refuse},
      {"orlavin://localhost:8080/", Refuse, Refuse},
      {"orlavin://other/", Refuse, Refuse},
      {"https://www.gutenberg.org/ebooks/1342", OpenOutside, OpenOutside},
      {"http://example.com/a?b=c", OpenOutside, OpenOutside},
      {"mailto:help@example.com?subject=Hi", OpenOutside, OpenOutside},
      {"http:///no-host", Refuse, Refuse},
      {"file:///etc/passwd", Refuse, Refuse},
      {"data:text/html,<script>alert(1)</script>", Refuse, Refuse},
      {"javascript:alert(1)", Refuse, Refuse},
      {"about:blank", Refuse, Refuse},
      {"about:srcdoc", Refuse, Refuse},
      {"blob:orlavin://localhost/0b8c", Refuse, Refuse},
      {"not an address", Refuse, Refuse},
      {"", Refuse, Refuse},
  };
  for (const auto& c : cases) {
    // Streaming the address into the failure message names the failing case, which the loop would
    // otherwise report only as a bare comparison.
    EXPECT_EQ(navigationVerdict(c.uri, NavigationRequest::InWindow), c.inWindow) << c.uri;
    EXPECT_EQ(navigationVerdict(c.uri, NavigationRequest::NewWindow), c.newWindow) << c.uri;
  }
}

TEST(NavigationPolicy, LoggedAddressesKeepNeitherQueryNorFragmentNorInlineContent) {
  EXPECT_EQ(addressForLog("orlavin://localhost/reset-password?userId=u&secret=s"), "orlavin://localhost/reset-password");
  EXPECT_EQ(addressForLog("https://example.com/a#token=x"), "https://example.com/a");
  EXPECT_EQ(addressForLog("mailto:a@example.com?body=secret"), "mailto:a@example.com");
  EXPECT_EQ(addressForLog("orlavin://localhost/"), "orlavin://localhost/");
  EXPECT_EQ(addressForLog("file:///etc/passwd"), "file:///etc/passwd");
  EXPECT_EQ(addressForLog("data:text/html,<script>steal()</script>"), "data:…");
  EXPECT_EQ(addressForLog("JavaScript:alert(1)"), "javascript:…");
  EXPECT_EQ(addressForLog("/covers/b1"), "/covers/b1");
  EXPECT_EQ(addressForLog("/read/a:b?page=2"), "/read/a:b");
  // A 500-character path is cut to 200 bytes and then gets the ellipsis. The expected size is
  // therefore 200 plus the ellipsis's byte length in the source encoding, three in UTF-8, not 201.
  EXPECT_EQ(addressForLog("https://example.com/" + std::string(500, 'a')).size(), 200u + std::string("…").size());
}

TEST(NavigationPolicy, CoversAreServedOnlyAsRasterImages) {
  EXPECT_EQ(rasterImageType(std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF"), "image/jpeg");
  EXPECT_EQ(rasterImageType("\x89PNG\r\n\x1A\n...."), "image/png");
  EXPECT_EQ(rasterImageType("GIF89a...."), "image/gif");
  // The RIFF container is accepted only with the WEBP form after its size field. The WAVE case
  // below shares the same RIFF prefix and must give an empty type.
  EXPECT_EQ(rasterImageType(std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16)), "image/webp");
  EXPECT_EQ(rasterImageType(std::string("RIFF\x10\x00\x00\x00WAVE", 12)), "");
  // An SVG is an image but is refused, because the served cover must never be able to carry a
  // script.
  EXPECT_EQ(rasterImageType("<svg xmlns=\"http://www.w3.org/2000/svg\"><script/></svg>"), "");
  EXPECT_EQ(rasterImageType("<html>"), "");
  EXPECT_EQ(rasterImageType(""), "");
}

}  // namespace
}  // namespace orlavin::host
