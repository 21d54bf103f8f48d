/*
 * Tests whole exports against real files: writeVocabularyDeck writes into a test directory, unzip
 * reads every archive entry into a map, Collection copies the collection bytes to a file of its
 * own and queries it read-only through SqliteRunner, and notesByWord keys note rows by their first
 * field. One test checks the package's contents and schema, one exports the same deck twice and
 * checks that ids stay and modification times advance, and one checks that a stopped or unwritable
 * export leaves the destination as it was.
 */
#include "core/anki/deck_export.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/anki/vocabulary_notes.h"
#include "core/base/atomic_file.h"
#include "core/base/test_dir.h"
#include "core/store/sqlite_runner.h"

namespace orlavin::anki {
namespace {

constexpr std::int64_t kFirstExportMs = 1'767'225'600'123;  // 2026-01-01
// The second export is 90 seconds later, so its notes' modification time in seconds is strictly
// greater.
constexpr std::int64_t kSecondExportMs = kFirstExportMs + 90'000;

// A package read back with libzip: every entry by name.
std::map<std::string, std::string> unzip(const std::filesystem::path& file) {
  int code = 0;
  // ZIP_CHECKCONS has libzip check the archive's consistency on opening, so a malformed package
  // throws here.
  zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) throw std::runtime_error("not a zip archive, libzip error " + std::to_string(code));
  std::map<std::string, std::string> entries;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    // The buffer is sized from the entry's stated size; a shorter read throws below.
    std::string bytes(stat.size, '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (!f || zip_fread(f, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
      throw std::runtime_error(std::string("unreadable entry ") + stat.name);
    }
    zip_fclose(f);
    entries[stat.name] = std::move(bytes);
  }
  // The archive was opened read-only; discarding closes it without writing anything back.
  zip_discard(archive);
  return entries;
}

// The collection of a package, opened with SQLite from a file of its own.
class Collection {
 public:
  Collection(const std::string& bytes, const std::filesystem::path& file) {
    // SQLite opens databases by path, so the bytes taken from the zip are written to a file first.
    if (!writeFileAtomically(file, bytes).ok()) throw std::runtime_error("cannot write the collection");
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      throw std::runtime_error("not an SQLite database");
    }
    runner_ = std::make_unique<SqliteRunner>(db_);
  }
  ~Collection() {
    // The runner is built on db_, so it is destroyed before that connection is closed.
    runner_.reset();
    sqlite3_close(db_);
  }
  SqlRows rows(std::string_view sql) {
    auto result = runner_->queryAll(sql);
    if (!result.ok()) throw std::runtime_error(result.error().message);
    return std::move(result).value();
  }
  // The first column of the first row as an integer; an empty result makes at() throw, and a
  // non-integer value makes std::get throw.
  std::int64_t number(std::string_view sql) { return std::get<std::int64_t>(rows(sql).at(0).values().at(0)); }

 private:
  sqlite3* db_ = nullptr;
  std::unique_ptr<SqliteRunner> runner_;
};

// Splits a note's flds on the 0x1f separator Anki puts between fields; an empty string yields no
// fields.
std::vector<std::string> splitFields(const std::string& flds) {
  std::vector<std::string> out;
  std::stringstream in(flds);
  std::string field;
  while (std::getline(in, field, '\x1f')) out.push_back(field);
  // getline yields no field after a trailing separator: for "a\x1f" it gives only "a", so the
  // empty last field is added here. The Yoruba note ends in an empty Audio field and needs this to
  // come out with all 8 fields.
  if (!flds.empty() && flds.back() == '\x1f') out.emplace_back();
  return out;
}

api::VocabularyEntry entry(std::string id, std::string word, std::string language) {
  api::VocabularyEntry e;
  e.id = std::move(id);
  e.word = std::move(word);
  e.language = std::move(language);
  // A fixed creation time keeps the entries independent of the clock.
  e.createdAt = "2026-01-01T00:00:00.000Z";
  return e;
}

