// Vocabulary, its per-book summary, review scheduling (FSRS, and SM-2 by setting) with its
// review log, and the shared dictionary over HTTP.

#include "cloud/tests/cloud_fixture.h"

namespace orlavin::cloud::testing {
namespace {

using CloudStudy = CloudTest;

// The service as earlier versions scheduled reviews: SM-2.
class CloudStudySm2 : public CloudTest {
 protected:
  void configure(ServiceConfig& config) override { config.scheduler = ReviewScheduler::Sm2; }
};

Json mark(const std::string& book, const std::string& word, const std::string& language = "de") {
  return Json{{"bookId", book}, {"word", word}, {"baseForm", nullptr}, {"language", language}, {"page", 3}, {"meaning", "m"}};
}

struct LogRow {
  std::string grade;
  std::int64_t rating = 0;
  std::optional<std::int64_t> elapsedDays;
  std::optional<std::string> stabilityBefore;
  double stabilityAfter = 0;
  double difficultyAfter = 0;
  std::string scheduler;
  std::int64_t intervalDays = 0;
  std::string nextReviewAt;
};

std::vector<LogRow> reviewLog(SqlConnection& db, const std::string& entryId) {
  auto rows = db.query("SELECT grade, rating, elapsed_days, stability_before, stability_after, difficulty_after, scheduler, "
                       "interval_days, next_review_at FROM review_log WHERE entry_id = ? ORDER BY reviewed_us",
                       {entryId});
  EXPECT_TRUE(rows.ok()) << rows.error().message;
  std::vector<LogRow> log;
  if (!rows.ok()) return log;
  for (const auto& r : *rows)
    log.push_back(LogRow{r.text(0), r.integer(1), r.optInteger(2), r.optText(3), r.real(4), r.real(5), r.text(6), r.integer(7),
                         r.text(8)});
  return log;
}

// Moves an entry's last review `days` into the past, as if that many days had gone by since.
void letDaysPass(SqlConnection& db, const std::string& entryId, int days) {
  auto rows = db.query("SELECT fsrs_reviewed_at, last_reviewed_at FROM vocabulary WHERE id = ?", {entryId});
  ASSERT_TRUE(rows.ok() && rows->size() == 1u);
  auto earlier = [&](std::size_t column) -> SqlValue {
    auto at = rows->at(0).optText(column);
    if (!at) return sqlNull();
    return isoTime(*parseIsoTime(*at) - std::chrono::hours(24 * days));
  };
  ASSERT_TRUE(db.execute("UPDATE vocabulary SET fsrs_reviewed_at = ?, last_reviewed_at = ? WHERE id = ?",
                         {earlier(0), earlier(1), entryId})
                  .ok());
}

std::int64_t daysBetween(const Json& from, const Json& to) {
  auto a = parseIsoTime(from.get<std::string>());
  auto b = parseIsoTime(to.get<std::string>());
  EXPECT_TRUE(a && b);
  if (!a || !b) return -1;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*b - *a).count();
  EXPECT_EQ(ms % 86'400'000, 0) << "not whole days";
  return ms / 86'400'000;
}

TEST_P(CloudStudy, VocabularyEntriesOfABook) {
  auto user = registerUser();
  std::string book = createBook(user, "Wortbuch", "de");
  auto created = call("POST", "/api/v1/vocabulary",
                      Json{{"bookId", book}, {"word", "Häuser"}, {"baseForm", "das Haus"}, {"language", "de"}, {"page", 7},
                           {"meaning", "house"}, {"pos", "noun"}, {"posCategory", "noun"},
                           {"nounInfo", Json{{"gender", "das"}, {"plural", "Häuser"}}}, {"context", "Die Häuser sind alt."},
                           {"contextTranslation", "The houses are old."}, {"rawStart", 4}},
                      user.token);
  ASSERT_EQ(created.status, 201) << created.text;
  const Json& entry = created.body["entry"];
  EXPECT_EQ(entry["nounInfo"]["plural"], "Häuser");
  EXPECT_EQ(entry["rawStart"], 4);
  EXPECT_TRUE(entry["verbTable"].is_null());
  EXPECT_FALSE(entry.contains("easeFactor"));  // lists carry no scheduling fields
  const std::string id = entry["id"];

  for (int i = 0; i < 4; ++i) ASSERT_EQ(call("POST", "/api/v1/vocabulary", mark(book, "w" + std::to_string(i)), user.token).status, 201);
  auto all = call("GET", "/api/v1/vocabulary?bookId=" + book, std::nullopt, user.token);
  EXPECT_EQ(all.body["total"], 5);
  EXPECT_EQ(all.body["entries"].size(), 5u);
  EXPECT_EQ(all.body["entries"][0]["word"], "Häuser");
  auto slice = call("GET", "/api/v1/vocabulary?bookId=" + book + "&page=2&pageSize=2", std::nullopt, user.token);
  ASSERT_EQ(slice.body["entries"].size(), 2u);
  EXPECT_EQ(slice.body["entries"][0]["word"], "w1");
  EXPECT_EQ(slice.body["total"], 5);

  ASSERT_EQ(call("PATCH", "/api/v1/vocabulary/" + id, Json{{"rawStart", 99}}, user.token).status, 200);
  EXPECT_EQ(call("GET", "/api/v1/vocabulary?bookId=" + book, std::nullopt, user.token).body["entries"][0]["rawStart"], 99);
  EXPECT_EQ(call("DELETE", "/api/v1/vocabulary/" + id, std::nullopt, user.token).status, 204);
  EXPECT_EQ(call("DELETE", "/api/v1/vocabulary/" + id, std::nullopt, user.token).status, 404);
  EXPECT_EQ(call("GET", "/api/v1/vocabulary/all", std::nullopt, user.token).body["entries"].size(), 4u);

  struct Case {
    const char* name;
    Json body;
    int status;
  };
  const Case refused[] = {
      {"no word", Json{{"bookId", book}, {"language", "de"}, {"page", 1}}, 400},
      {"blank word", Json{{"bookId", book}, {"word", "  "}, {"language", "de"}, {"page", 1}}, 400},
      {"verbTable not an object", Json{{"bookId", book}, {"word", "gehen"}, {"verbTable", "x"}}, 400},
      {"unknown book", mark("no-such-book", "x"), 404},
  };
  for (const auto& c : refused) EXPECT_EQ(call("POST", "/api/v1/vocabulary", Json(c.body), user.token).status, c.status) << c.name;
  EXPECT_EQ(call("GET", "/api/v1/vocabulary", std::nullopt, user.token).status, 400);
}

TEST_P(CloudStudy, SummaryGroupsByBookWithDeletedBookGroup) {
  auto user = registerUser();
  std::string german = createBook(user, "Deutsch", "de");
  std::string french = createBook(user, "Français", "fr");
  std::string doomed = createBook(user, "Gone", "en");
  for (const char* w : {"Haus", "Baum", "Kind"}) ASSERT_EQ(call("POST", "/api/v1/vocabulary", mark(german, w), user.token).status, 201);
  ASSERT_EQ(call("POST", "/api/v1/vocabulary", mark(french, "maison", "fr"), user.token).status, 201);
  for (const char* w : {"tree", "house"}) ASSERT_EQ(call("POST", "/api/v1/vocabulary", mark(doomed, w, "en"), user.token).status, 201);
  ASSERT_EQ(call("DELETE", "/api/v1/users/me/books?id=" + doomed, std::nullopt, user.token).status, 204);
  // Order of activity: German newest, then the deleted group, then French.
  ASSERT_TRUE(db().execute("UPDATE vocabulary SET created_at = ? WHERE book_id = ?", {isoDaysFromNow(-10), french}).ok());
  ASSERT_TRUE(db().execute("UPDATE vocabulary SET created_at = ? WHERE book_id IS NULL", {isoDaysFromNow(-2)}).ok());

  auto whole = call("GET", "/api/v1/vocabulary/summary", std::nullopt, user.token);
  ASSERT_EQ(whole.status, 200) << whole.text;
  EXPECT_EQ(whole.body["total"], 3);
  EXPECT_EQ(whole.body["totalEntries"], 6);
  const Json& books = whole.body["books"];
  ASSERT_EQ(books.size(), 3u);
  EXPECT_EQ(books[0]["bookTitle"], "Deutsch");
  EXPECT_EQ(books[0]["count"], 3);
  EXPECT_EQ(books[0]["samples"].size(), 3u);
  EXPECT_TRUE(books[1]["bookId"].is_null());
  EXPECT_TRUE(books[1]["bookTitle"].is_null());
  EXPECT_TRUE(books[1]["language"].is_null());
  EXPECT_EQ(books[1]["count"], 2);
  EXPECT_EQ(books[2]["bookTitle"], "Français");

  struct Case {
    std::string query;
    std::vector<std::string> titles;  // "-" for the deleted-book group
    int total;
    int totalEntries;
  };
  const Case cases[] = {
      {"page=1&pageSize=2&time=all", {"Deutsch", "-"}, 3, 6},
      {"page=2&pageSize=2", {"Français"}, 3, 6},
      {"time=week", {"Deutsch", "-"}, 2, 5},
      {"lang=fr", {"Français"}, 1, 1},
      {"q=haus", {"Deutsch"}, 1, 1},
      {"q=fran", {"Français"}, 1, 1},
      {"q=house", {"-"}, 1, 1},
  };
  for (const auto& c : cases) {
    auto reply = call("GET", "/api/v1/vocabulary/summary?" + c.query, std::nullopt, user.token);
    ASSERT_EQ(reply.status, 200) << c.query << reply.text;
    std::vector<std::string> titles;
    for (const auto& b : reply.body["books"]) titles.push_back(b["bookTitle"].is_null() ? "-" : b["bookTitle"].get<std::string>());
    EXPECT_EQ(titles, c.titles) << c.query;
    EXPECT_EQ(reply.body["total"], c.total) << c.query;
    EXPECT_EQ(reply.body["totalEntries"], c.totalEntries) << c.query;
  }
  auto counts = call("GET", "/api/v1/vocabulary/summary?lang=fr", std::nullopt, user.token).body["languageCounts"];
  EXPECT_EQ(counts, Json::parse(R"([{"language":"de","count":1},{"language":"en","count":1},{"language":"fr","count":1}])"));
}

TEST_P(CloudStudySm2, GradesRescheduleEntriesAndDueListFollows) {
  auto user = registerUser();
  std::string book = createBook(user, "Review", "de");
  std::string other = createBook(user, "Other", "de");
  auto verb = call("POST", "/api/v1/vocabulary", Json{{"bookId", book}, {"word", "gehen"}, {"language", "de"}, {"page", 1}, {"posCategory", "verb"}}, user.token);
  auto noun = call("POST", "/api/v1/vocabulary", Json{{"bookId", book}, {"word", "Tisch"}, {"language", "de"}, {"page", 1}, {"posCategory", "noun"}}, user.token);
  ASSERT_EQ(call("POST", "/api/v1/vocabulary", Json{{"bookId", other}, {"word", "Stuhl"}, {"language", "de"}, {"page", 1}, {"posCategory", "noun"}}, user.token).status, 201);
  const std::string verbId = verb.body["entry"]["id"];
  const std::string nounId = noun.body["entry"]["id"];

  auto due = call("GET", "/api/v1/reviews/due", std::nullopt, user.token);
  ASSERT_EQ(due.status, 200);
  EXPECT_EQ(due.body["count"], 3);
  const Json& first = due.body["entries"][0];
  EXPECT_EQ(first["reviewCount"], 0);
  EXPECT_DOUBLE_EQ(first["easeFactor"].get<double>(), 2.5);
  EXPECT_EQ(first["intervalDays"], 0);
  EXPECT_EQ(first["nextReviewAt"], first["createdAt"]);
  EXPECT_TRUE(first["lastReviewedAt"].is_null());
  EXPECT_TRUE(first.contains("bookTitle"));
  EXPECT_EQ(call("GET", "/api/v1/reviews/due?bookId=" + book, std::nullopt, user.token).body["count"], 2);
  EXPECT_EQ(call("GET", "/api/v1/reviews/due?bookId=" + book + "&posCategory=noun", std::nullopt, user.token).body["count"], 1);
  EXPECT_EQ(call("GET", "/api/v1/reviews/due?bookId=no-such-book", std::nullopt, user.token).status, 404);

  auto graded = call("POST", "/api/v1/reviews/grades", Json{{"entryId", verbId}, {"grade", "know"}}, user.token);
  ASSERT_EQ(graded.status, 200) << graded.text;
  EXPECT_EQ(graded.body["entry"]["reviewCount"], 1);
  EXPECT_EQ(graded.body["entry"]["intervalDays"], 1);
  EXPECT_DOUBLE_EQ(graded.body["entry"]["easeFactor"].get<double>(), 2.6);
  EXPECT_GT(graded.body["entry"]["nextReviewAt"].get<std::string>(), nowIso());
  EXPECT_TRUE(graded.body["entry"]["lastReviewedAt"].is_string());
  ASSERT_EQ(call("POST", "/api/v1/reviews/grades", Json{{"entryId", nounId}, {"grade", "dont_know"}}, user.token).status, 200);

  auto after = call("GET", "/api/v1/reviews/due?bookId=" + book, std::nullopt, user.token);
  EXPECT_EQ(after.body["count"], 0);
  EXPECT_EQ(call("GET", "/api/v1/reviews/due?bookId=" + book + "&showAll=1", std::nullopt, user.token).body["count"], 2);
  EXPECT_EQ(call("GET", "/api/v1/reviews/stats", std::nullopt, user.token).body, (Json{{"total", 3}, {"due", 1}, {"mastered", 0}}));

  // A long run of "know" answers reaches the mastered interval.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(call("POST", "/api/v1/reviews/grades", Json{{"entryId", verbId}, {"grade", "know"}}, user.token).status, 200);
  auto stats = call("GET", "/api/v1/reviews/stats", std::nullopt, user.token);
  EXPECT_EQ(stats.body["mastered"], 1);

  EXPECT_EQ(call("POST", "/api/v1/reviews/grades", Json{{"entryId", verbId}, {"grade", "perfect"}}, user.token).status, 400);
  EXPECT_EQ(call("POST", "/api/v1/reviews/grades", Json{{"entryId", "no-such-entry"}, {"grade", "know"}}, user.token).status, 404);
}

// The reference schedule of fsrs_test.cpp over HTTP: Good six times, Again twice, Good five
// times, each grade when the previous one fell due, give the intervals the algorithm's
// reference implementations publish (where they give days: after the lapse they schedule
// minutes, a same-day review here). Every grade is logged with its state before and after.
TEST_P(CloudStudy, GradesFollowTheFsrsReferenceScheduleAndAreLogged) {
  auto user = registerUser();
  std::string book = createBook(user, "Review", "de");
  auto created = call("POST", "/api/v1/vocabulary", mark(book, "Haus"), user.token);
  ASSERT_EQ(created.status, 201) << created.text;
  const std::string id = created.body["entry"]["id"];
  struct Step {
    const char* grade;
    int daysLater;
    std::optional<std::int64_t> intervalDays;
  };
  const Step steps[] = {
      {"know", 0, 2},        {"know", 0, 2},          {"know", 2, 11},          {"know", 11, 46},
      {"know", 46, 163},     {"know", 163, 498},      {"dont_know", 498, std::nullopt}, {"dont_know", 0, std::nullopt},
      {"know", 0, 2},        {"know", 2, 4},          {"know", 4, 7},           {"know", 7, 12},
      {"know", 12, 21},
  };
  std::vector<std::int64_t> intervals;
  int n = 0;
  for (const auto& step : steps) {
    ++n;
    letDaysPass(db(), id, step.daysLater);
    auto graded = call("POST", "/api/v1/reviews/grades", Json{{"entryId", id}, {"grade", step.grade}}, user.token);
    ASSERT_EQ(graded.status, 200) << graded.text;
    const Json& entry = graded.body["entry"];
    EXPECT_EQ(entry["reviewCount"], n);
    const std::int64_t interval = entry["intervalDays"];
    if (step.intervalDays) {
      EXPECT_EQ(interval, *step.intervalDays) << "grade " << n;
    }
    EXPECT_GE(interval, 1) << "grade " << n;
    EXPECT_EQ(daysBetween(entry["lastReviewedAt"], entry["nextReviewAt"]), interval) << "grade " << n;
    intervals.push_back(interval);
  }
  // The ease factor keeps its SM-2 meaning: 2.5 + 11 × 0.1 − 2 × 0.54.
  auto due = call("GET", "/api/v1/reviews/due?showAll=1", std::nullopt, user.token);
  EXPECT_NEAR(due.body["entries"][0]["easeFactor"].get<double>(), 2.52, 1e-9);
  EXPECT_EQ(call("GET", "/api/v1/reviews/stats", std::nullopt, user.token).body["mastered"], 1);

  const auto log = reviewLog(db(), id);
  ASSERT_EQ(log.size(), std::size(steps));
  for (std::size_t i = 0; i < log.size(); ++i) {
    const bool know = std::string(steps[i].grade) == "know";
    EXPECT_EQ(log[i].grade, steps[i].grade) << i;
    EXPECT_EQ(log[i].rating, know ? 3 : 1) << i;
    EXPECT_EQ(log[i].scheduler, "fsrs") << i;
    EXPECT_EQ(log[i].intervalDays, intervals[i]) << i;
    if (i == 0) {
      EXPECT_FALSE(log[i].elapsedDays.has_value());
      EXPECT_FALSE(log[i].stabilityBefore.has_value());
      continue;
    }
    EXPECT_EQ(log[i].elapsedDays, steps[i].daysLater) << i;
    ASSERT_TRUE(log[i].stabilityBefore.has_value()) << i;
    EXPECT_NEAR(std::stod(*log[i].stabilityBefore), log[i - 1].stabilityAfter, 1e-9 * log[i - 1].stabilityAfter) << i;
  }
}

TEST_P(CloudStudy, EachAnswerStartsANewEntryAtItsFsrsRating) {
  auto user = registerUser();
  std::string book = createBook(user, "Review", "de");
  // Initial states of the default parameters (ts-fsrs "first repeat"); at 90 % retention the
  // interval is the stability, rounded, and at least a day.
  struct Case {
    const char* grade;
    std::int64_t rating;
    double stability;
    double difficulty;
    std::int64_t intervalDays;
  };
  const Case cases[] = {
      {"know", 3, 2.3065, 2.11810397, 2},
      {"fuzzy", 2, 1.2931, 5.11217071, 1},
      {"dont_know", 1, 0.212, 6.4133, 1},
  };
  for (const auto& c : cases) {
    const std::string id = call("POST", "/api/v1/vocabulary", mark(book, c.grade), user.token).body["entry"]["id"];
    auto graded = call("POST", "/api/v1/reviews/grades", Json{{"entryId", id}, {"grade", c.grade}}, user.token);
    ASSERT_EQ(graded.status, 200) << graded.text;
    EXPECT_EQ(graded.body["entry"]["intervalDays"], c.intervalDays) << c.grade;
    const auto log = reviewLog(db(), id);
    ASSERT_EQ(log.size(), 1u) << c.grade;
    EXPECT_EQ(log[0].rating, c.rating) << c.grade;
    EXPECT_NEAR(log[0].stabilityAfter, c.stability, 1e-6) << c.grade;
    EXPECT_NEAR(log[0].difficultyAfter, c.difficulty, 1e-6) << c.grade;
    EXPECT_EQ(log[0].nextReviewAt, graded.body["entry"]["nextReviewAt"]) << c.grade;
  }
}

// Entries reviewed before the service kept FSRS states carry only their SM-2 state; they start
// from the memory state it implies instead of starting over as new.
TEST_P(CloudStudy, EntriesReviewedUnderSm2ContinueFromTheirSm2State) {
  auto user = registerUser();
  std::string book = createBook(user, "Review", "de");
  const std::string id = call("POST", "/api/v1/vocabulary", mark(book, "Baum"), user.token).body["entry"]["id"];
  ASSERT_TRUE(db().execute("UPDATE vocabulary SET review_count = 4, repetitions = 4, ease_factor = 2.0, interval_days = 15, "
                           "last_reviewed_at = ?, next_review_at = ? WHERE id = ?",
                           {isoDaysFromNow(-15), nowIso(), id})
                  .ok());
  auto graded = call("POST", "/api/v1/reviews/grades", Json{{"entryId", id}, {"grade", "know"}}, user.token);
  ASSERT_EQ(graded.status, 200) << graded.text;
  // A Good at the SM-2 interval grows the stability by about the ease factor (fsrs-rs
  // test_memory_from_sm2): 15 days → 30.
  EXPECT_EQ(graded.body["entry"]["intervalDays"], 30);
  EXPECT_EQ(graded.body["entry"]["reviewCount"], 5);
  const auto log = reviewLog(db(), id);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].elapsedDays, 15);
  ASSERT_TRUE(log[0].stabilityBefore.has_value());
  EXPECT_NEAR(std::stod(*log[0].stabilityBefore), 15.0, 1e-6);
}

