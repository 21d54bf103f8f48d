// The records the core publishes and answers with, as the interface receives them.

#include "core/app/bridge_records.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace orlavin {
namespace {

layout::ReaderState shownState() {
  layout::ReaderState s;
  s.paginationState = layout::PaginationState::Ready;
  s.totalPages = 12;
  s.pageIndex = layout::PageIndex{{{1, 0, 0}, {2, 5, 120}}};
  s.cachedLayoutKey = layout::LayoutKey{18, 736, 844, "serif"};
  text::CachedSentence sentence;
  sentence.contentHash = "h";
  sentence.rawText = u"Caf\u00e9. ";
  sentence.displayText = u"Caf\u00e9. ";
  sentence.displayToRaw = {0, 1, 2, 3, 4, 5};
  layout::Page page;
  page.pageNumber = 1;
  page.sentences = {sentence};
  page.displayText = sentence.displayText;
  s.currentPage = page;
  s.classifiedParagraphs = {{text::ParagraphType::Heading, u"Caf\u00e9.", 0, false}};
  s.toc = {{"One", 1, 0}};
  return s;
}

// Only the changed fields travel; a field that changed to nothing travels as null; the page
// always brings its paragraphs.
TEST(ReaderChanges, CarryExactlyTheChangedFields) {
  namespace field = layout::field;
  layout::ReaderState shown = shownState();
  layout::ReaderState cleared;  // after a re-layout began: nothing known yet
  struct Case {
    const layout::ReaderState* state;
    layout::ReaderFields changed;
    nlohmann::json expected;
  };
  const Case cases[] = {
      {&shown, field::kTotalPages | field::kPaginationState, {{"totalPages", 12}, {"paginationState", "ready"}}},
      {&cleared, field::kTotalPages | field::kPageIndex | field::kCachedLayoutKey | field::kCompileProgress,
       {{"totalPages", nullptr}, {"pageIndex", nullptr}, {"cachedLayoutKey", nullptr}, {"compileProgress", nullptr}}},
      {&cleared, field::kCurrentPage, {{"currentPage", nullptr}, {"classifiedParagraphs", nlohmann::json::array()}}},
      {&shown, field::kToc, {{"toc", {{{"title", "One"}, {"level", 1}, {"sentenceIndex", 0}}}}}},
      {&shown, field::kPageIndex,
       {{"pageIndex",
         {{{"pageNumber", 1}, {"firstSentenceIdx", 0}, {"rawStart", 0}},
          {{"pageNumber", 2}, {"firstSentenceIdx", 5}, {"rawStart", 120}}}}}},
      {&shown, 0, nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nlohmann::json(records::readerChanges(*c.state, c.changed)), c.expected) << c.expected.dump();
  }

  // A shown page arrives with its text as UTF-8 and its paragraphs typed.
  nlohmann::json page = records::readerChanges(shown, field::kCurrentPage);
  EXPECT_EQ(page["currentPage"]["displayText"], "Caf\xc3\xa9. ");
  EXPECT_EQ(page["currentPage"]["sentences"][0]["rawText"], "Caf\xc3\xa9. ");
  EXPECT_EQ(page["currentPage"]["sentences"][0]["displayToRaw"].size(), 6u);
  EXPECT_EQ(page["classifiedParagraphs"][0]["type"], "heading");
}

// The publisher can only fill fields the catalogue declares (the record is generated from it);
// this holds the other way: every declared field is published when everything changed.
TEST(ReaderChanges, EveryDeclaredFieldIsPublished) {
  nlohmann::json all = records::readerChanges(shownState(), layout::field::kAll);
  std::set<std::string> published;
  for (const auto& [name, value] : all.items()) published.insert(name);
  const auto& names = bridge::ReaderChanges::fieldNames;
  EXPECT_EQ(published, std::set<std::string>(names.begin(), names.end()));
}

// What the interface sends back parses into the same record, absent and null kept apart.
TEST(ReaderChanges, RoundTripKeepsAbsentApartFromNull) {
  nlohmann::json wire = {{"totalPages", nullptr}, {"paginationState", "building"}};
  auto changes = wire.get<bridge::ReaderChanges>();
  ASSERT_TRUE(changes.totalPages.has_value());
  EXPECT_FALSE(changes.totalPages->has_value());
  EXPECT_FALSE(changes.pageIndex.has_value());
  EXPECT_EQ(nlohmann::json(changes), wire);
}

// Stored preference records come from every earlier version of the interface: a value of the
// wrong kind reads as never set, and nothing else is lost.
TEST(ReadingPrefs, StoredRecordsOfAnyShapeReadAsTheDeclaredRecord) {
  struct Case {
    nlohmann::json stored;
    nlohmann::json expected;
  };
  const Case cases[] = {
      {{{"fontSize", 20}, {"fontPerLanguage", {{"en", "literata"}}}, {"readerTexture", "paper"},
        {"readerBgColorLight", "#fff"}, {"readerBgColorDark", nullptr}},
       {{"fontSize", 20}, {"fontPerLanguage", {{"en", "literata"}}}, {"readerTexture", "paper"},
        {"readerBgColorLight", "#fff"}, {"readerBgColorDark", nullptr}}},
      // an override set: only the given fields, a null texture still given
      {{{"readerTexture", nullptr}}, {{"readerTexture", nullptr}}},
      // values of the wrong kind
      {{{"fontSize", "18"}, {"fontPerLanguage", {{"en", 3}, {"ja", "mincho"}}}, {"readerBgColorLight", 7}},
       {{"fontPerLanguage", {{"ja", "mincho"}}}, {"readerBgColorLight", nullptr}}},
      {{{"fontPerLanguage", "serif"}, {"unknown", true}}, nlohmann::json::object()},
      {nullptr, nlohmann::json::object()},
      {nlohmann::json::array({18}), nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nlohmann::json(records::readingPrefs(c.stored)), c.expected) << c.stored.dump();
  }
}

// A metadata edit sends the given fields only; a null author or ISBN clears it.
TEST(MetadataChanges, GivenFieldsOnlyAndNullClears) {
  struct Case {
    nlohmann::json changes;
    std::optional<std::string> title, author, language, isbn;
  };
  const Case cases[] = {
      {{{"title", "New"}}, "New", std::nullopt, std::nullopt, std::nullopt},
      {{{"author", nullptr}, {"isbn", nullptr}}, std::nullopt, "", std::nullopt, ""},
      {{{"author", "Ann"}, {"language", "fr"}, {"isbn", "9780306406157"}}, std::nullopt, "Ann", "fr", "9780306406157"},
  };
  for (const auto& c : cases) {
    auto update = records::metadataUpdate("b1", c.changes.get<bridge::MetadataChanges>());
    EXPECT_EQ(update.bookId, "b1");
    EXPECT_EQ(update.title, c.title) << c.changes.dump();
    EXPECT_EQ(update.author, c.author) << c.changes.dump();
    EXPECT_EQ(update.language, c.language) << c.changes.dump();
    EXPECT_EQ(update.isbn, c.isbn) << c.changes.dump();
  }
  // A title cannot be cleared.
  EXPECT_THROW((void)nlohmann::json({{"title", nullptr}}).get<bridge::MetadataChanges>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace orlavin
