// Pure rules of the service: review scheduling, ISBN normalisation, catalogue headers, SQL
// placeholders and LIKE escaping.

#include <gtest/gtest.h>

#include "cloud/service/catalog_seed.h"
#include "cloud/service/redirect_policy.h"
#include "cloud/service/review_schedule.h"
#include "cloud/service/util.h"
#include "cloud/store/postgres_connection.h"

namespace orlavin::cloud {
namespace {

TEST(ReviewSchedule, FollowsSm2Table) {
  struct Case {
    const char* name;
    ReviewState before;
    ReviewGrade grade;
    ReviewState after;
  };
  const Case cases[] = {
      {"new, know", {0, 0, 2.5, 0}, ReviewGrade::Know, {1, 1, 2.6, 1}},
      {"new, fuzzy", {0, 0, 2.5, 0}, ReviewGrade::Fuzzy, {1, 1, 2.36, 1}},
      {"new, dont_know", {0, 0, 2.5, 0}, ReviewGrade::DontKnow, {1, 0, 1.96, 1}},
      {"second success gives six days", {1, 1, 2.6, 1}, ReviewGrade::Know, {2, 2, 2.7, 6}},
      {"third success multiplies by the old factor", {2, 2, 2.7, 6}, ReviewGrade::Know, {3, 3, 2.8, 16}},
      {"fuzzy still advances", {5, 3, 2.5, 15}, ReviewGrade::Fuzzy, {6, 4, 2.36, 38}},
      {"lapse restarts at one day", {7, 4, 2.5, 38}, ReviewGrade::DontKnow, {8, 0, 1.96, 1}},
      {"factor never below 1.3", {3, 0, 1.4, 1}, ReviewGrade::DontKnow, {4, 0, 1.3, 1}},
      {"factor at floor recovers", {3, 0, 1.3, 1}, ReviewGrade::Know, {4, 1, 1.4, 1}},
  };
  for (const auto& c : cases) {
    ReviewState got = scheduleReview(c.before, c.grade);
    EXPECT_EQ(got.reviewCount, c.after.reviewCount) << c.name;
    EXPECT_EQ(got.repetitions, c.after.repetitions) << c.name;
    EXPECT_NEAR(got.easeFactor, c.after.easeFactor, 1e-9) << c.name;
    EXPECT_EQ(got.intervalDays, c.after.intervalDays) << c.name;
  }
  EXPECT_FALSE(parseReviewGrade("Know").has_value());
  EXPECT_EQ(parseReviewGrade("dont_know"), ReviewGrade::DontKnow);
}

TEST(CatalogHeader, ReadsTitleAuthorAndNumber) {
  auto header = readCatalogHeader(
      "\xEF\xBB\xBFThe Project Gutenberg eBook of Faust\r\n\r\nTitle: Faust: Der Trag\xC3\xB6" "die\r\n"
      "       erster Teil\r\n\r\nAuthor: Johann Wolfgang von Goethe\r\n\r\nRelease date: June 1, 2000 [eBook #2229]\r\n"
      "*** START OF THE PROJECT GUTENBERG EBOOK FAUST ***\r\nTitle: not this one\r\n");
  EXPECT_EQ(header.title.value_or(""), "Faust: Der Tragödie erster Teil");
  EXPECT_EQ(header.author.value_or(""), "Johann Wolfgang von Goethe");
  EXPECT_EQ(header.sourceId.value_or(""), "2229");
  auto old = readCatalogHeader("Title: The Devil's Dictionary\nPosting Date: July 26, 2008 [EBook #972]\n");
  EXPECT_EQ(old.sourceId.value_or(""), "972");
  EXPECT_FALSE(old.author.has_value());
  auto none = readCatalogHeader("Just a text without a header.\n");
  EXPECT_FALSE(none.title.has_value());
  EXPECT_FALSE(none.sourceId.has_value());
}

TEST(SqlText, PlaceholdersAreNumberedAndLikePatternsEscaped) {
  EXPECT_EQ(numberPlaceholders("SELECT a FROM t WHERE b = ? AND c IN (?, ?)"), "SELECT a FROM t WHERE b = $1 AND c IN ($2, $3)");
  EXPECT_EQ(containsPattern("100%_a\\b"), "%100\\%\\_a\\\\b%");
  EXPECT_EQ(lowerKey("ÜBER Straße ΣΊΣΥΦΟΣ"), "über straße σίσυφος");
  EXPECT_LT(collationKey("apple"), collationKey("Über"));
  EXPECT_LT(collationKey("Über"), collationKey("zebra"));
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},          {"Ärger über Öl", true}, {"吾輩は猫である", true}, {"\xF0\x9F\x93\x9A", true},
      {"\xFF", false},          {"\xC3", false},        {"\xC0\xAF", false},     {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(validUtf8(text), valid) << text;
}

TEST(ResetRedirect, OnlyAddressesUnderAConfiguredPrefixByParsedHostAndPort) {
  const std::vector<std::string> prefixes = {"orlavin://localhost/", "http://127.0.0.1:5173/app/"};
  const std::pair<const char*, bool> cases[] = {
      {"orlavin://localhost/reset-password", true},
      {"ORLAVIN://LOCALHOST/reset-password?x=1", true},
      {"http://127.0.0.1:5173/app/reset", true},
      {"http://127.0.0.1:5173/app", false},            // above the prefix's path
      {"http://127.0.0.1:5173/application", false},    // not at a segment boundary
      {"http://127.0.0.1:5174/app/reset", false},      // another local port
      {"http://127.0.0.1/app/reset", false},
      {"http://localhost:@attacker.example/r", false},  // user part: the host is attacker.example
      {"http://127.0.0.1:5173@attacker.example/app/", false},
      {"orlavin://localhost@attacker.example/", false},
      {"orlavin://localhost.attacker.example/", false},
      {"orlavin://attacker.example/", false},
      {"https://127.0.0.1:5173/app/reset", false},
      {"orlavin://localhost/../../etc", false},
      {"http://127.0.0.1:5173/app/%2e%2e/other", false},
      {"orlavin://localhost\\@attacker.example/", false},
      {"orlavin://localhost/reset password", false},
      {"javascript:alert(1)//orlavin://localhost/", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(redirectAllowed(prefixes, url), allowed) << url;

  EXPECT_TRUE(validateResetPrefix("orlavin://localhost/").ok());
  EXPECT_TRUE(validateResetPrefix("http://127.0.0.1:5173/").ok());
  EXPECT_FALSE(validateResetPrefix("http://localhost").ok());  // any port: refused
  EXPECT_FALSE(validateResetPrefix("https://example.org/reset").ok());
  EXPECT_FALSE(validateResetPrefix("http://user@127.0.0.1:5173/").ok());
  EXPECT_FALSE(validateResetPrefix("localhost:5173").ok());
}

TEST(JsonBounds, DepthIsCountedOutsideStringsOnly) {
  EXPECT_TRUE(jsonDepthWithin(std::string(64, '[') + std::string(64, ']')));
  EXPECT_FALSE(jsonDepthWithin(std::string(65, '[') + std::string(65, ']')));
  EXPECT_FALSE(jsonDepthWithin(std::string(100'000, '{')));  // unbalanced text is refused early too
  EXPECT_TRUE(jsonDepthWithin(R"({"a":")" + std::string(1000, '[') + R"("})"));
  EXPECT_TRUE(jsonDepthWithin(R"({"a":"\"[[[[","b":[]})", 2));
  EXPECT_TRUE(parseBoundedJson(std::string(65, '[') + std::string(65, ']')).is_discarded());
  EXPECT_EQ(parseBoundedJson("[[1]]"), Json::parse("[[1]]"));
  EXPECT_EQ(storedJson(std::string(100, '[') + std::string(100, ']')), nullptr);
}

}  // namespace
}  // namespace orlavin::cloud