// A grade and its log row are one write: a refused grade writes neither, a retried one (same
// Idempotency-Key) is answered from the first without grading again, and grades of one entry
// sent at once are applied one after the other, each from the state the previous one left.
TEST_P(CloudStudy, AGradeIsAppliedAndLoggedOnceInItsTransaction) {
  auto user = registerUser();
  std::string book = createBook(user, "Review", "de");
  const std::string id = call("POST", "/api/v1/vocabulary", mark(book, "Tisch"), user.token).body["entry"]["id"];

  EXPECT_EQ(call("POST", "/api/v1/reviews/grades", Json{{"entryId", id}, {"grade", "perfect"}}, user.token).status, 400);
  EXPECT_EQ(call("POST", "/api/v1/reviews/grades", Json{{"entryId", "no-such-entry"}, {"grade", "know"}}, user.token).status, 404);
  auto other = registerUser("other");
  EXPECT_EQ(call("POST", "/api/v1/reviews/grades", Json{{"entryId", id}, {"grade", "know"}}, other.token).status, 404);
  EXPECT_TRUE(reviewLog(db(), id).empty());

  const httplib::Headers key{{"Idempotency-Key", "grade-1"}};
  auto first = call("POST", "/api/v1/reviews/grades", Json{{"entryId", id}, {"grade", "know"}}, user.token, key);
  auto again = call("POST", "/api/v1/reviews/grades", Json{{"entryId", id}, {"grade", "know"}}, user.token, key);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(reviewLog(db(), id).size(), 1u);

  constexpr int kAtOnce = 8;
  std::vector<std::thread> senders;
  for (int i = 0; i < kAtOnce; ++i)
    senders.emplace_back([&, i] {
      auto reply = call("POST", "/api/v1/reviews/grades", Json{{"entryId", id}, {"grade", i % 2 ? "fuzzy" : "know"}}, user.token);
      EXPECT_EQ(reply.status, 200) << reply.text;
    });
  for (auto& sender : senders) sender.join();
  auto due = call("GET", "/api/v1/reviews/due?showAll=1", std::nullopt, user.token);
  EXPECT_EQ(due.body["entries"][0]["reviewCount"], 1 + kAtOnce);
  const auto log = reviewLog(db(), id);
  ASSERT_EQ(log.size(), 1u + kAtOnce);
  for (std::size_t i = 1; i < log.size(); ++i) {
    ASSERT_TRUE(log[i].stabilityBefore.has_value()) << i;
    EXPECT_NEAR(std::stod(*log[i].stabilityBefore), log[i - 1].stabilityAfter, 1e-9 * log[i - 1].stabilityAfter) << i;
    EXPECT_EQ(log[i].elapsedDays, 0) << i;
  }
}

