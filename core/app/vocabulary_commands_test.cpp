// The vocabulary end to end in the core: a book on the reference cloud service, opened and laid
// out through the reader's commands (the page-render probe answered here as the interface
// would), words marked, repaired, jumped to and exported through the bridge commands, with
// the cloud cut off and brought back where the test needs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/api/vocabulary_api.h"
#include "core/app/core.h"
#include "core/app/core_test_support.h"
#include "core/app/cloud_reader_test.h"
#include "core/app/interface_stand_in.h"
#include "core/base/atomic_file.h"
#include "core/base/test_dir.h"
#include "core/formats/zip_archive.h"
#include "core/library/save_chooser.h"
#include "core/store/sqlite_runner.h"
#include "core/sync/sync_test_support.h"

namespace orlavin {
namespace {

using namespace std::chrono_literals;
using app_testing::call;
using app_testing::InterfaceStandIn;
using app_testing::pageShown;
using app_testing::pageText;
using app_testing::ready;

// Forty paragraphs of about 110 characters, three to a page; the first holds "lantern", the
// thirty-fifth "heron".
std::string bookText() {
  // Paragraphs are separated by blank lines; "lantern" occurs only in the first and "heron" only
  // in the thirty-fifth, so text_.find gives each word's single offset.
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    text += "Paragraph " + std::to_string(i) + " begins here. It has a second sentence that runs on a little.";
    if (i == 1) text += " The lantern glows.";
    if (i == 35) text += " A heron waits by the water.";
    text += "\n\n";
  }
  return text;
}

// The word doubles as its base form, and every annotation is a noun; only the meaning varies
// between calls.
bridge::WordAnnotation annotation(const std::string& word, const std::string& meaning) {
  bridge::WordAnnotation a;
  a.word = word;
  a.base = word;
  a.pos = "noun";
  a.posCategory = "noun";
  a.meaning = meaning;
  return a;
}

// Keeps only the entry object of each reader row, in the rows' order, so entries can be compared
// and matched by id.
nlohmann::json entriesOf(const nlohmann::json& state) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& row : state["entries"]) out.push_back(row["entry"]);
  return out;
}

// The save dialog of the automated runs, remembering the file name each export proposed.
class ProposalsSeen final : public library::SaveChooser {
 public:
  explicit ProposalsSeen(std::filesystem::path presetFile) : preset_(library::presetSaveChooser(std::move(presetFile))) {}
  void chooseDestination(std::string title, std::string proposedName,
                         std::function<void(std::optional<std::filesystem::path>)> done) override {
    {
      std::lock_guard lock(mutex_);
      proposed_.push_back(proposedName);
    }
    preset_->chooseDestination(std::move(title), std::move(proposedName), std::move(done));
  }
  // Returns a copy taken under the lock, so the caller can inspect it while exports go on.
  std::vector<std::string> proposed() {
    std::lock_guard lock(mutex_);
    return proposed_;
  }

 private:
  std::shared_ptr<library::SaveChooser> preset_;
  std::mutex mutex_;
  std::vector<std::string> proposed_;
};

