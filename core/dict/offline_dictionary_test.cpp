/*
 * Tests OfflineDictionary in two ways: against a small German-English fixture stored with the
 * sources, and against the FreeDict and Hunspell files installed on the machine. The tests that
 * need the installed files skip themselves when those files are absent. The fixture tests open
 * files directly through openFiles with no stemmer, so their lemmas come from the dictionary
 * alone. The installed tests go through OfflineDictionaries, which locates each pair by its
 * FreeDict name under the default directories.
 */
#include "core/dict/offline_dictionary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orlavin::dict {
namespace {

// Builds paths from the compile-time ORLAVIN_SOURCE_DIR, so the checked-in testdata is found
// whatever the working directory is.
std::string fixture(const char* name) { return std::string(ORLAVIN_SOURCE_DIR) + "/core/dict/testdata/" + name; }

std::unique_ptr<OfflineDictionary> tinyGerman() {
  // A null stemmer keeps these results independent of any Hunspell dictionary installed on the
  // machine.
  auto dictionary = OfflineDictionary::openFiles(fixture("freedict-deu-eng.index"), fixture("freedict-deu-eng.dict.dz"), nullptr, "de", "en");
  // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; the
  // nullptr returned on failure makes each caller's ASSERT_TRUE stop the test.
  EXPECT_TRUE(dictionary.ok()) << (dictionary.ok() ? "" : dictionary.error().message);
  return dictionary.ok() ? std::move(dictionary).value() : nullptr;
}

TEST(OfflineDictionary, APluralFindsItsNounWithArticleAndPlural) {
  auto dictionary = tinyGerman();
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(dictionary->name(), "Tiny German-English test dictionary");
  // The plural, the lemma and a lower-case spelling must all reach the same entry; word keeps the
  // spelling as tapped, while base is always the lemma.
  for (const char* tapped : {"Häuser", "Haus", "haus"}) {
    auto found = dictionary->lookup(tapped);
    ASSERT_TRUE(found.ok()) << found.error().message;
    ASSERT_TRUE(found->has_value()) << tapped;
    const auto& entry = (*found)->entry;
    EXPECT_EQ(entry.word, tapped);
    EXPECT_EQ(entry.base, "Haus");
    EXPECT_EQ(entry.posCategory, "noun");
    ASSERT_TRUE(entry.nounInfo) << tapped;
    EXPECT_EQ(entry.nounInfo->gender, "das");
    EXPECT_EQ(entry.nounInfo->plural, "Häuser");
    // The sense with examples first, though the file lists the administrative one first.
    EXPECT_EQ(entry.meaning, "house; institution") << tapped;
    EXPECT_EQ((*found)->entry.source, "offline dictionary");
    EXPECT_EQ((*found)->dictionaryName, "Tiny German-English test dictionary");
  }
}

TEST(OfflineDictionary, AnInflectedFormFindsItsVerb) {
  auto dictionary = tinyGerman();
  ASSERT_TRUE(dictionary);
  auto found = dictionary->lookup("ging");
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->entry.base, "gehen");
  EXPECT_EQ((*found)->entry.posCategory, "verb");
  EXPECT_EQ((*found)->entry.meaning, "go; turn out");
  EXPECT_FALSE((*found)->entry.nounInfo);
}

TEST(OfflineDictionary, AWordNotThereIsNoEntryAndNoError) {
  auto dictionary = tinyGerman();
  ASSERT_TRUE(dictionary);
  // Covers four cases: an unknown word, the dictd metadata headword, the empty string and a prefix
  // of "Haus". Each one must give no entry and still succeed, not fail.
  for (const char* absent : {"Baum", "00databaseshort", "", "hau"}) {
    auto found = dictionary->lookup(absent);
    ASSERT_TRUE(found.ok()) << absent;
    EXPECT_FALSE(found->has_value()) << absent;
  }
}

TEST(OfflineDictionary, AnIndexPointingOutsideTheDataFailsTheLookupWithAMessage) {
  struct Row {
    const char* line;
    const char* message;
  } rows[] = {
      {"haus\tA\tBAAAA\n", "claims"},        // 16 MB: no entry is that long
      {"haus\tBAAA\tBA\n", "past the end"},  // 64 bytes from 256 KB, past the data's end
  };
  for (const auto& row : rows) {
    // The process id in the name keeps parallel test processes from sharing one file; the same
    // path is rewritten for each row.
    const auto path = std::filesystem::temp_directory_path() /
                      ("orlavin-dict-" + std::to_string(::getpid()) + ".index");
    // The temporary stream is flushed and closed at the end of this statement, so the index is
    // complete before openFiles reads it.
    std::ofstream(path) << row.line;
    auto dictionary = OfflineDictionary::openFiles(path.string(), fixture("freedict-deu-eng.dict.dz"), nullptr, "de", "en");
    // Opening still succeeds with the bad index; the bad offset or length shows up only when
    // lookup reads the entry.
    ASSERT_TRUE(dictionary.ok()) << dictionary.error().message;
    auto found = (*dictionary)->lookup("Haus");
    ASSERT_FALSE(found.ok()) << row.line;
    // Only a substring is matched, so the rest of the message can change without breaking the
    // test.
    EXPECT_NE(found.error().message.find(row.message), std::string::npos) << found.error().message;
    std::filesystem::remove(path);
  }
}