TEST_P(CloudStudySm2, TheSm2SettingSchedulesAsBeforeAndStillLogs) {
  auto user = registerUser();
  std::string book = createBook(user, "Review", "de");
  const std::string id = call("POST", "/api/v1/vocabulary", mark(book, "Stuhl"), user.token).body["entry"]["id"];
  const std::pair<const char*, std::int64_t> grades[] = {{"know", 1}, {"know", 6}, {"fuzzy", 16}, {"dont_know", 1}};
  for (const auto& [grade, interval] : grades) {
    auto graded = call("POST", "/api/v1/reviews/grades", Json{{"entryId", id}, {"grade", grade}}, user.token);
    ASSERT_EQ(graded.status, 200) << graded.text;
    EXPECT_EQ(graded.body["entry"]["intervalDays"], interval) << grade;
  }
  const auto log = reviewLog(db(), id);
  ASSERT_EQ(log.size(), 4u);
  for (const auto& row : log) EXPECT_EQ(row.scheduler, "sm2");
  // The FSRS state advances too, so a later switch to FSRS continues from it.
  EXPECT_NEAR(log[0].stabilityAfter, 2.3065, 1e-6);
  EXPECT_EQ(log[3].rating, 1);
  auto stored = db().query("SELECT fsrs_stability, fsrs_reviewed_at, last_reviewed_at FROM vocabulary WHERE id = ?", {id});
  ASSERT_TRUE(stored.ok() && stored->size() == 1u);
  EXPECT_NEAR(stored->at(0).real(0), log[3].stabilityAfter, 1e-9 * log[3].stabilityAfter);
  EXPECT_EQ(stored->at(0).text(1), stored->at(0).text(2));
}