// The deck names and the number of notes of a written Anki package.
struct DeckRead {
  std::vector<std::string> decks;
  // -1 means the package could not be read far enough to count its notes.
  std::int64_t notes = -1;
};
// SQLite opens a path, so the collection inside the zip is first written to a scratch file. Any
// failure on the way returns the defaults: no decks and -1 notes.
DeckRead readDeck(const std::filesystem::path& package, const std::filesystem::path& scratch) {
  DeckRead out;
  auto bytes = readWholeFile(package);
  if (!bytes.ok()) return out;
  auto archive = formats::ZipArchive::open(*bytes);
  if (!archive.ok()) return out;
  auto collection = archive->read("collection.anki2");
  if (!collection.ok() || !writeFileAtomically(scratch, collection.data).ok()) return out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(scratch.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  {
    // The runner lives in its own scope so it is gone before the database is closed.
    SqliteRunner runner(db);
    auto col = runner.queryAll("SELECT decks, (SELECT COUNT(*) FROM notes) AS notes FROM col");
    if (col.ok() && col->size() == 1) {
      const auto decks = nlohmann::json::parse((*col)[0].text("decks"));
      for (const auto& [id, deck] : decks.items()) {
        // Deck id "1" is Anki's default deck, which every collection holds, so only the exported
        // deck's name is kept.
        if (id != "1") out.decks.push_back(deck["name"].get<std::string>());
      }
      out.notes = (*col)[0].integer("notes");
    }
  }
  sqlite3_close(db);
  return out;
}

class VocabularyCommandsTest : public app_testing::CloudReaderTest {
 protected:
  VocabularyCommandsTest() : CloudReaderTest(bookText()) {}

  // A cloud entry of the book, as an older version stored it: without offset or context.
  api::VocabularyEntry cloudEntry(const std::string& word, int page, const std::string& meaning,
                                  std::optional<std::string> category = "noun") {
    api::NewVocabularyEntry e;
    e.bookId = bookId_;
    e.word = word;
    e.language = "en";
    e.page = page;
    e.meaning = meaning;
    e.posCategory = std::move(category);
    auto created = client_.run(api::vocabulary::create(client_.client, e));
    EXPECT_TRUE(created.ok());
    return created.ok() ? *created : api::VocabularyEntry{};
  }

  // Installs the recording chooser before the core starts, so every export in these tests goes
  // through it.
  void adjustConfig(CoreConfig& config) override { config.saveChooser = chooser_; }

  std::shared_ptr<ProposalsSeen> chooser_ = std::make_shared<ProposalsSeen>(dir_.path() / "save-to.txt");

  // Asks for the open book's reader vocabulary, with German as the target language.
  nlohmann::json reader() { return call(*core_, "vocabulary.reader", {{"bookId", bookId_}, {"targetLang", "de"}}); }

  // Leaving the offset out lets a test send a mark that has no tapped position.
  nlohmann::json markArgs(const std::string& word, std::optional<int> pageOffset, const std::string& meaning = "m") {
    nlohmann::json args{{"bookId", bookId_}, {"word", word}, {"entry", annotation(word, meaning)}};
    if (pageOffset) args["pageOffset"] = *pageOffset;
    return args;
  }

  // The cloud's list once `done` holds for it (changes made through the outbox arrive later).
  std::vector<api::VocabularyEntry> cloudListOnce(const std::function<bool(const std::vector<api::VocabularyEntry>&)>& done) {
    return app_testing::eventually([&] { return cloudList(); }, done);
  }

  // A failed listing marks the test failed and returns an empty list.
  std::vector<api::VocabularyEntry> cloudList() {
    auto listed = client_.run(api::vocabulary::listByBook(client_.client, bookId_));
    EXPECT_TRUE(listed.ok());
    return listed.ok() ? listed->entries : std::vector<api::VocabularyEntry>{};
  }
};

TEST_F(VocabularyCommandsTest, MarkingTwiceQuicklyMakesOneEntryAndTheListFollowsMarksAndPages) {
  ASSERT_NO_FATAL_FAILURE(openBook());
  auto loaded = reader();
  ASSERT_EQ(loaded["ok"], true) << loaded.dump();
  EXPECT_TRUE(loaded["result"]["entries"].empty());
  // Only the open book has a reader vocabulary: any other id is not found.
  EXPECT_EQ(call(*core_, "vocabulary.reader", {{"bookId", "another-book"}, {"targetLang", "de"}})["error"]["code"],
            "not-found");

  // Two presses before the first answer: both answer the one entry.
  const int lantern = static_cast<int>(text_.find("lantern"));
  // Both invokes are issued before either answer is awaited, and the second spells the word with a
  // capital, yet the test expects both to resolve to one entry.
  std::promise<nlohmann::json> first, second;
  core_->invoke("vocabulary.mark", markArgs("lantern", lantern), [&](nlohmann::json r) { first.set_value(r); });
  core_->invoke("vocabulary.mark", markArgs("Lantern", lantern), [&](nlohmann::json r) { second.set_value(r); });
  auto a = first.get_future().get();
  auto b = second.get_future().get();
  ASSERT_EQ(a["ok"], true) << a.dump();
  ASSERT_EQ(b["ok"], true) << b.dump();
  EXPECT_EQ(a["result"]["id"], b["result"]["id"]);
  EXPECT_EQ(cloudList().size(), 1u);
  // Stored where it was tapped, with the paragraph around it.
  EXPECT_EQ(a["result"]["rawStart"], lantern);
  EXPECT_NE(a["result"]["context"].get<std::string>().find("The lantern glows."), std::string::npos);
  // The offset of "lantern" falls on the first page, numbered 1.
  EXPECT_EQ(a["result"]["page"], 1);

  auto state = reader()["result"];
  ASSERT_EQ(state["entries"].size(), 1u);
  EXPECT_EQ(state["entries"][0]["entry"]["id"], a["result"]["id"]);
  EXPECT_EQ(state["pageEntryIds"], nlohmann::json::array({a["result"]["id"]}));
  EXPECT_EQ(state["loading"], false);

  // A mark the cloud refuses changes nothing.
  const int events = ui_.stateCount("vocabulary.readerChanged");
  // An empty word with no offset is refused.
  auto refused = call(*core_, "vocabulary.mark", markArgs("", std::nullopt));
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(reader()["result"]["entries"], state["entries"]);
  // The refused mark still announces a state, and that state has the same entries and is not
  // loading.
  EXPECT_GT(ui_.stateCount("vocabulary.readerChanged"), events);
  EXPECT_EQ(ui_.state("vocabulary.readerChanged")["entries"], state["entries"]);
  EXPECT_EQ(ui_.state("vocabulary.readerChanged")["loading"], false);

  // The page's entries follow the page shown.
  EXPECT_EQ(call(*core_, "reader.nextPage")["ok"], true);
  EXPECT_TRUE(ui_.waitForState("vocabulary.readerChanged", [](const nlohmann::json& s) { return s["pageEntryIds"].empty(); }));
  EXPECT_EQ(call(*core_, "reader.prevPage")["ok"], true);
  EXPECT_TRUE(ui_.waitForState("vocabulary.readerChanged", [](const nlohmann::json& s) { return s["pageEntryIds"].size() == 1; }));

  ASSERT_EQ(call(*core_, "vocabulary.unmark", {{"entryId", a["result"]["id"]}})["ok"], true);
  EXPECT_TRUE(reader()["result"]["entries"].empty());
  EXPECT_TRUE(ui_.state("vocabulary.readerChanged")["pageEntryIds"].empty());
  // The removal reaches the cloud through the outbox, so the list is polled until it is empty.
  EXPECT_TRUE(cloudListOnce([](const auto& listed) { return listed.empty(); }).empty());
}

TEST_F(VocabularyCommandsTest, OldEntriesGetTheirOffsetsAndJumpsFollowTheSentenceOrTheStoredPage) {
  // The heron is stored on page 1 although the text holds it much further on; "zebra" never occurs
  // in the book.
  const auto heron = cloudEntry("heron", 1, "a \"grey\" bird");
  const auto zebra = cloudEntry("zebra", 3, "not in this book");
  ASSERT_NO_FATAL_FAILURE(openBook());
  ASSERT_EQ(reader()["ok"], true);

  // The word is found far from its stored page; the other is nowhere and stays as it was.
  const int heronOffset = static_cast<int>(text_.find("heron"));
  // The repair runs after the book opens, so the test waits until the heron's entry carries the
  // offset that was found.
  ASSERT_TRUE(ui_.waitForState("vocabulary.readerChanged", [&](const nlohmann::json& s) {
    for (const auto& e : entriesOf(s))
      if (e["id"] == heron.id) return e["rawStart"] == heronOffset;
    return false;
  })) << ui_.state("vocabulary.readerChanged").dump();
  for (const auto& e : entriesOf(reader()["result"])) {
    if (e["id"] == zebra.id) {
      // A word that is not in the text keeps its missing offset.
      EXPECT_TRUE(e["rawStart"].is_null());
    }
  }
  // The repaired offset is also queued for the cloud, so its list is polled until an entry carries
  // it.
  const auto listed = cloudListOnce([&](const auto& listed) {
    return std::any_of(listed.begin(), listed.end(), [&](const auto& e) { return e.rawStart == heronOffset; });
  });
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const auto& e) { return e.id == heron.id && e.rawStart == heronOffset; }))
      << "the repaired offset is sent to the cloud";

  struct Row {
    std::string entryId;
    std::function<void(int page)> check;
  } rows[] = {
      {zebra.id, [&](int page) { EXPECT_EQ(page, 3) << "without offset: the stored page"; }},
      {heron.id, [&](int) { EXPECT_NE(pageText(ui_.fields()).find("heron"), std::string::npos); }},
  };
  for (const auto& row : rows) {
    auto jumped = call(*core_, "vocabulary.jump", {{"entryId", row.entryId}});
    ASSERT_EQ(jumped["ok"], true) << jumped.dump();
    // The jump answers the page it moved to, and the page shown must be that same one.
    const int page = jumped["result"];
    EXPECT_EQ(pageShown(ui_.fields()), page);
    row.check(page);
  }
  // An unknown entry id gives not-found instead of a jump.
  EXPECT_EQ(call(*core_, "vocabulary.jump", {{"entryId", "no-such-entry"}})["error"]["code"], "not-found");
}