VocabularyDeck germanDeck() {
  VocabularyDeck deck;
  // The deck id is a stable hash of a key, as an export would use, so both exports in a test share
  // it.
  deck.deck = Deck{stableId("deck: book b1"), "Die Verwandlung", ""};
  auto dream = entry("e-traum", "Träumen", "de");
  dream.baseForm = "der Traum";
  dream.nounInfo = {{"gender", "der"}, {"plural", "Träume"}};
  dream.meaning = "dream";
  dream.pos = "noun";
  dream.context = "Als Gregor Samsa eines Morgens aus unruhigen Träumen erwachte. Er lag auf dem Rücken.";
  dream.contextTranslation = "As Gregor Samsa awoke one morning from uneasy dreams.";
  auto went = entry("e-ging", "ging", "de");
  went.baseForm = "gehen";
  // Quotes, an ampersand and angle brackets, to check that the Meaning field comes out escaped as
  // HTML.
  went.meaning = "to go \"away\" & <back>";
  went.pos = "verb";
  // A language no installed voice speaks.
  auto cat = entry("e-ologbo", "ológbò", "yo");
  cat.meaning = "cat";
  deck.entries = {dream, went, cat};
  return deck;
}

struct NoteRow {
  std::int64_t id;
  std::string guid;
  std::int64_t mod;
  std::vector<std::string> fields;
};

// Notes keyed by their Word field; two notes with the same word would overwrite each other.
std::map<std::string, NoteRow> notesByWord(Collection& collection) {
  std::map<std::string, NoteRow> notes;
  for (const auto& row : collection.rows("SELECT id, guid, mod, flds FROM notes")) {
    NoteRow note{row.integer("id"), row.text("guid"), row.integer("mod"), splitFields(row.text("flds"))};
    notes[note.fields.at(0)] = note;
  }
  return notes;
}