TEST_P(CloudStudy, DictionaryFindsEntriesByWordOrAppendedForm) {
  auto user = registerUser();
  auto lookup = [&](const std::string& word, const std::string& language, const std::string& target) {
    return call("GET", "/api/v1/dictionary/entries?word=" + word + "&language=" + language + "&targetLang=" + target, std::nullopt, user.token);
  };
  EXPECT_EQ(lookup("gehen", "de", "en").body, Json::parse(R"({"entry":null})"));
  ASSERT_EQ(call("POST", "/api/v1/dictionary/entries",
                 Json{{"word", "gehen"}, {"language", "de"}, {"targetLang", "en"}, {"pos", "Verb"}, {"posCategory", "verb"},
                      {"baseForm", "gehen"}, {"meaning", "to go"}, {"nounInfo", nullptr}},
                 user.token).status, 200);
  // The verb table added later survives a plain re-upsert.
  ASSERT_EQ(call("POST", "/api/v1/dictionary/entries",
                 Json{{"word", "gehen"}, {"language", "de"}, {"targetLang", "en"}, {"verbTable", Json{{"present", Json::array({"gehe", "gehst"})}}}},
                 user.token).status, 200);
  ASSERT_EQ(call("POST", "/api/v1/dictionary/entries",
                 Json{{"word", "gehen"}, {"language", "de"}, {"targetLang", "en"}, {"meaning", "to walk, to go"}}, user.token).status, 200);
  auto forms = call("PATCH", "/api/v1/dictionary/entries/forms",
                    Json{{"word", "gehen"}, {"language", "de"}, {"targetLang", "en"}, {"forms", Json::array({"ging", "gegangen", "Ging"})}},
                    user.token);
  ASSERT_EQ(forms.status, 200) << forms.text;
  EXPECT_EQ(forms.body["added"], 2);

  struct Case {
    std::string word, language, target;
    bool found;
  };
  const Case cases[] = {
      {"gehen", "de", "en", true}, {"GEHEN", "de", "en", true}, {"ging", "de", "en", true}, {"gegangen", "de", "en", true},
      {"gehen", "de", "fr", false}, {"gehen", "nl", "en", false}, {"geh", "de", "en", false},
  };
  for (const auto& c : cases) {
    auto reply = lookup(c.word, c.language, c.target);
    ASSERT_EQ(reply.status, 200) << c.word;
    EXPECT_EQ(!reply.body["entry"].is_null(), c.found) << c.word << " " << c.language << "→" << c.target;
    if (c.found) {
      EXPECT_EQ(reply.body["entry"]["word"], "gehen");
      EXPECT_EQ(reply.body["entry"]["meaning"], "to go");  // a later write fills, never replaces
      EXPECT_EQ(reply.body["entry"]["posCategory"], "verb");
      EXPECT_EQ(reply.body["entry"]["verbTable"]["present"][1], "gehst");
    }
  }
  // Shared: another user sees the same entry.
  auto other = registerUser("other");
  EXPECT_EQ(call("GET", "/api/v1/dictionary/entries?word=ging&language=de&targetLang=en", std::nullopt, other.token).body["entry"]["word"], "gehen");
  EXPECT_EQ(call("PATCH", "/api/v1/dictionary/entries/forms", Json{{"word", "unbekannt"}, {"language", "de"}, {"targetLang", "en"}, {"forms", Json::array({"x"})}}, user.token).status, 404);
  EXPECT_EQ(call("PATCH", "/api/v1/dictionary/entries/forms", Json{{"word", "gehen"}, {"language", "de"}, {"targetLang", "en"}, {"forms", "ging"}}, user.token).status, 400);
  EXPECT_EQ(lookup("", "de", "en").status, 400);
  EXPECT_EQ(call("GET", "/api/v1/dictionary/entries?word=gehen&language=de&targetLang=en").status, 401);
}

