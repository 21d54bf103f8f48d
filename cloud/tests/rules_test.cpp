// Pure rules of the service: review scheduling (SM-2, and how grades reach the FSRS model),
// ISBN normalisation, catalogue headers, SQL placeholders and LIKE escaping.

#include <gtest/gtest.h>

#include <chrono>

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

// Which FSRS state a grade starts from, how many whole days it counts, and which model sets
// the interval; the model itself is checked against its references in fsrs_test.cpp.
TEST(ReviewSchedule, GradesCountWholeDaysFromTheStateTheyStartFrom) {
  using std::chrono::hours;
  using std::chrono::minutes;
  const TimePoint now = *parseIsoTime("2026-03-10T12:00:00.000Z");
  const fsrs::Model model;
  const fsrs::MemoryState stored{10.0, 5.0};
  auto reviewed = [&](TimePoint at) {
    EntrySchedule entry;
    entry.sm2 = ReviewState{3, 3, 2.5, 10};
    entry.memory = stored;
    entry.memoryReviewedAt = at;
    entry.lastReviewedAt = at;
    return entry;
  };
  struct Case {
    const char* name;
    TimePoint reviewedAt;
    std::int64_t elapsedDays;
  };
  const Case cases[] = {
      {"a minute ago: the same day", now - minutes(1), 0},
      {"23 h 59 min ago: still the same day", now - hours(24) + minutes(1), 0},
      {"exactly a day ago", now - hours(24), 1},
      {"47 hours ago: one whole day", now - hours(47), 1},
      {"ten days ago", now - hours(240), 10},
      {"in the future (another node's clock): the same day", now + minutes(5), 0},
  };
  for (const auto& c : cases) {
    const GradeOutcome out = applyGrade(reviewed(c.reviewedAt), ReviewGrade::Know, now, ReviewScheduler::Fsrs);
    EXPECT_EQ(out.origin, MemoryOrigin::Stored) << c.name;
    EXPECT_EQ(out.elapsedDays, c.elapsedDays) << c.name;
    const fsrs::MemoryState expected = model.next(stored, c.elapsedDays, fsrs::Rating::Good);
    EXPECT_DOUBLE_EQ(out.after.memory->stability, expected.stability) << c.name;
    EXPECT_EQ(out.intervalDays, model.intervalDays(expected.stability, kDesiredRetention)) << c.name;
    EXPECT_EQ(out.nextReviewAt, now + std::chrono::days(out.intervalDays)) << c.name;
  }

  // A new entry starts from the initial state of its rating; one reviewed before FSRS states
  // were kept starts from its SM-2 ease factor and interval, counted from its last review.
  const GradeOutcome fresh = applyGrade(EntrySchedule{}, ReviewGrade::Fuzzy, now, ReviewScheduler::Fsrs);
  EXPECT_EQ(fresh.origin, MemoryOrigin::None);
  EXPECT_FALSE(fresh.elapsedDays.has_value());
  EXPECT_EQ(fresh.rating, fsrs::Rating::Hard);
  EXPECT_DOUBLE_EQ(fresh.after.memory->stability, fsrs::kDefaultParameters[1]);
  EntrySchedule legacy;
  legacy.sm2 = ReviewState{4, 4, 2.0, 15};
  legacy.lastReviewedAt = now - hours(15 * 24);
  const GradeOutcome converted = applyGrade(legacy, ReviewGrade::Know, now, ReviewScheduler::Fsrs);
  EXPECT_EQ(converted.origin, MemoryOrigin::Sm2);
  EXPECT_EQ(converted.elapsedDays, 15);
  EXPECT_NEAR(converted.memoryBefore->stability, 15.0, 1e-9);
  EXPECT_EQ(converted.intervalDays, 30);  // a Good grows the stability by about the ease factor

  // Under SM-2 the interval is SM-2's, and the FSRS state still advances.
  const GradeOutcome sm2 = applyGrade(reviewed(now - hours(240)), ReviewGrade::Know, now, ReviewScheduler::Sm2);
  EXPECT_EQ(sm2.intervalDays, 25);  // round(10 × 2.5)
  EXPECT_EQ(sm2.after.sm2.intervalDays, 25);
  EXPECT_NEAR(sm2.after.sm2.easeFactor, 2.6, 1e-9);
  EXPECT_DOUBLE_EQ(sm2.after.memory->stability, model.next(stored, 10, fsrs::Rating::Good).stability);
  EXPECT_EQ(sm2.after.memoryReviewedAt, now);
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
