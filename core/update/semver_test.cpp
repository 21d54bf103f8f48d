/*
 * Tests the semantic-version parser and precedence. A strictly ascending list is checked pairwise
 * in both directions. Build metadata must not affect equality but must be kept. A list of
 * malformed strings must all be refused.
 */
#include "core/update/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orlavin::update {
namespace {

SemVer v(const std::string& text) {
  auto parsed = parseSemVer(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  // A failed parse is recorded, and a default version is returned so the comparison still runs.
  return parsed.value_or(SemVer{});
}

TEST(SemVer, PrecedenceFollowsTheOrderOfReleasesAndPreReleases) {
  // Each version ranks strictly above the one before it.
  const std::vector<std::string> ascending = {
      "0.2.0",         "0.2.1-alpha",  "0.2.1-alpha.1", "0.2.1-alpha.beta", "0.2.1-beta", "0.2.1-beta.2",
      "0.2.1-beta.11", "0.2.1-rc.1",   "0.2.1",         "0.2.2",            "0.10.0",     "1.0.0-0",
      "1.0.0-1",       "1.0.0-1a",     "1.0.0",         "2.0.0",            "10.0.0",     "10.0.1"};
  // Only neighbouring pairs are compared; transitivity of the ordering covers the rest.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    SCOPED_TRACE(ascending[i] + " < " + ascending[i + 1]);
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1]));
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
}

TEST(SemVer, BuildMetadataNeverMakesAVersionNewer) {
  EXPECT_EQ(v("0.2.1+build.9"), v("0.2.1"));
  EXPECT_EQ(v("1.0.0-rc.1+a"), v("1.0.0-rc.1+b"));
  EXPECT_EQ(v("0.2.1+build.9").build, "build.9");
}

TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01",
                           "1.2.3-a..b", "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.x",
                           "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parseSemVer(text).has_value()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace orlavin::update
