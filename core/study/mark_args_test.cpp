#include "core/study/mark_args.h"

#include <gtest/gtest.h>

#include "core/text/text_chars.h"

namespace orlavin::study {
namespace {

// A page of two paragraphs cut from the raw text: "Der Hund sah den Hund. Er lief.\n\nDann schlief er."
struct Book {
  std::u16string raw = u"Der Hund sah den Hund. Er lief.\n\nDann schlief er.";
  layout::Page page;
  Book() {
    const std::u16string texts[] = {u"Der Hund sah den Hund. ", u"Er lief.", u"Dann schlief er."};
    const int rawStarts[] = {0, 23, 33};
    const int paragraphs[] = {0, 0, 1};
    int display = 0;
    for (int i = 0; i < 3; ++i) {
      text::CachedSentence s;
      s.sentenceIdx = i;
      s.paragraphIdx = paragraphs[i];
      s.rawStart = rawStarts[i];
      s.rawText = s.displayText = texts[i];
      s.displayStart = display;
      for (int k = 0; k < static_cast<int>(texts[i].size()); ++k) s.displayToRaw.push_back(k);
      display += static_cast<int>(texts[i].size());
      page.displayText += texts[i];
      page.sentences.push_back(s);
    }
    page.rawStart = 0;
    page.rawEnd = static_cast<int>(raw.size());
    page.displayEnd = display;
  }
};

bridge::WordAnnotation hund() {
  bridge::WordAnnotation e;
  e.word = "Hund";
  e.base = "Hund";
  e.pos = "noun";
  e.posCategory = "noun";
  e.meaning = "dog";
  e.nounInfo = bridge::NounInfo{"der", "Hunde"};
  return e;
}

TEST(MarkArgs, TheBaseFormCarriesItsArticleOnce) {
  const std::optional<bridge::NounInfo> der = bridge::NounInfo{"der", "Köpfe"};
  const std::optional<bridge::NounInfo> elided = bridge::NounInfo{"l'", "eaux"};
  struct Row {
    const char* base;
    const std::optional<bridge::NounInfo>* info;
    const char* stored;
  } rows[] = {
      {"Kopf", &der, "der Kopf"},
      {"der Kopf", &der, "der Kopf"},  // no "der der Kopf"
      {"Der Kopf", &der, "Der Kopf"},
      {"eau", &elided, "l' eau"},
      {"l'eau", &elided, "l'eau"},
      {"", &der, ""},
  };
  for (const auto& row : rows) EXPECT_EQ(prefixBaseFormWithGender(row.base, *row.info), row.stored) << row.base;
  EXPECT_EQ(prefixBaseFormWithGender("laufen", std::nullopt), "laufen");
}

TEST(MarkArgs, TheWordIsLocatedWhereItWasTappedWithItsParagraphAsContext) {
  Book book;
  // The second "Hund" (display 17): the tap, not the first occurrence of the letters.
  const auto tapped = buildMarkWordArgs("Hund", hund(), "de", book.page, 17, book.raw);
  EXPECT_EQ(tapped.rawStart, 17);
  EXPECT_EQ(tapped.baseForm, "der Hund");
  EXPECT_EQ(tapped.meaning, "dog");
  EXPECT_EQ(tapped.context, "Der Hund sah den Hund. Er lief.");  // the paragraph, not the next one
  ASSERT_TRUE(tapped.nounInfo.has_value());

  // Without the tap: the first occurrence, letter case aside.
  EXPECT_EQ(buildMarkWordArgs("hund", hund(), "de", book.page, std::nullopt, book.raw).rawStart, 4);
  // Without the raw text: the sentence holding it.
  EXPECT_EQ(buildMarkWordArgs("schlief", hund(), "de", book.page, std::nullopt, u"").context, "Dann schlief er.");
  // Nowhere on the page: no place, no context.
  const auto missing = buildMarkWordArgs("Katze", hund(), "de", book.page, std::nullopt, book.raw);
  EXPECT_FALSE(missing.rawStart.has_value());
  EXPECT_FALSE(missing.context.has_value());
}

}  // namespace
}  // namespace orlavin::study