TEST_P(CloudStudy, SharedDictionaryWritesFillGapsRecordAuthorsAndRefuseGuests) {
  auto author = registerUser("author");
  auto editor = registerUser("editor");
  const Json key{{"word", "Haus"}, {"language", "de"}, {"targetLang", "en"}};
  auto with = [&](Json fields) {
    Json body = key;
    for (auto& [k, v] : fields.items()) body[k] = v;
    return body;
  };
  ASSERT_EQ(call("POST", "/api/v1/dictionary/entries", with({{"meaning", "house"}, {"pos", ""}}), author.token).status, 200);
  ASSERT_EQ(call("POST", "/api/v1/dictionary/entries",
                 with({{"meaning", "hovel"}, {"pos", "Nomen"}, {"nounInfo", Json{{"gender", "n"}}}}), editor.token).status, 200);
  auto entry = call("GET", "/api/v1/dictionary/entries?word=Haus&language=de&targetLang=en", std::nullopt, author.token).body["entry"];
  EXPECT_EQ(entry["meaning"], "house");  // kept
  EXPECT_EQ(entry["pos"], "Nomen");      // was empty: filled
  EXPECT_EQ(entry["nounInfo"]["gender"], "n");
  auto rows = db().query("SELECT created_by, updated_by FROM dictionary_entries WHERE word_key = 'haus'", {});
  ASSERT_TRUE(rows.ok() && rows->size() == 1u);
  EXPECT_EQ(rows->at(0).text(0), author.id);
  EXPECT_EQ(rows->at(0).text(1), editor.id);
  ASSERT_EQ(call("PATCH", "/api/v1/dictionary/entries/forms", with({{"forms", Json::array({"Häuser"})}}), editor.token).status, 200);
  auto forms = db().query("SELECT added_by FROM dictionary_forms", {});
  ASSERT_TRUE(forms.ok() && forms->size() == 1u);
  EXPECT_EQ(forms->at(0).text(0), editor.id);

  auto visitor = guest();
  EXPECT_EQ(call("POST", "/api/v1/dictionary/entries", with({{"meaning", "spam"}}), visitor.token).status, 403);
  EXPECT_EQ(call("POST", "/api/v1/dictionary/entries", Json{{"word", "neu"}, {"language", "de"}, {"targetLang", "en"}}, visitor.token).status, 403);
  EXPECT_EQ(call("PATCH", "/api/v1/dictionary/entries/forms", with({{"forms", Json::array({"spam"})}}), visitor.token).status, 403);
  // Guests still read what everybody shares.
  EXPECT_EQ(call("GET", "/api/v1/dictionary/entries?word=Häuser&language=de&targetLang=en", std::nullopt, visitor.token)
                .body["entry"]["meaning"], "house");
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudStudy, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, CloudStudySm2, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace orlavin::cloud::testing