TEST(OfflineDictionary, MissingPairsAreNotFound) {
  // Neither directory exists. "de"/"en" has a FreeDict name but no files, and "xx" has no name at
  // all; both must come back as NotFound rather than another error.
  OfflineDictionaries dictionaries(fixture("no-such-folder"), fixture("no-such-folder"));
  auto missing = dictionaries.lookup("Haus", "de", "en");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ErrorCode::NotFound);
  auto unknown = dictionaries.lookup("Haus", "xx", "en");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().code, ErrorCode::NotFound);
  EXPECT_EQ(freedictName("de", "en"), "freedict-deu-eng");
  // The region subtag is ignored: "pt-BR" maps like "pt".
  EXPECT_EQ(freedictName("pt-BR", "en"), "freedict-por-eng");
  EXPECT_EQ(freedictName("en", "en"), "");
}

// Counts a path as installed when stat succeeds on it; used only to decide whether to skip.
bool installed(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

TEST(OfflineDictionary, TheInstalledGermanDictionaryAnswersCommonWords) {
  const std::string index = std::string(kDefaultDictdDirectory) + "/freedict-deu-eng.index";
  // GTEST_SKIP reports the test as skipped, not passed or failed, when the system package is
  // missing.
  if (!installed(index)) GTEST_SKIP() << "dict-freedict-deu-eng is not installed (scripts/setup installs it)";
  OfflineDictionaries dictionaries;

  auto haeuser = dictionaries.lookup("Häuser", "de", "en");
  ASSERT_TRUE(haeuser.ok()) << haeuser.error().message;
  ASSERT_TRUE(haeuser->has_value());
  EXPECT_EQ((*haeuser)->entry.base, "Haus");
  EXPECT_EQ((*haeuser)->entry.posCategory, "noun");
  ASSERT_TRUE((*haeuser)->entry.nounInfo);
  EXPECT_EQ((*haeuser)->entry.nounInfo->gender, "das");
  EXPECT_EQ((*haeuser)->entry.nounInfo->plural, "Häuser");
  EXPECT_TRUE((*haeuser)->entry.meaning.starts_with("house")) << (*haeuser)->entry.meaning;

  auto ging = dictionaries.lookup("ging", "de", "en");
  ASSERT_TRUE(ging.ok()) << ging.error().message;
  ASSERT_TRUE(ging->has_value());
  EXPECT_EQ((*ging)->entry.base, "gehen");
  EXPECT_EQ((*ging)->entry.posCategory, "verb");
  // "go" among the first two senses, whatever the file's order.
  const std::string& meaning = (*ging)->entry.meaning;
  // This is the position of the second ';', or npos when there are fewer than two senses. For "go;
  // turn out", find(';') is 2, the search from 3 finds nothing, and substr(0, npos) then checks
  // the whole string.
  const auto secondSense = meaning.find(';', meaning.find(';') + 1);
  EXPECT_NE(meaning.substr(0, secondSense).find("go"), std::string::npos) << meaning;
}

TEST(OfflineDictionary, HunspellStemsFindTheLemmaTheWayTheBookWroteTheWord) {
  const std::string index = std::string(kDefaultDictdDirectory) + "/freedict-deu-eng.index";
  if (!installed(index) || !installed(std::string(kDefaultHunspellDirectory) + "/de_DE.dic"))
    GTEST_SKIP() << "dict-freedict-deu-eng or hunspell-de-de is not installed (scripts/setup installs them)";
  OfflineDictionaries dictionaries;
  struct Row {
    const char* word;
    const char* base;      // nullptr: no entry at all
    const char* category;
  } rows[] = {
      {"Diamanten", "Diamant", "noun"},  // capitalised: the noun's stem, not the adjective "diamanten"
      {"kleine", "klein", "adjective"},  // lower case: the adjective, not the noun "Kleine"
      {"liefen", nullptr, "verb"},       // stem "lief" is itself a form: on to its verb
      {"war", nullptr, nullptr},         // stem "waren" must not become the noun "Ware"
  };
  for (const auto& row : rows) {
    auto found = dictionaries.lookup(row.word, "de", "en");
    ASSERT_TRUE(found.ok()) << found.error().message;
    // A row with no category only forbids a noun result: no entry at all also passes.
    if (row.category == nullptr) {
      EXPECT_TRUE(!found->has_value() || (*found)->entry.posCategory != "noun") << row.word;
      continue;
    }
    ASSERT_TRUE(found->has_value()) << row.word;
    // A null base leaves the lemma unchecked, and only the part of speech is compared.
    if (row.base != nullptr) {
      EXPECT_EQ((*found)->entry.base, row.base);
    }
    EXPECT_EQ((*found)->entry.posCategory, row.category) << row.word;
  }
}

TEST(OfflineDictionary, EnglishBaseFormsWithoutPartOfSpeechAreNotTakenForInflections) {
  // The English-German data gives "house" no part of speech and cross references; only the
  // German data marks its inflected forms that way.
  const std::string index = std::string(kDefaultDictdDirectory) + "/freedict-eng-deu.index";
  if (!installed(index)) GTEST_SKIP() << "dict-freedict-eng-deu is not installed (scripts/setup installs it)";
  OfflineDictionaries dictionaries;
  auto house = dictionaries.lookup("house", "en", "de");
  ASSERT_TRUE(house.ok()) << house.error().message;
  ASSERT_TRUE(house->has_value());
  EXPECT_EQ((*house)->entry.base, "house");
  EXPECT_TRUE((*house)->entry.meaning.starts_with("Haus")) << (*house)->entry.meaning;
}

}  // namespace
}  // namespace orlavin::dict
