/*
 * Checks four things. Every listed locale has exactly the English leaf keys, with non-empty texts
 * and the same placeholder names. Translation fills only the first occurrence of each supplied
 * placeholder. Lookup errors throw std::logic_error with exact messages. Locale membership goes by
 * exact id.
 */
#include "core/i18n/catalogue.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace orlavin::i18n {
namespace {

// Returns the message of a thrown std::logic_error, or "<no failure>" when nothing is thrown. Any
// other exception passes through to the test.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "<no failure>";
}

// Flattens nested objects into dotted paths such as "vocab.wordsFromBooks". A leaf that is neither
// an object nor a string makes get<std::string> throw, so such a leaf fails the test.
void collectLeaves(const nlohmann::json& node, const std::string& prefix, std::map<std::string, std::string>& out) {
  for (const auto& [k, v] : node.items()) {
    std::string path = prefix.empty() ? k : prefix + "." + k;
    if (v.is_object()) collectLeaves(v, path, out);
    else out[path] = v.get<std::string>();
  }
}

// Only names made of ASCII letters count, so "{total}" yields "total". Braces around digits or
// other characters are ignored. Because the result is a set, the order and number of occurrences
// do not matter.
std::set<std::string> placeholders(const std::string& text) {
  std::set<std::string> names;
  std::regex re(R"(\{([A-Za-z]+)\})");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) names.insert((*it)[1]);
  return names;
}

TEST(Catalogue, EveryLocaleHasTheSameKeysSectionsAndPlaceholders) {
  std::map<std::string, std::string> english;
  collectLeaves(getMessages("en"), "", english);
  // The 295 texts of the first release in 25 sections; features add keys, never sections.
  EXPECT_GE(english.size(), 295u);
  EXPECT_EQ(getMessages("en").size(), 25u);
  for (const auto& locale : kUiLocales) {
    std::map<std::string, std::string> leaves;
    collectLeaves(getMessages(locale.id), "", leaves);
    // The equal counts, together with every English key being found below, make each locale's key
    // set exactly the English one.
    ASSERT_EQ(leaves.size(), english.size()) << locale.id;
    for (const auto& [key, text] : english) {
      ASSERT_TRUE(leaves.count(key)) << locale.id << " lacks " << key;
      EXPECT_FALSE(leaves[key].empty()) << locale.id << " " << key;
      EXPECT_EQ(placeholders(leaves[key]), placeholders(text)) << locale.id << " " << key;
    }
  }
}

TEST(Catalogue, TranslationFillsTheFirstOccurrenceOfEachGivenPlaceholder) {
  EXPECT_EQ(tWithMessages("en", "metadata.title"), "Orlavin — Read books in any language");
  EXPECT_EQ(tWithMessages("en", "vocab.wordsFromBooks", {{"count", "3"}, {"books", "1"}}), "3 words · 1 books");
  EXPECT_EQ(tWithMessages("en", "vocab.wordsFromBooks"), "{count} words · {books} books");
  EXPECT_EQ(tWithMessages("en", "toc.pagePosition", {{"current", "4"}}), "p.4 / {total}");
  // "a" is filled once and its second occurrence stays. "unused" matches nothing, and "{b}" has no
  // parameter, so it stays as well.
  EXPECT_EQ(format("{a} and {a} {b}", {{"a", "x"}, {"unused", "y"}}), "x and {a} {b}");
}

TEST(Catalogue, ProgrammingErrorsFailLoudly) {
  EXPECT_EQ(failureOf([] { (void)tWithMessages("xx", "common.save"); }), "Unknown UI locale: xx");
  EXPECT_EQ(failureOf([] { (void)tWithMessages("en", "common.nothing"); }),
            "Translation key \"common.nothing\" missing in locale \"en\" (failed at \"nothing\")");
  EXPECT_EQ(failureOf([] { (void)tWithMessages("de", "nowhere.save"); }),
            "Translation key \"nowhere.save\" missing in locale \"de\" (failed at \"nowhere\")");
  EXPECT_EQ(failureOf([] { (void)tWithMessages("en", "common.save.more"); }),
            "Translation key \"common.save.more\" missing in locale \"en\" (failed at \"more\")");
  EXPECT_EQ(failureOf([] { (void)tWithMessages("en", "settings.section"); }),
            "Translation key \"settings.section\" in locale \"en\" is not a string");
}

TEST(Catalogue, LocaleList) {
  EXPECT_TRUE(isUiLocale("zh-HK"));
  EXPECT_FALSE(isUiLocale("zh-TW"));
  EXPECT_EQ(kUiLocales[2].shortLabel, "繁體");
}

}  // namespace
}  // namespace orlavin::i18n
