// Vocabulary entries, their per-book summary, and the review side: due entries, statistics and
// grades, which reschedule an entry by the rules in review_schedule.h and are kept in the
// review log.

#include <chrono>
#include <cmath>
#include <map>

#include "cloud/service/http.h"
#include "cloud/service/review_schedule.h"

namespace orlavin::cloud {
namespace {

// queryInteger rejects a pageSize above this with an error rather than clamping it. This applies
// to both paged lists.
constexpr std::int64_t kMaxPageSize = 500;
// Used when only page is given. For example, page=3 alone gives LIMIT 6 OFFSET 12.
constexpr std::int64_t kDefaultSummaryPageSize = 6;
// Bound into the ROW_NUMBER filter `s.rn <= ?`, so each summary group carries at most this many
// words.
constexpr std::int64_t kSampleWords = 5;

// entryJson reads these by position: 0–20 come from vocabulary, and 21 is the title from the LEFT
// JOIN. Inserting a column anywhere but the end shifts every index entryJson uses.
const char* const kEntryColumns =
    "v.id, v.user_id, v.book_id, v.word, v.base_form, v.language, v.page, v.raw_start, v.meaning, v.pos, "
    "v.pos_category, v.verb_table, v.noun_info, v.context, v.context_translation, v.created_at, v.review_count, "
    "v.ease_factor, v.interval_days, v.next_review_at, v.last_reviewed_at, b.title";

// List has no title and no review fields. WithBook adds the book title, and Review adds the title
// plus the scheduling state.
enum class EntryShape { List, WithBook, Review };

// Nullable columns become JSON null through optJson. verbTable and nounInfo are stored as text and
// parsed back, giving null when unreadable or nested too deep.
Json entryJson(const SqlRow& r, EntryShape shape) {
  Json entry{{"id", r.text(0)},
             {"userId", r.text(1)},
             {"bookId", optJson(r.optText(2))},
             {"word", r.text(3)},
             {"baseForm", optJson(r.optText(4))},
             {"language", r.text(5)},
             {"page", r.integer(6)},
             {"rawStart", optJson(r.optInteger(7))},
             {"meaning", optJson(r.optText(8))},
             {"pos", optJson(r.optText(9))},
             {"posCategory", optJson(r.optText(10))},
             {"verbTable", storedJson(r.optText(11))},
             {"nounInfo", storedJson(r.optText(12))},
             {"context", optJson(r.optText(13))},
             {"contextTranslation", optJson(r.optText(14))},
             {"createdAt", r.text(15)}};
  // Column 21 comes from a LEFT JOIN, so it is null when the entry has no book row.
  if (shape != EntryShape::List) entry["bookTitle"] = optJson(r.optText(21));
  if (shape == EntryShape::Review) {
    entry["reviewCount"] = r.integer(16);
    entry["easeFactor"] = r.real(17);
    entry["intervalDays"] = r.integer(18);
    entry["nextReviewAt"] = r.text(19);
    entry["lastReviewedAt"] = optJson(r.optText(20));
  }
  return entry;
}

std::string entrySelect() {
  // The trailing space lets callers append "WHERE ..." directly. Every entry read goes through
  // here, so the columns always match entryJson.
  return std::string("SELECT ") + kEntryColumns + " FROM vocabulary v LEFT JOIN books b ON b.id = v.book_id ";
}

Result<SqlRow> loadEntry(SqlConnection& db, const std::string& userId, const std::string& id) {
  // The user id is part of the match, so another user's entry id gives the same 404 as an id that
  // does not exist.
  ORLAVIN_TRY(auto rows, sql(db, entrySelect() + "WHERE v.id = ? AND v.user_id = ?", {id, userId}));
  if (rows.empty()) return apiError(404, "Vocabulary entry not found");
  return rows[0];
}

Result<Reply> listByBook(Request& request) {
  const std::string bookId = request.query("bookId");
  if (bookId.empty()) return apiError(400, "bookId is required");
  ORLAVIN_TRY(auto page, queryInteger(request.query("page"), "page", 1, 1'000'000));
  ORLAVIN_TRY(auto pageSize, queryInteger(request.query("pageSize"), "pageSize", 1, kMaxPageSize));
  auto& db = request.db();
  const std::string& userId = request.me().id;
  ORLAVIN_TRY(auto book, requireBook(db, userId, bookId));
  // total counts the whole book whatever page is asked for. The book check runs first, so its
  // error ends the request before any count.
  ORLAVIN_TRY(auto total, sql(db, "SELECT COUNT(*) FROM vocabulary WHERE user_id = ? AND book_id = ?", {userId, bookId}));
  // created_at has millisecond resolution, created_us orders rows from the same millisecond, and
  // id makes the order total. Without all three, consecutive pages could repeat or skip rows.
  std::string query = entrySelect() + "WHERE v.user_id = ? AND v.book_id = ? ORDER BY v.created_at, v.created_us, v.id";
  SqlParams params{userId, bookId};
  // Without both parameters every entry is returned. With pageSize=50 alone: LIMIT 50 OFFSET 0.
  // With page=3 alone: LIMIT 20 OFFSET 40.
  if (page || pageSize) {
    std::int64_t size = pageSize.value_or(20);
    query += " LIMIT ? OFFSET ?";
    params.emplace_back(size);
    // The ranges cap the offset at (1,000,000 − 1) × 500, far inside int64.
    params.emplace_back((page.value_or(1) - 1) * size);
  }
  ORLAVIN_TRY(auto rows, sql(db, query, params));
  Json entries = Json::array();
  for (const auto& r : rows) entries.push_back(entryJson(r, EntryShape::List));
  return Reply::json(Json{{"entries", std::move(entries)}, {"total", total[0].integer(0)}});
}

Result<Reply> createEntry(Request& request) {
  // Every field is read before finish(), so one reply reports the first bad field and nothing is
  // written when any field is invalid.
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string bookId = in.string("bookId", 200);
  // Trimming happens after the reader's length check. A whitespace-only word passes the reader and
  // is refused at the empty check below, after finish().
  std::string word = trimmed(in.string("word", 400));
  std::optional<std::string> baseForm = in.optString("baseForm", 400);
  std::optional<std::string> language = in.optString("language", 20);
  // page is optional and stored as 0 when absent. rawStart below has a lower bound of 0 only.
  std::int64_t page = in.optInteger("page", 0, 10'000'000).value_or(0);
  std::optional<std::string> meaning = in.optString("meaning", 4000);
  std::optional<std::string> pos = in.optString("pos", 200);
  std::optional<std::string> posCategory = in.optString("posCategory", 100);
  std::optional<std::string> verbTable = in.optJsonText("verbTable", 64 * 1024);
  std::optional<std::string> nounInfo = in.optJsonText("nounInfo", 16 * 1024);
  std::optional<std::string> context = in.optString("context", 20'000);
  std::optional<std::string> contextTranslation = in.optString("contextTranslation", 20'000);
  std::optional<std::int64_t> rawStart = in.optInteger("rawStart", 0);
  ORLAVIN_TRY_VOID(in.finish());
  if (word.empty()) return apiError(400, "word must not be empty");

  auto& db = request.db();
  const User& me = request.me();
  // Column 0 of the returned book row is what the entry stores as book_id, and column 2 is the
  // fallback language.
  ORLAVIN_TRY(auto book, requireBook(db, me.id, bookId));
  if (me.isGuest) {
    ORLAVIN_TRY(auto count, sql(db, "SELECT COUNT(*) FROM vocabulary WHERE user_id = ?", {me.id}));
    // The count covers the user's entries across all books. Once it reaches kGuestVocabularyLimit,
    // any further create is refused with 403.
    if (count[0].integer(0) >= kGuestVocabularyLimit)
      return apiError(403, "Guest accounts can keep 5 vocabulary words. Register to keep more words.");
  }
  const std::string id = newId();
  const std::string now = nowIso();
  // An empty language string falls back to the book's language just like an absent one.
  std::string lang = language && !language->empty() ? *language : book.text(2);
  // search_key joins word and base form with a newline. A query without a newline cannot match
  // across the two: "run"/"ran" gives "run\nran", and "nra" finds nothing. next_review_at is set
  // to now, so a new entry is due at once.
  ORLAVIN_TRY(auto inserted,
              exec(db,
                   "INSERT INTO vocabulary (id, user_id, book_id, word, base_form, language, page, raw_start, meaning, "
                   "pos, pos_category, verb_table, noun_info, context, context_translation, search_key, created_at, "
                   "created_us, next_review_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {id, me.id, book.text(0), word, sqlText(baseForm), lang, page, sqlInt(rawStart), sqlText(meaning),
                    sqlText(pos), sqlText(posCategory), sqlText(verbTable), sqlText(nounInfo), sqlText(context),
                    sqlText(contextTranslation), lowerKey(word + "\n" + baseForm.value_or(std::string())), now, nowMicros(),
                    now}));
  (void)inserted;
  // The entry is re-read so the reply has exactly the shape the list routes return.
  ORLAVIN_TRY(auto row, loadEntry(db, me.id, id));
  return Reply::json(Json{{"entry", entryJson(row, EntryShape::List)}}, 201);
}

// pathPart(1) is the id captured by the route pattern. Only rawStart can change, and it is matched
// on both id and user.
Result<Reply> patchEntry(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::optional<std::int64_t> rawStart = in.optInteger("rawStart", 0);
  ORLAVIN_TRY_VOID(in.finish());
  ORLAVIN_TRY(auto changed, exec(request.db(), "UPDATE vocabulary SET raw_start = ? WHERE id = ? AND user_id = ?",
                                 {sqlInt(rawStart), request.pathPart(1), request.me().id}));
  // A missing entry and one owned by another user both change zero rows, so both give 404.
  if (changed == 0) return apiError(404, "Vocabulary entry not found");
  return Reply::ok();
}

Result<Reply> deleteEntry(Request& request) {
  // Same id-and-user match as patchEntry; success replies 204 with no body.
  ORLAVIN_TRY(auto removed, exec(request.db(), "DELETE FROM vocabulary WHERE id = ? AND user_id = ?",
                                 {request.pathPart(1), request.me().id}));
  if (removed == 0) return apiError(404, "Vocabulary entry not found");
  return Reply::noContent();
}

Result<Reply> listAll(Request& request) {
  // There is no paging here. total is simply the number of entries returned, each carrying its
  // book title.
  ORLAVIN_TRY(auto rows, sql(request.db(), entrySelect() + "WHERE v.user_id = ? ORDER BY v.created_at, v.created_us, v.id", {request.me().id}));
  Json entries = Json::array();
  for (const auto& r : rows) entries.push_back(entryJson(r, EntryShape::WithBook));
  std::int64_t total = static_cast<std::int64_t>(entries.size());
  return Reply::json(Json{{"entries", std::move(entries)}, {"total", total}});
}

// One card per book with entries (entries of deleted books form one group without a book),
// newest activity first. Filters: time window and language on the entries, q on the book title
// and the words. `total` counts the groups that match, `totalEntries` their entries; the
// language counts (groups per language) ignore only the language filter.
Result<Reply> summary(Request& request) {
  ORLAVIN_TRY(auto page, queryInteger(request.query("page"), "page", 1, 1'000'000));
  ORLAVIN_TRY(auto pageSize, queryInteger(request.query("pageSize"), "pageSize", 1, kMaxPageSize));
  // since is ISO text, and isoTime text sorts as time, so the >= comparison on created_at works as
  // plain text on both backends.
  ORLAVIN_TRY(auto since, timeWindowStart(request.query("time")));
  const std::string& userId = request.me().id;
  std::string where = "v.user_id = ?";
  SqlParams params{userId};
  if (since) {
    where += " AND v.created_at >= ?";
    params.emplace_back(*since);
  }
  std::string q = trimmed(request.query("q"));
  if (!q.empty()) {
    where += " AND (v.search_key LIKE ? ESCAPE '\\' OR b.search_key LIKE ? ESCAPE '\\')";
    // The query is folded with lowerKey exactly as the stored keys were. The same pattern is bound
    // twice, once for the word key and once for the title key.
    std::string pattern = containsPattern(lowerKey(q));
    params.emplace_back(pattern);
    params.emplace_back(pattern);
  }
  // Snapshot taken before the language filter. The language counts use it, so lang=de still lists
  // the counts of every language.
  const std::string countWhere = where;
  const SqlParams countParams = params;
  std::string lang = request.query("lang");
  if (!lang.empty() && lang != "all") {
    where += " AND v.language = ?";
    params.emplace_back(lang);
  }
  auto& db = request.db();
  // Group by the book id alone (the index on user, book and time answers it) and fetch titles
  // only for the groups of the page; the books table is joined into the scan only when q needs
  // the title.
  const std::string from = q.empty() ? std::string(" FROM vocabulary v WHERE ")
                                     : std::string(" FROM vocabulary v LEFT JOIN books b ON b.id = v.book_id WHERE ");
  // GROUP BY puts all NULL book ids into a single group, which is the group without a book.
  const std::string grouped = from + where + " GROUP BY v.book_id";
  // The outer COUNT counts groups and SUM(c) adds their entries. SUM over no rows is NULL, hence
  // COALESCE, so a user with no matches gets 0 and 0.
  ORLAVIN_TRY(auto totals, sql(db, "SELECT COUNT(*), COALESCE(SUM(c), 0) FROM (SELECT COUNT(*) AS c" + grouped + ") g", params));
  std::string pageQuery = "SELECT g.book_id, gb.title, gb.language, g.c, g.last FROM (SELECT v.book_id AS book_id, "
                          "COUNT(*) AS c, MAX(v.created_at) AS last" + grouped +
                          ") g LEFT JOIN books gb ON gb.id = g.book_id ORDER BY g.last DESC, g.book_id";
  SqlParams pageParams = params;
  if (page || pageSize) {
    std::int64_t size = pageSize.value_or(kDefaultSummaryPageSize);
    pageQuery += " LIMIT ? OFFSET ?";
    pageParams.emplace_back(size);
    pageParams.emplace_back((page.value_or(1) - 1) * size);
  }
  ORLAVIN_TRY(auto groups, sql(db, pageQuery, pageParams));
  // The inner grouping yields one row per group and language; the outer one counts groups per
  // language. A book holding entries in two languages counts once under each.
  ORLAVIN_TRY(auto languages, sql(db, "SELECT g.language, COUNT(*) FROM (SELECT v.language AS language" + from + countWhere +
                                          " GROUP BY v.book_id, v.language) g GROUP BY g.language "
                                          "ORDER BY COUNT(*) DESC, g.language",
                                  countParams));
  // The newest few words of each group on the page, in one pass (window functions exist on
  // both backends); a short page names its groups so only their entries are read.
  std::map<std::string, Json> samplesByGroup;  // "" keys the deleted-book group
  if (!groups.empty()) {
    std::string restrict;
    SqlParams sampleParams = params;
    // Up to 50 groups are named in an IN list. For a larger page every matching group is sampled,
    // and the extra groups are never looked up below.
    if (groups.size() <= 50) {
      std::string ids;
      bool deletedGroup = false;
      for (const auto& g : groups) {
        if (g.isNull(0)) {
          deletedGroup = true;
          continue;
        }
        ids += ids.empty() ? "?" : ", ?";
        sampleParams.emplace_back(g.text(0));
      }
      // Groups {A, no book} give "AND (v.book_id IN (?) OR v.book_id IS NULL)". Only the bookless
      // group gives "AND (1 = 0 OR v.book_id IS NULL)", because an empty IN list is not valid SQL.
      restrict = " AND (" + (ids.empty() ? std::string("1 = 0") : "v.book_id IN (" + ids + ")") +
                 (deletedGroup ? " OR v.book_id IS NULL)" : ")");
    }
    // The parameters follow the placeholder order: where values, then the restrict ids, then the
    // rn limit. from itself has no placeholders.
    sampleParams.emplace_back(kSampleWords);
    ORLAVIN_TRY(auto samples, sql(db,
                                  "SELECT s.book_id, s.word, s.base_form FROM (SELECT v.book_id, v.word, v.base_form, "
                                  "ROW_NUMBER() OVER (PARTITION BY v.book_id ORDER BY v.created_at DESC, v.created_us DESC, v.id) AS rn" +
                                      from + where + restrict + ") s WHERE s.rn <= ? ORDER BY s.book_id, s.rn",
                                  sampleParams));
    for (const auto& s : samples) {
      Json& words = samplesByGroup[s.text(0)];
      if (words.is_null()) words = Json::array();
      // The base form is shown when present and non-empty; otherwise the word as written is shown.
      words.push_back(s.isNull(2) || s.text(2).empty() ? s.text(1) : s.text(2));
    }
  }
  Json books = Json::array();
  for (const auto& g : groups) {
    // operator[] yields null for a group that has no samples. That null is replaced by an empty
    // array, so samples is always an array.
    Json words = samplesByGroup[g.text(0)];
    if (words.is_null()) words = Json::array();
    books.push_back(Json{{"bookId", optJson(g.optText(0))},
                         {"bookTitle", optJson(g.optText(1))},
                         {"language", optJson(g.optText(2))},
                         {"count", g.integer(3)},
                         {"samples", std::move(words)}});
  }
  Json counts = Json::array();
  for (const auto& r : languages) counts.push_back(Json{{"language", r.text(0)}, {"count", r.integer(1)}});
  return Reply::json(Json{{"books", std::move(books)},
                          {"total", totals[0].integer(0)},
                          {"totalEntries", totals[0].integer(1)},
                          {"languageCounts", std::move(counts)}});
}

// ---- reviews ----

Result<Reply> dueEntries(Request& request) {
  const std::string& userId = request.me().id;
  auto& db = request.db();
  std::string where = "v.user_id = ?";
  SqlParams params{userId};
  std::string bookId = request.query("bookId");
  if (!bookId.empty()) {
    ORLAVIN_TRY(auto book, requireBook(db, userId, bookId));
    where += " AND v.book_id = ?";
    params.emplace_back(book.text(0));
  }
  std::string category = request.query("posCategory");
  if (!category.empty()) {
    where += " AND v.pos_category = ?";
    params.emplace_back(category);
  }
  // Unless showAll=1, only entries whose next_review_at is at or before now are listed. This is a
  // text comparison of ISO times.
  if (request.query("showAll") != "1") {
    where += " AND v.next_review_at <= ?";
    params.emplace_back(nowIso());
  }
  // The most overdue entries come first. The creation keys order entries due at the same moment.
  ORLAVIN_TRY(auto rows, sql(db, entrySelect() + "WHERE " + where + " ORDER BY v.next_review_at, v.created_at, v.created_us, v.id", params));
  Json entries = Json::array();
  for (const auto& r : rows) entries.push_back(entryJson(r, EntryShape::Review));
  std::int64_t count = static_cast<std::int64_t>(entries.size());
  return Reply::json(Json{{"entries", std::move(entries)}, {"count", count}});
}

Result<Reply> stats(Request& request) {
  // Per user: all entries, the due ones, and the ones whose interval has reached
  // kMasteredIntervalDays. COALESCE turns the NULL sums of a user without entries into 0.
  ORLAVIN_TRY(auto rows, sql(request.db(),
                             "SELECT COUNT(*), COALESCE(SUM(CASE WHEN next_review_at <= ? THEN 1 ELSE 0 END), 0), "
                             "COALESCE(SUM(CASE WHEN interval_days >= ? THEN 1 ELSE 0 END), 0) "
                             "FROM vocabulary WHERE user_id = ?",
                             {nowIso(), kMasteredIntervalDays, request.me().id}));
  return Reply::json(Json{{"total", rows[0].integer(0)}, {"due", rows[0].integer(1)}, {"mastered", rows[0].integer(2)}});
}

SqlValue sqlReal(const std::optional<double>& value) {
  // An absent value is bound as SQL NULL, which grade uses for the log's before-values.
  if (!value) return sqlNull();
  return *value;
}

std::optional<TimePoint> optTime(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Gives nothing for an absent text and also for one parseIsoTime cannot read.
  return parseIsoTime(*text);
}

// The review state of an entry; the stored FSRS state counts only when all of it is there.
Result<EntrySchedule> loadSchedule(SqlConnection& db, const std::string& userId, const std::string& id) {
  ORLAVIN_TRY(auto rows, sql(db,
                             "SELECT review_count, repetitions, ease_factor, interval_days, last_reviewed_at, "
                             "fsrs_stability, fsrs_difficulty, fsrs_reviewed_at FROM vocabulary WHERE id = ? AND user_id = ?",
                             {id, userId}));
  if (rows.empty()) return apiError(404, "Vocabulary entry not found");
  const SqlRow& r = rows[0];
  EntrySchedule schedule;
  schedule.sm2 = ReviewState{r.integer(0), r.integer(1), r.real(2), r.integer(3)};
  schedule.lastReviewedAt = optTime(r.optText(4));
  const auto memoryAt = optTime(r.optText(7));
  const double stability = r.real(5);
  // If any part is missing or unreadable, such as no fsrs_reviewed_at or a stability of 0, NaN or
  // infinity, memory stays empty and the stored FSRS values are not used.
  if (!r.isNull(5) && !r.isNull(6) && memoryAt && std::isfinite(stability) && stability > 0) {
    schedule.memory = fsrs::MemoryState{stability, r.real(6)};
    schedule.memoryReviewedAt = memoryAt;
  }
  return schedule;
}

// Reschedules the entry and logs the grade, both in the request's transaction.
Result<Reply> grade(Request& request) {
  ORLAVIN_TRY(Json body, request.jsonBody());
  BodyReader in(body);
  std::string entryId = in.string("entryId", 200);
  std::string gradeText = in.string("grade", 50);
  ORLAVIN_TRY_VOID(in.finish());
  auto grade = parseReviewGrade(gradeText);
  // parseReviewGrade gives nothing for any other text, so an unknown grade is refused before the
  // row is locked or read.
  if (!grade) return apiError(400, "grade must be \"know\", \"fuzzy\" or \"dont_know\"");
  auto& db = request.db();
  const std::string& userId = request.me().id;
  // Lock the row before reading it: on PostgreSQL two grades of one entry at once would
  // otherwise both start from the same state, and one of them would be lost.
  ORLAVIN_TRY(auto locked, exec(db, "UPDATE vocabulary SET review_count = review_count WHERE id = ? AND user_id = ?",
                                {entryId, userId}));
  // Zero rows means the id is unknown or belongs to another user. This 404 comes before any read.
  if (locked == 0) return apiError(404, "Vocabulary entry not found");
  ORLAVIN_TRY(auto before, loadSchedule(db, userId, entryId));

  // One instant drives the schedule, both stored review times and the log's microseconds, so the
  // entry and its log row agree exactly.
  const auto now = std::chrono::system_clock::now();
  const GradeOutcome outcome = applyGrade(before, *grade, now, request.config().scheduler);
  const EntrySchedule& after = outcome.after;
  const std::string reviewedAt = isoTime(now);
  const std::string nextReviewAt = isoTime(outcome.nextReviewAt);
  // fsrs_reviewed_at is set to the same time as last_reviewed_at. On the next grade loadSchedule
  // therefore finds a complete FSRS state.
  ORLAVIN_TRY(auto changed, exec(db,
                                 "UPDATE vocabulary SET review_count = ?, repetitions = ?, ease_factor = ?, interval_days = ?, "
                                 "next_review_at = ?, last_reviewed_at = ?, fsrs_stability = ?, fsrs_difficulty = ?, "
                                 "fsrs_reviewed_at = ? WHERE id = ? AND user_id = ?",
                                 {after.sm2.reviewCount, after.sm2.repetitions, after.sm2.easeFactor, after.sm2.intervalDays,
                                  nextReviewAt, reviewedAt, after.memory->stability, after.memory->difficulty, reviewedAt,
                                  entryId, userId}));
  (void)changed;
  // Without a prior memory state, stability_before and difficulty_before are logged as NULL.
  const auto& memoryBefore = outcome.memoryBefore;
  ORLAVIN_TRY(auto logged,
              exec(db,
                   "INSERT INTO review_log (id, user_id, entry_id, reviewed_at, reviewed_us, grade, rating, elapsed_days, "
                   "stability_before, difficulty_before, stability_after, difficulty_after, scheduler, interval_days, "
                   "next_review_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {newId(), userId, entryId, reviewedAt,
                    static_cast<std::int64_t>(
                        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count()),
                    std::string(reviewGradeName(*grade)), std::int64_t{static_cast<int>(outcome.rating)},
                    sqlInt(outcome.elapsedDays),
                    sqlReal(memoryBefore ? std::optional(memoryBefore->stability) : std::nullopt),
                    sqlReal(memoryBefore ? std::optional(memoryBefore->difficulty) : std::nullopt),
                    after.memory->stability, after.memory->difficulty,
                    std::string(reviewSchedulerName(request.config().scheduler)), outcome.intervalDays, nextReviewAt}));
  (void)logged;
  // The entry is re-read after the update so the reply carries its new schedule in the Review
  // shape.
  ORLAVIN_TRY(auto updated, loadEntry(db, userId, entryId));
  return Reply::json(Json{{"entry", entryJson(updated, EntryShape::Review)}});
}

}  // namespace

void addVocabularyRoutes(RouteList& routes) {
  // Read routes run in TxMode::Read and changing ones in TxMode::Write. The grade's lock, update
  // and log insert therefore share one write transaction.
  routes.push_back({"GET", "/api/v1/vocabulary", Access::User, TxMode::Read, listByBook});
  routes.push_back({"POST", "/api/v1/vocabulary", Access::User, TxMode::Write, createEntry});
  routes.push_back({"GET", "/api/v1/vocabulary/summary", Access::User, TxMode::Read, summary});
  routes.push_back({"GET", "/api/v1/vocabulary/all", Access::User, TxMode::Read, listAll});
  // The captured segment is what pathPart(1) returns to the handler. Only PATCH and DELETE use
  // this pattern, so it never competes with the GET routes above.
  routes.push_back({"PATCH", "/api/v1/vocabulary/([^/]+)", Access::User, TxMode::Write, patchEntry});
  routes.push_back({"DELETE", "/api/v1/vocabulary/([^/]+)", Access::User, TxMode::Write, deleteEntry});
  routes.push_back({"GET", "/api/v1/reviews/due", Access::User, TxMode::Read, dueEntries});
  routes.push_back({"GET", "/api/v1/reviews/stats", Access::User, TxMode::Read, stats});
  routes.push_back({"POST", "/api/v1/reviews/grades", Access::User, TxMode::Write, grade});
}

}  // namespace orlavin::cloud
