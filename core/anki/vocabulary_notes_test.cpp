/*
 * Checks the vocabulary note helpers through tables of inputs and expected outputs, and through
 * one full noun entry. The tests cover the context sentence with its bold word, the coloured
 * article, the fields and ids of a note, and the names of decks and package files.
 */
#include "core/anki/vocabulary_notes.h"

#include <gtest/gtest.h>

namespace orlavin::anki {
namespace {

// Builds an entry with only id, word and language set; each test then sets the optional fields it
// checks and leaves the rest unset.
api::VocabularyEntry entryOf(std::string id, std::string word) {
  api::VocabularyEntry e;
  e.id = std::move(id);
  e.word = std::move(word);
  e.language = "de";
  return e;
}

TEST(VocabularyNotes, TheContextFieldIsTheWordsSentenceWithTheWordInBold) {
  struct Row {
    const char* context;
    const char* word;
    const char* html;
  } rows[] = {
      {"Er ging nach Hause. Dann schlief er.", "ging", "Er <b>ging</b> nach Hause."},
      {"Erste Zeile. Zweite mit Wort.", "Wort", "Zweite mit <b>Wort</b>."},
      {"Der Hund bellt.", "hund", "Der <b>Hund</b> bellt."},                      // letter case aside
      {"Want an apple? I want an orange.", "an", "Want <b>an</b> apple?"},        // the word, not a part of "Want"
      {"Das Wasserbett ist weich.", "bett", "Das Wasser<b>bett</b> ist weich."},  // only a part: taken all the same
      {"吾輩は猫である。名前はまだ無い。", "猫", "吾輩は<b>猫</b>である。"},
      {"Tom & Jerry <3 \"cheese\" 'n' all.", "Jerry", "Tom &amp; <b>Jerry</b> &lt;3 &quot;cheese&quot; &#39;n&#39; all."},
      {"  Der <i>Satz</i> ohne das Wort.  ", "fehlt", "Der &lt;i&gt;Satz&lt;/i&gt; ohne das Wort."},  // whole, unbolded
      {"Eine Zeile\nund die nächste mit Wort.", "Wort", "und die nächste mit <b>Wort</b>."},
      {"", "Wort", ""},
      {"Nur Kontext.", "", "Nur Kontext."},
  };
  // The context is added to the failure message so a failing row can be told apart.
  for (const auto& row : rows) EXPECT_EQ(contextSentenceHtml(row.context, row.word), row.html) << row.context;
}

TEST(VocabularyNotes, TheArticleIsDrawnInItsGendersColour) {
  EXPECT_EQ(articleHtml("der"), "<span class=\"orlavin-article\" style=\"color: #1581BF\">der</span>");
  EXPECT_EQ(articleHtml(" la "), "<span class=\"orlavin-article\" style=\"color: #E8548B\">la</span>");
  // An unknown gender still gets a span with a colour, and its text is escaped.
  EXPECT_EQ(articleHtml("<b>"), "<span class=\"orlavin-article\" style=\"color: #8B8B8B\">&lt;b&gt;</span>");
  EXPECT_EQ(articleHtml(""), "");
}

TEST(VocabularyNotes, ANoteCarriesTheEntryEscapedWithTheArticleApart) {
  auto noun = entryOf("e1", "Träumen");
  noun.baseForm = "der Traum";
  noun.nounInfo = {{"gender", "der"}, {"plural", "Träume"}};
  noun.meaning = "dream <pl.>";
  noun.pos = "Nomen";
  noun.posCategory = "noun";
  noun.context = "Als Gregor Samsa eines Morgens aus unruhigen Träumen erwachte. Er lag auf dem Rücken.";
  noun.contextTranslation = "When Gregor Samsa woke from troubled dreams.";
  const Note note = vocabularyNote(noun);
  // The note has one field for each field of the note type, so none is missing for Anki.
  ASSERT_EQ(note.fields.size(), vocabularyNoteType().fields.size());
  EXPECT_EQ(note.fields[kWordField], "Träumen");
  // "der Traum" with gender "der" loses its article here; the article shows up in the Article
  // field instead.
  EXPECT_EQ(note.fields[kBaseFormField], "Traum");
  EXPECT_EQ(note.fields[kMeaningField], "dream &lt;pl.&gt;");
  EXPECT_EQ(note.fields[kPartOfSpeechField], "Nomen");
  EXPECT_EQ(note.fields[kArticleField], articleHtml("der"));
  EXPECT_EQ(note.fields[kContextField], "Als Gregor Samsa eines Morgens aus unruhigen <b>Träumen</b> erwachte.");
  EXPECT_EQ(note.fields[kContextTranslationField], "When Gregor Samsa woke from troubled dreams.");
  // The Audio field stays empty because the sound is added by the export, not by vocabularyNote.
  EXPECT_EQ(note.fields[kAudioField], "") << "the sound is added by the export";
  EXPECT_EQ(note.tags, std::vector<std::string>{"orlavin"});

  // An entry with nothing but its word: the category stands for a missing part of speech.
  auto bare = entryOf("e2", "rasch");
  bare.posCategory = "adverb";
  const Note plain = vocabularyNote(bare);
  EXPECT_EQ(plain.fields[kBaseFormField], "");
  EXPECT_EQ(plain.fields[kPartOfSpeechField], "adverb");
  EXPECT_EQ(plain.fields[kArticleField], "");
  EXPECT_EQ(plain.fields[kContextField], "");

  // Ids follow the entry id alone, and stay where Anki and its interface can hold them.
  auto edited = noun;
  // Changing only the meaning must keep note id, guid and card ids, since they derive from the
  // entry id alone.
  edited.meaning = "another meaning";
  const Note again = vocabularyNote(edited);
  EXPECT_EQ(again.id, note.id);
  EXPECT_EQ(again.guid, note.guid);
  EXPECT_EQ(again.cardIds, note.cardIds);
  EXPECT_NE(plain.id, note.id);
  EXPECT_NE(plain.guid, note.guid);
  EXPECT_NE(note.cardIds[0], note.id);
  for (std::int64_t id : {note.id, note.cardIds[0], plain.id, vocabularyNoteType().id}) {
    // Every id must fall between 2^40 and 2^52; the test asserts this range for note, card and
    // note type ids.
    EXPECT_GE(id, std::int64_t{1} << 40);
    EXPECT_LT(id, std::int64_t{1} << 52);
  }
  // The audio name is a pure function of the entry id: the same id gives the same name, different
  // ids give different names.
  EXPECT_EQ(audioFileName("e1"), audioFileName("e1"));
  EXPECT_NE(audioFileName("e1"), audioFileName("e2"));
  EXPECT_TRUE(audioFileName("e1").ends_with(".wav"));
}

TEST(VocabularyNotes, DeckAndFileNames) {
  EXPECT_EQ(bookDeckName("Die Verwandlung", "German"), "Die Verwandlung");
  EXPECT_EQ(bookDeckName("  ", "German"), "Orlavin — German");
  // The streamed text is printed if the check fails: a title must not split into sub-decks.
  EXPECT_EQ(bookDeckName("Part::One::Two", "German"), "Part:One:Two") << "no sub-decks";
  EXPECT_EQ(languageDeckName("Deutsch"), "Orlavin — Deutsch");

  struct Row {
    std::string deck;
    std::string file;
  } rows[] = {
      {"Orlavin — Deutsch", "Orlavin — Deutsch.apkg"},
      {"AC/DC\\live\n", "AC-DC-live.apkg"},
      {"..hidden", "hidden.apkg"},
      {"", "Orlavin.apkg"},
      {"吾輩は猫である", "吾輩は猫である.apkg"},
      {std::string(150, 'a') + "é" + std::string(100, 'b'), std::string(150, 'a') + "é" + std::string(48, 'b') + ".apkg"},
      {std::string(199, 'a') + "é", std::string(199, 'a') + ".apkg"},  // never half a character
  };
  for (const auto& row : rows) EXPECT_EQ(packageFileName(row.deck), row.file) << row.deck;
}

}  // namespace
}  // namespace orlavin::anki
