/*
 * Checks the address helpers against tables of cases: origin normalisation, path extraction, both
 * encodings, and which origins may carry a session. On failure each table case prints its input.
 */
#include "core/net/url.h"

#include <gtest/gtest.h>

namespace orlavin::net {
namespace {

TEST(Url, OriginOfNormalisesSchemeHostAndDefaultPort) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  // Covers dropping the default port (443 for https), keeping a non-default port, and a custom
  // scheme. It also covers relative, malformed and empty input, none of which has an origin.
  const Case cases[] = {
      {"http://127.0.0.1:8787/api/v1/books", "http://127.0.0.1:8787"},
      {"HTTPS://Cloud.Example.org/x?y=1", "https://cloud.example.org"},
      {"https://cloud.example.org:443/x", "https://cloud.example.org"},
      {"http://cloud.example.org:8443", "http://cloud.example.org:8443"},
      {"orlavin://localhost/index.html", "orlavin://localhost"},
      {"/api/v1/books", std::nullopt},
      {"not an address", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(originOf(c.url), c.origin) << c.url;
}

TEST(Url, PathOfDropsQueryAndFragment) {
  EXPECT_EQ(pathOf("/api/v1/auth/me?x=1"), "/api/v1/auth/me");
  EXPECT_EQ(pathOf("http://h:1/api/v1/books/a/notes#top"), "/api/v1/books/a/notes");
  // An absolute address with no path at all gives "/".
  EXPECT_EQ(pathOf("http://h:1"), "/");
}

TEST(Url, EncodingsFollowUriComponentAndFormRules) {
  EXPECT_EQ(encodeUriComponent("a b/c?d&e=f#g"), "a%20b%2Fc%3Fd%26e%3Df%23g");
  // These nine punctuation characters pass through unchanged.
  EXPECT_EQ(encodeUriComponent("-_.!~*'()"), "-_.!~*'()");
  // Non-ASCII text is encoded byte by byte from its UTF-8 form.
  EXPECT_EQ(encodeUriComponent("ä"), "%C3%A4");

  FormQuery q;
  q.add("q", "war & peace").add("lang", "de").add("x", "a+b~");
  // An '&' inside a value is encoded, so it cannot split the pair, and pairs keep the order they
  // were added in.
  EXPECT_EQ(q.str(), "q=war+%26+peace&lang=de&x=a%2Bb%7E");
  EXPECT_EQ(q.appendTo("/p"), "/p?q=war+%26+peace&lang=de&x=a%2Bb%7E");
  // An empty query adds no '?'.
  EXPECT_EQ(FormQuery().appendTo("/p"), "/p");
}

TEST(Url, ASessionGoesOnlyToHttpsOrToThisMachine) {
  struct Case {
    const char* url;
    bool safe;
  } cases[] = {
      {"https://cloud.example.org", true},
      {"https://cloud.example.org:8443", true},
      {"http://127.0.0.1:8787", true},
      {"http://127.8.9.1", true},
      {"http://localhost:8787", true},
      {"http://[::1]:8787", true},
      {"http://cloud.example.org", false},
      {"http://127.0.0.1.attacker.example", false},
      {"http://localhost:@attacker.example", false},
      {"https://user:pw@cloud.example.org", false},
      {"ftp://127.0.0.1", false},
      {"not a url", false},
      {"", false},
  };
  // The refused cases include a host that only starts like a loopback address, a user part before
  // the real host, credentials on https, and a non-http scheme.
  for (const auto& c : cases) EXPECT_EQ(isSafeCloudOrigin(c.url), c.safe) << c.url;
}

}  // namespace
}  // namespace orlavin::net