TEST_F(VocabularyCommandsTest, TheExportIsWrittenWhereTheDialogSaysAndACancelWritesNothing) {
  const auto heron = cloudEntry("heron", 12, "a \"grey\" bird");
  const auto zebra = cloudEntry("zebra", 3, "");
  ASSERT_NO_FATAL_FAILURE(openBook());
  // Both cloud entries are loaded into the reader state before the export.
  ASSERT_EQ(reader()["result"]["entries"].size(), 2u);
  // The repair of the two old entries runs first; the export shows what it leaves.
  const int heronOffset = static_cast<int>(text_.find("heron"));
  // Waits for the repair to be sent, so the exported rows reflect entries that no longer change.
  cloudListOnce([&](const auto& listed) {
    return std::any_of(listed.begin(), listed.end(), [&](const auto& e) { return e.rawStart == heronOffset; });
  });
  auto state = reader()["result"];

  const auto folder = dir_.path() / "exports";
  std::filesystem::create_directories(folder);
  const auto destination = folder / "vocabulary.csv";
  std::ofstream(dir_.path() / "save-to.txt") << destination.string() << "\n";
  auto exported = call(*core_, "vocabulary.exportCsv", {{"bookId", bookId_}});
  ASSERT_EQ(exported["ok"], true) << exported.dump();
  EXPECT_EQ(exported["result"], true);

  // Every field is quoted and inner quotes are doubled: a "grey" bird becomes ""grey"". Base Form
  // and Chapter are empty because the cloud entries carry neither.
  std::map<std::string, std::string> lines = {{heron.id, "\"heron\",\"\",\"a \"\"grey\"\" bird\",\"\""},
                                              {zebra.id, "\"zebra\",\"\",\"\",\"\""}};
  // The header starts with the UTF-8 byte-order mark.
  std::string expected = "\xEF\xBB\xBFWord,Base Form,Meaning,Chapter";
  // The expected rows follow the order of the reader state's entries.
  for (const auto& e : entriesOf(state)) expected += "\n" + lines.at(e["id"].get<std::string>());
  std::ifstream in(destination, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
      << "no temporary file is left beside it";

  // Truncating leaves the save-to file empty, which the preset chooser answers as a cancelled
  // dialog.
  std::ofstream(dir_.path() / "save-to.txt", std::ios::trunc).flush();
  auto cancelled = call(*core_, "vocabulary.exportCsv", {{"bookId", bookId_}});
  ASSERT_EQ(cancelled["ok"], true);
  EXPECT_EQ(cancelled["result"], false);
}

TEST_F(VocabularyCommandsTest, AWordSavedInOneBookIsKnownInTheOtherBooksOfItsLanguageOfflineToo) {
  ASSERT_NO_FATAL_FAILURE(openBook());
  ASSERT_EQ(reader()["ok"], true);
  auto known = [&](const std::string& book, const std::string& language) {
    // "Lantern" is asked twice and in other cases than the marked "lantern", yet one match is
    // expected, so duplicates collapse.
    auto reply = call(*core_, "vocabulary.knownWords",
                      {{"bookId", book}, {"language", language}, {"words", {"The", "Lantern", "glows", "heron", "Lantern"}}});
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    return reply["result"];
  };
  // Before any mark there is nothing to report for another English book.
  EXPECT_EQ(known("another-book", "en"), nlohmann::json::array());

  // Marked here, it is known at once on the page of any other English book, with where it was
  // saved; not in this book (its own marks show it) and not in another language.
  ASSERT_EQ(call(*core_, "vocabulary.mark", markArgs("lantern", static_cast<int>(text_.find("lantern"))))["ok"], true);
  auto found = known("another-book", "en");
  ASSERT_EQ(found.size(), 1u) << found.dump();
  // The match echoes the word as asked, while its entry keeps the spelling it was saved with.
  EXPECT_EQ(found[0]["word"], "Lantern");
  EXPECT_EQ(found[0]["entry"]["word"], "lantern");
  EXPECT_EQ(found[0]["entry"]["bookId"], bookId_);
  EXPECT_EQ(found[0]["bookTitle"], "A Book");
  // Not reported in the book that holds the mark, nor for a book in another language.
  EXPECT_EQ(known(bookId_, "en"), nlohmann::json::array());
  EXPECT_EQ(known("another-book", "fr"), nlohmann::json::array());

  // Offline, from what the device holds.
  cloud_->stop();
  // With the cloud stopped, the answer comes from what the device already holds.
  EXPECT_EQ(known("another-book", "en").size(), 1u);
}

TEST_F(VocabularyCommandsTest, AnAnkiDeckOfTheBookOrOfItsLanguageGoesWhereTheDialogSays) {
  cloudEntry("heron", 12, "Reiher");
  cloudEntry("lantern", 1, "Laterne");
  // Only the core is started; the export needs no open book.
  ASSERT_NO_FATAL_FAILURE(startCore());
  const auto folder = dir_.path() / "exports";
  std::filesystem::create_directories(folder);
  // An empty name leaves the save-to file empty, so the next dialog counts as cancelled.
  auto saveTo = [&](const std::string& name) {
    std::ofstream(dir_.path() / "save-to.txt", std::ios::trunc) << (name.empty() ? "" : (folder / name).string() + "\n");
  };

  saveTo("book.apkg");
  auto book = call(*core_, "vocabulary.exportAnki", {{"bookId", bookId_}});
  ASSERT_EQ(book["ok"], true) << book.dump();
  EXPECT_EQ(book["result"], true);
  auto deck = readDeck(folder / "book.apkg", dir_.path() / "book.anki2");
  EXPECT_EQ(deck.decks, std::vector<std::string>{"A Book"});
  EXPECT_EQ(deck.notes, 2);

  saveTo("english.apkg");
  auto english = call(*core_, "vocabulary.exportAnki", {{"language", "en"}});
  ASSERT_EQ(english["ok"], true) << english.dump();
  deck = readDeck(folder / "english.apkg", dir_.path() / "english.anki2");
  // A language deck is named after the translated language name, and its proposed file name adds
  // ".apkg".
  EXPECT_EQ(deck.decks, std::vector<std::string>{"Orlavin — English"});
  EXPECT_EQ(deck.notes, 2);
  EXPECT_EQ(chooser_->proposed(), (std::vector<std::string>{"A Book.apkg", "Orlavin — English.apkg"}));

  // No word to export, no book or language, a cancelled dialog: no file.
  EXPECT_EQ(call(*core_, "vocabulary.exportAnki", {{"language", "fr"}})["error"]["code"], "not-found");
  // A book id of only a space trims to empty, which leaves neither a book nor a language.
  EXPECT_EQ(call(*core_, "vocabulary.exportAnki", {{"bookId", " "}})["error"]["code"], "invalid-argument");
  saveTo("");
  auto cancelled = call(*core_, "vocabulary.exportAnki", {{"bookId", bookId_}});
  ASSERT_EQ(cancelled["ok"], true);
  EXPECT_EQ(cancelled["result"], false);
  // Only the book and English packages exist; the cancelled export added nothing to the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
  // Three proposals: the two written decks and the cancelled one. The French and blank requests
  // never reached the dialog.
  EXPECT_EQ(chooser_->proposed().size(), 3u) << "the dialog opens only when there is a deck to write";

  // Offline the language's words cannot be listed: the cloud alone holds the whole library.
  cloud_->stop();
  saveTo("offline.apkg");
  // Offline, listing a language's words fails as unavailable, even with a destination ready.
  EXPECT_EQ(call(*core_, "vocabulary.exportAnki", {{"language", "en"}})["error"]["code"], "unavailable");
}

TEST_F(VocabularyCommandsTest, AWordMarkedOfflineShowsAtOnceAndTakesItsCloudIdWhenSent) {
  ASSERT_NO_FATAL_FAILURE(openBook());
  ASSERT_EQ(reader()["ok"], true);
  // The cloud is stopped before marking, so the mark is kept only on the device.
  cloud_->stop();

  const int lantern = static_cast<int>(text_.find("lantern"));
  auto marked = call(*core_, "vocabulary.mark", markArgs("lantern", lantern, "lamp"));
  ASSERT_EQ(marked["ok"], true) << marked.dump();
  const std::string tempId = marked["result"]["id"];
  // The offline entry gets a temporary id that starts with "temp_".
  EXPECT_TRUE(tempId.starts_with("temp_"));
  EXPECT_EQ(marked["result"]["rawStart"], lantern);
  EXPECT_NE(marked["result"]["context"].get<std::string>().find("The lantern glows."), std::string::npos);
  auto shown = ui_.state("vocabulary.readerChanged");
  ASSERT_EQ(shown["entries"].size(), 1u);
  EXPECT_EQ(shown["entries"][0]["entry"], marked["result"]);
  EXPECT_EQ(shown["pageEntryIds"], nlohmann::json::array({tempId}));

  // With the cloud back and the network reported online, the queued mark is sent.
  cloud_->start();
  core_->networkOnline();
  // Waits until the single entry's id has been replaced by the one the cloud assigned.
  ASSERT_TRUE(ui_.waitForState("vocabulary.readerChanged", [&](const nlohmann::json& s) {
    return s["entries"].size() == 1 && s["entries"][0]["entry"]["id"] != tempId;
  })) << ui_.state("vocabulary.readerChanged").dump();
  const auto listed = cloudList();
  ASSERT_EQ(listed.size(), 1u);
  auto state = reader()["result"];
  EXPECT_EQ(state["entries"][0]["entry"]["id"], listed[0].id);
  EXPECT_EQ(state["entries"][0]["entry"]["rawStart"], lantern);
  EXPECT_EQ(state["pageEntryIds"], nlohmann::json::array({listed[0].id}));
  // The temporary id still names the entry.
  EXPECT_EQ(call(*core_, "vocabulary.unmark", {{"entryId", tempId}})["ok"], true);
  EXPECT_TRUE(reader()["result"]["entries"].empty());
}

TEST_F(VocabularyCommandsTest, TheBookScreenGroupsEveryEntryAndPagesTheLocalListOffline) {
  cloudEntry("waits", 12, "wartet", "verb");
  cloudEntry("oh", 1, "oh", "particle");
  cloudEntry("heron", 12, "Reiher", "noun");
  // An entry with no category is expected to show under "other".
  const auto gone = cloudEntry("odd", 2, "seltsam", std::nullopt);
  // A core of its own is built and signed in with auth.login, so no book is opened for this test.
  CoreConfig config{dir_.path() / "app", origin()};
  std::filesystem::create_directories(config.dataDir);
  core_ = std::make_unique<Core>(std::move(config), ui_);
  ui_.core = core_.get();
  core_->start();
  ASSERT_EQ(call(*core_, "auth.login", {{"identity", "reader"}, {"password", "secret-one"}})["ok"], true);

  auto bookPage = [&](int page, int pageSize) {
    auto reply = call(*core_, "vocabulary.bookPage", {{"bookId", bookId_}, {"page", page}, {"pageSize", pageSize}});
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    return reply["result"];
  };
  auto shown = [](const nlohmann::json& page) {
    std::vector<std::string> categories;
    std::size_t count = 0;
    for (const auto& s : page["sections"]) {
      categories.push_back(s["category"]);
      count += s["entries"].size();
    }
    return std::make_pair(categories, count);
  };
  // A page size of 20 covers all four entries at once.
  auto whole = bookPage(1, 20);
  EXPECT_EQ(whole["bookTitle"], "A Book");
  EXPECT_EQ(whole["total"], 4);
  // Sections come as verb, noun, then other; the particle and the uncategorised entry share
  // "other".
  EXPECT_EQ(shown(whole), std::make_pair(std::vector<std::string>{"verb", "noun", "other"}, std::size_t{4}))
      << "the particle and the entry without category are shown under other";

  auto summary = call(*core_, "vocabulary.summary",
                      {{"page", 1}, {"pageSize", 6}, {"q", "  "}, {"lang", "all"}, {"time", "all"}});
  ASSERT_EQ(summary["ok"], true) << summary.dump();
  EXPECT_EQ(summary["result"]["totalEntries"], 4);
  ASSERT_EQ(summary["result"]["books"].size(), 1u);
  EXPECT_EQ(summary["result"]["books"][0]["count"], 4);
  // A time range outside the accepted list gives invalid-argument.
  EXPECT_EQ(call(*core_, "vocabulary.summary", {{"page", 1}, {"pageSize", 6}, {"q", ""}, {"lang", "all"}, {"time", "decade"}})["error"]["code"],
            "invalid-argument");

  // After the delete, the book's total drops from four to three.
  ASSERT_EQ(call(*core_, "vocabulary.delete", {{"id", gone.id}})["ok"], true);
  EXPECT_EQ(bookPage(1, 20)["total"], 3);

  // Offline the local list holds every entry: each page still shows its own slice.
  cloud_->stop();
  // Three entries in pages of two: the first page shows two, the second one.
  auto first = bookPage(1, 2);
  auto second = bookPage(2, 2);
  EXPECT_EQ(first["total"], 3);
  EXPECT_EQ(shown(first).second, 2u);
  EXPECT_EQ(shown(second).second, 1u);
  // Offline, the title comes back empty while the totals still come from the local list.
  EXPECT_EQ(first["bookTitle"], "") << "no summary offline";
}

}  // namespace
}  // namespace orlavin
