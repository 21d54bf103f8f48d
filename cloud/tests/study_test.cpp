// Vocabulary, its per-book summary, review scheduling and the shared dictionary over HTTP.

#include "cloud/service/dictionary_seed.h"
#include "cloud/tests/cloud_fixture.h"

namespace orlavin::cloud::testing {
namespace {

using CloudStudy = CloudTest;

Json mark(const std::string& book, const std::string& word, const std::string& language = "de") {
  return Json{{"bookId", book}, {"word", word}, {"baseForm", nullptr}, {"language", language}, {"page", 3}, {"meaning", "m"}};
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

TEST_P(CloudStudy, GradesRescheduleEntriesAndDueListFollows) {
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

TEST_P(CloudStudy, TheSeededDictionaryAnswersLemmasAndFormsAndKeepsWhatUsersWrote) {
  auto user = registerUser();
  // Written before the seed (by the AI through a user): the seed leaves it alone.
  ASSERT_EQ(call("POST", "/api/v1/dictionary/entries",
                 Json{{"word", "Zeit"}, {"language", "de"}, {"targetLang", "en"}, {"meaning", "era"}}, user.token).status, 200);
  const std::string data = std::string(ORLAVIN_SOURCE_DIR) + "/core/dict/testdata/freedict-deu-eng";
  auto dictionary = dict::OfflineDictionary::openFiles(data + ".index", data + ".dict.dz", nullptr, "de", "en");
  ASSERT_TRUE(dictionary.ok()) << dictionary.error().message;
  auto counts = seedDictionary(db(), **dictionary, "de", "en");
  ASSERT_TRUE(counts.ok()) << counts.error().message;
  EXPECT_EQ(counts->entries, 2);  // Haus, gehen
  EXPECT_EQ(counts->forms, 2);    // Häuser, ging

  auto lookup = [&](const std::string& word) {
    return call("GET", "/api/v1/dictionary/entries?word=" + word + "&language=de&targetLang=en", std::nullopt, user.token)
        .body["entry"];
  };
  const Json house = lookup("Häuser");
  EXPECT_EQ(house["word"], "Haus");
  EXPECT_EQ(house["baseForm"], "Haus");
  EXPECT_EQ(house["posCategory"], "noun");
  EXPECT_EQ(house["nounInfo"], (Json{{"gender", "das"}, {"plural", "Häuser"}}));
  EXPECT_EQ(house["meaning"], "house; institution");
  EXPECT_EQ(lookup("ging")["word"], "gehen");
  EXPECT_EQ(lookup("ging")["meaning"], "go; turn out");
  EXPECT_EQ(lookup("Zeit")["meaning"], "era");
  EXPECT_TRUE(lookup("Zeit")["posCategory"].is_null());

  // A second seed adds nothing; a user's later write fills only what the seed left empty.
  auto again = seedDictionary(db(), **dictionary, "de", "en");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->entries + again->forms, 0);
  ASSERT_EQ(call("POST", "/api/v1/dictionary/entries",
                 Json{{"word", "gehen"}, {"language", "de"}, {"targetLang", "en"}, {"meaning", "walk"},
                      {"verbTable", Json{{"tenses", Json::array({"Präsens"})}}}},
                 user.token).status, 200);
  EXPECT_EQ(lookup("ging")["meaning"], "go; turn out");
  EXPECT_EQ(lookup("ging")["verbTable"]["tenses"][0], "Präsens");
}

INSTANTIATE_TEST_SUITE_P(Backends, CloudStudy, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace orlavin::cloud::testing