TEST(DeckExport, APackageIsAnAnkiCollectionWithTheNotesTheirCardsAndTheSpokenWords) {
  TestDir dir;
  const auto file = dir.path() / "Die Verwandlung.apkg";
  const VocabularyDeck deck = germanDeck();
  auto written = writeVocabularyDeck(deck, file, kFirstExportMs);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(written->notes, 3);
  EXPECT_EQ(written->spoken, 2) << "the Yoruba word has no voice";

  auto entries = unzip(file);
  // The collection, the media map and one numbered file per spoken word; nothing else.
  ASSERT_EQ(entries.size(), 4u);
  ASSERT_TRUE(entries.count("collection.anki2"));
  const auto media = nlohmann::json::parse(entries.at("media"));
  // Numbers follow the order of addMedia: 0 for the first spoken entry and 1 for the second; the
  // unspoken third entry has none.
  EXPECT_EQ(media, nlohmann::json({{"0", audioFileName("e-traum")}, {"1", audioFileName("e-ging")}}));
  for (const char* number : {"0", "1"}) {
    ASSERT_TRUE(entries.count(number));
    // A WAVE file starts with "RIFF" and has "WAVE" at byte 8.
    EXPECT_EQ(entries.at(number).substr(0, 4), "RIFF");
    EXPECT_EQ(entries.at(number).substr(8, 4), "WAVE");
    EXPECT_GT(entries.at(number).size(), 2000u) << "a word's worth of sound";
  }

  Collection collection(entries.at("collection.anki2"), dir.path() / "collection.anki2");
  EXPECT_EQ(collection.rows("PRAGMA integrity_check")[0].text("integrity_check"), "ok");
  auto tables = collection.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  std::vector<std::string> tableNames;
  for (const auto& t : tables) tableNames.push_back(t.text("name"));
  EXPECT_EQ(tableNames, (std::vector<std::string>{"cards", "col", "graves", "notes", "revlog"}));

  auto col = collection.rows("SELECT ver, mod, models, decks, dconf, conf FROM col");
  ASSERT_EQ(col.size(), 1u);
  EXPECT_EQ(col[0].integer("ver"), 11);
  // The collection's mod is in milliseconds, unlike the notes' mod below, which is in seconds.
  EXPECT_EQ(col[0].integer("mod"), kFirstExportMs);
  const auto models = nlohmann::json::parse(col[0].text("models"));
  const NoteType& type = vocabularyNoteType();
  ASSERT_TRUE(models.contains(std::to_string(type.id)));
  const auto& model = models[std::to_string(type.id)];
  EXPECT_EQ(model["name"], "Orlavin vocabulary");
  EXPECT_EQ(model["id"], type.id);
  // Type 0 is a standard note type, not a cloze one.
  EXPECT_EQ(model["type"], 0);
  std::vector<std::string> fieldNames;
  for (const auto& f : model["flds"]) fieldNames.push_back(f["name"].get<std::string>());
  EXPECT_EQ(fieldNames, (std::vector<std::string>{"Word", "Base form", "Meaning", "Part of speech", "Article", "Context",
                                                  "Context translation", "Audio"}));
  ASSERT_EQ(model["tmpls"].size(), 1u);
  EXPECT_NE(model["tmpls"][0]["qfmt"].get<std::string>().find("{{Word}}"), std::string::npos);
  EXPECT_NE(model["tmpls"][0]["afmt"].get<std::string>().find("{{Audio}}"), std::string::npos);
  // Template 0 needs any of fields 0 and 5, which are Word and Context in the field list above.
  EXPECT_EQ(model["req"], nlohmann::json::parse(R"([[0, "any", [0, 5]]])")) << "the front shows Word and Context";
  EXPECT_FALSE(model["css"].get<std::string>().empty());
  const auto decks = nlohmann::json::parse(col[0].text("decks"));
  ASSERT_TRUE(decks.contains(std::to_string(deck.deck.id)));
  EXPECT_EQ(decks[std::to_string(deck.deck.id)]["name"], "Die Verwandlung");
  // Besides the exported deck, the collection carries deck 1 and options group 1.
  EXPECT_TRUE(decks.contains("1")) << "the collection's default deck";
  EXPECT_TRUE(nlohmann::json::parse(col[0].text("dconf")).contains("1"));

  EXPECT_EQ(collection.number("SELECT COUNT(*) FROM notes"), 3);
  EXPECT_EQ(collection.number("SELECT COUNT(*) FROM cards"), 3);
  EXPECT_EQ(collection.number("SELECT COUNT(*) FROM revlog"), 0);
  EXPECT_EQ(collection.number("SELECT COUNT(*) FROM graves"), 0);
  // Every card is a new card of its note in the deck, shown in the list's order.
  for (const auto& card : collection.rows("SELECT c.nid, c.did, c.ord, c.type, c.queue, c.due, n.id AS note, n.mid, "
                                          "n.flds FROM cards c LEFT JOIN notes n ON n.id = c.nid ORDER BY c.due")) {
    EXPECT_EQ(card.integer("nid"), card.integer("note"));
    EXPECT_EQ(card.integer("did"), deck.deck.id);
    EXPECT_EQ(card.integer("mid"), type.id);
    // One template gives ord 0; type 0 and queue 0 mark a new card.
    EXPECT_EQ(card.integer("ord"), 0);
    EXPECT_EQ(card.integer("type"), 0);
    EXPECT_EQ(card.integer("queue"), 0);
  }
  // Ordering by due gives the entries' order: first the noun entry, last the Yoruba one.
  auto order = collection.rows("SELECT n.sfld FROM cards c JOIN notes n ON n.id = c.nid ORDER BY c.due");
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].text("sfld"), "Träumen");
  EXPECT_EQ(order[2].text("sfld"), "ológbò");

  auto notes = notesByWord(collection);
  const auto& dream = notes.at("Träumen");
  EXPECT_EQ(dream.id, vocabularyNote(deck.entries[0]).id);
  // Notes are dated in whole seconds: 1'767'225'600'123 / 1000 gives 1'767'225'600, the
  // milliseconds dropped.
  EXPECT_EQ(dream.mod, kFirstExportMs / 1000);
  ASSERT_EQ(dream.fields.size(), 8u);
  // The base form is expected without its article, which goes to the coloured Article field
  // instead.
  EXPECT_EQ(dream.fields[kBaseFormField], "Traum");
  EXPECT_EQ(dream.fields[kMeaningField], "dream");
  EXPECT_EQ(dream.fields[kPartOfSpeechField], "noun");
  EXPECT_EQ(dream.fields[kArticleField], "<span class=\"orlavin-article\" style=\"color: #1581BF\">der</span>");
  // The context is expected cut to the sentence holding the word, with the word in bold.
  EXPECT_EQ(dream.fields[kContextField], "Als Gregor Samsa eines Morgens aus unruhigen <b>Träumen</b> erwachte.");
  EXPECT_EQ(dream.fields[kContextTranslationField], "As Gregor Samsa awoke one morning from uneasy dreams.");
  EXPECT_EQ(dream.fields[kAudioField], "[sound:" + audioFileName("e-traum") + "]");
  EXPECT_EQ(notes.at("ging").fields[kMeaningField], "to go &quot;away&quot; &amp; &lt;back&gt;");
  EXPECT_EQ(notes.at("ológbò").fields[kAudioField], "") << "no voice, no sound, no failure";
  auto checksums = collection.rows("SELECT csum FROM notes WHERE sfld = 'Träumen'");
  // The checksum is that of the first field, the one Anki checks duplicates with.
  EXPECT_EQ(checksums.at(0).integer("csum"), fieldChecksum("Träumen"));
}

TEST(DeckExport, ExportingAgainKeepsEveryIdAndDatesTheNotesAnew) {
  TestDir dir;
  const auto file = dir.path() / "deck.apkg";
  VocabularyDeck deck = germanDeck();
  ASSERT_TRUE(writeVocabularyDeck(deck, file, kFirstExportMs).ok());
  auto first = unzip(file);
  Collection before(first.at("collection.anki2"), dir.path() / "before.anki2");
  const auto oldNotes = notesByWord(before);
  const auto oldCards = before.rows("SELECT id, nid FROM cards ORDER BY nid");

  // Over the same file, with a meaning edited meanwhile and a word added.
  deck.entries[1].meaning = "to walk";
  deck.entries.push_back(entry("e-neu", "neu", "de"));
  ASSERT_TRUE(writeVocabularyDeck(deck, file, kSecondExportMs).ok());
  auto second = unzip(file);
  Collection after(second.at("collection.anki2"), dir.path() / "after.anki2");
  const auto newNotes = notesByWord(after);
  ASSERT_EQ(newNotes.size(), 4u);
  for (const auto& [word, old] : oldNotes) {
    SCOPED_TRACE(word);
    const auto& again = newNotes.at(word);
    // The id and guid are what let Anki match an imported note to the one it already has.
    EXPECT_EQ(again.id, old.id);
    EXPECT_EQ(again.guid, old.guid);
    EXPECT_GT(again.mod, old.mod) << "a newer note replaces the imported one";
    EXPECT_EQ(again.mod, kSecondExportMs / 1000);
  }
  EXPECT_EQ(newNotes.at("ging").fields[kMeaningField], "to walk");
  // Every old card must still exist under the same id and the same note.
  for (const auto& card : oldCards) {
    EXPECT_EQ(after.number("SELECT COUNT(*) FROM cards WHERE id = " + std::to_string(card.integer("id")) +
                           " AND nid = " + std::to_string(card.integer("nid"))),
              1);
  }
  const auto oldModels = nlohmann::json::parse(before.rows("SELECT models FROM col")[0].text("models"));
  const auto newModels = nlohmann::json::parse(after.rows("SELECT models FROM col")[0].text("models"));
  // Only the first key of each models object is compared: the note type's id must not change
  // between exports.
  EXPECT_EQ(oldModels.begin().key(), newModels.begin().key()) << "the same note type";
  // Three media entries: the two earlier spoken words plus the new German word.
  EXPECT_EQ(nlohmann::json::parse(second.at("media")).size(), 3u);
}

TEST(DeckExport, AStoppedExportLeavesTheFileThereAsItWas) {
  TestDir dir;
  const auto file = dir.path() / "deck.apkg";
  ASSERT_TRUE(writeFileAtomically(file, "an older deck").ok());
  std::stop_source stop;
  // Stopped before the call, so the export returns at its first check, before any entry is
  // written.
  stop.request_stop();
  auto written = writeVocabularyDeck(germanDeck(), file, kFirstExportMs, stop.get_token());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(readWholeFile(file).value(), "an older deck");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // Nothing else is left in the directory: no temporary archive beside the destination.
  EXPECT_EQ(left, std::vector<std::string>{"deck.apkg"});

  // A destination that cannot be written is a failure, not a half-written file.
  auto nowhere = writeVocabularyDeck(germanDeck(), dir.path() / "missing" / "deck.apkg", kFirstExportMs);
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error().code, ErrorCode::Unavailable);
}

}  // namespace
}  // namespace orlavin::anki
