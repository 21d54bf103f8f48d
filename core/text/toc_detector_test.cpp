/*
 * Checks heading detection end to end through matchTocPatterns, with textBody, findTocZones and
 * resolveToc tested directly. Small texts are assembled from headings and filler paragraphs, and
 * each test asserts the titles, levels or offsets that come back. The cases cover keyword headings
 * with volume levels, joined two-line titles, printed contents lists and repeated headings,
 * Gutenberg framing, Chinese headings, bare numerals, language-dependent case rules, the
 * blank-line layout scan, and the precedence of a file's own list. A final table runs real corpus
 * books and checks language, entry counts, leading titles and that every offset lands on its
 * heading.
 */
#include "core/text/toc_detector.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/text/language_detector.h"
#include "core/text/text_chars.h"

namespace orlavin::text {
namespace {

// Reduces entries to their titles so a whole detected list can be compared in one EXPECT_EQ.
std::vector<std::u16string> titles(const std::vector<DetectedTocEntry>& entries) {
  std::vector<std::u16string> out;
  for (const auto& e : entries) out.push_back(e.title);
  return out;
}

// Three lines of prose, each ending in a newline; the number i keeps every paragraph's text
// distinct, so no filler line repeats another.
std::u16string paragraph(int i) {
  return u"This is a paragraph of ordinary prose number " + fromUtf8(std::to_string(i)) +
         u", long enough to read as text.\nIt goes on for a second line of words here.\nAnd a third line ends it.\n";
}

// Twelve chapters with "PART II" inserted before the seventh, plus a trailing "PART ONE"; the part
// heading is entry 6 at level 0 and the next chapter is level 1.
TEST(TocDetector, RomanChaptersAndVolumeLevels) {
  std::u16string text;
  const char* romans[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
  for (int i = 0; i < 12; ++i) {
    // Inserted before chapter index 6, so the part heading lands between CHAPTER VI and CHAPTER
    // VII in the entry list.
    if (i == 6) text += u"PART II\n\n";
    text += u"CHAPTER " + fromUtf8(romans[i]) + u"\n\n" + paragraph(i) + u"\n";
  }
  text += u"PART ONE\n\nThe end.\n";
  auto entries = matchTocPatterns(text, "eng");
  // Twelve chapters plus "PART II" make 13; the trailing "PART ONE" followed only by "The end." is
  // expected to yield no entry.
  ASSERT_EQ(entries.size(), 13u);
  EXPECT_EQ(entries[0].title, u"CHAPTER I");
  EXPECT_EQ(entries[6].title, u"PART II");
  EXPECT_EQ(entries[6].level, 0);
  EXPECT_EQ(entries[7].level, 1);
  // The offset of CHAPTER VII is checked against the text itself: its first 11 units must spell
  // the heading.
  EXPECT_EQ(text.substr(static_cast<std::size_t>(entries[7].charOffset), 11), u"CHAPTER VII");
}

// A heading followed directly by a non-blank line takes that line into its title, joined by a
// space; a blank line after the heading ("Chapter 4") or an indented prose line ("Chapter 5.")
// leaves it alone.
TEST(TocDetector, TwoLineTitles) {
  std::u16string joined = u"Chapter 3\nThe Storm\n\nRain fell.\n\nChapter 4\n\nThe Calm\n\nChapter 5.\n   It was late. Very.\n";
  EXPECT_EQ(titles(matchTocPatterns(joined, "eng")),
            (std::vector<std::u16string>{u"Chapter 3 The Storm", u"Chapter 4", u"Chapter 5."}));
  // The "\r" of a Windows line end never reaches the title.
  EXPECT_EQ(titles(matchTocPatterns(u"Chapter 3\r\nThe Storm\r\n\r\nRain.\r\n", "eng")),
            (std::vector<std::u16string>{u"Chapter 3 The Storm"}));
}

// The contents list ends in four newlines, three blank lines; the body repeats "CHAPTER I. One"
// one paragraph after its first occurrence.
TEST(TocDetector, PrintedContentsAreExcludedAndRunningHeadsDropped) {
  std::u16string text = u"Contents\n\n  CHAPTER I. One\n  CHAPTER II. Two\n  CHAPTER III. Three\n\n\n\n";
  std::u16string body = u"CHAPTER I. One\n\n" + paragraph(1) + u"\nCHAPTER I. One\n\n" + paragraph(2) +
                        u"\nCHAPTER II. Two\n\n" + paragraph(3) + u"\nCHAPTER III. Three\n\n" + paragraph(4);
  auto entries = matchTocPatterns(text + body, "eng");
  // The contents lines and the second "CHAPTER I. One" are both absent, leaving one entry per
  // chapter.
  ASSERT_EQ(titles(entries), (std::vector<std::u16string>{u"CHAPTER I. One", u"CHAPTER II. Two", u"CHAPTER III. Three"}));
  // The first entry is the body heading right after the contents block, so its offset equals the
  // block's length.
  EXPECT_EQ(entries[0].charOffset, static_cast<int>(text.size()));
  // When the printed contents hold the only headings, they are used.
  EXPECT_EQ(matchTocPatterns(text + paragraph(9), "eng").size(), 3u);
}

// The zone runs from "CONTENTS" through "I. One": 9 units for "CONTENTS\n" plus 7 for "I. One\n"
// give end 16, the start of the dash line.
TEST(TocDetector, SeparatorLineEndsAZone) {
  TextBody body = textBody(u"CONTENTS\nI. One\n-----\nCHAPTER I\n");
  auto zones = findTocZones(body);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_EQ(zones[0].start, 0);
  EXPECT_EQ(zones[0].end, 16);
}

// Only the text between the START and END markers forms the body; line offsets are shifted by
// baseOffset, the header's length.
TEST(TocDetector, GutenbergFrameIsCutAway) {
  std::u16string header = u"The Project Gutenberg eBook\n*** START OF THE PROJECT GUTENBERG EBOOK X ***\n";
  std::u16string text = header + u"CHAPTER I\n\nText.\n*** END OF THE PROJECT GUTENBERG EBOOK X ***\nCHAPTER II\n";
  TextBody body = textBody(text);
  EXPECT_EQ(body.baseOffset, static_cast<int>(header.size()));
  // The three lines are "CHAPTER I", the blank line and "Text."; the CHAPTER II after the END
  // marker is outside the body.
  EXPECT_EQ(body.lines.size(), 3u);
  auto entries = matchTocPatterns(text, "eng");
  ASSERT_EQ(entries.size(), 1u);
  // The one entry's offset is in raw-content coordinates, so it equals the header length rather
  // than 0.
  EXPECT_EQ(entries[0].charOffset, static_cast<int>(header.size()));
}

// "第二章" inside a prose sentence is not a heading; the line indented with two U+3000 spaces is, and
// its title drops the indent but keeps the inner U+3000.
TEST(TocDetector, ChineseHeadingsOnlyAtLineStart) {
  std::u16string text = u"第一章 起始\n正文。他读到第二章的时候睡着了。\n\u3000\u3000第二章\u3000风雨\n正文。\n第三回\n";
  EXPECT_EQ(titles(matchTocPatterns(text, "cmn")),
            (std::vector<std::u16string>{u"第一章 起始", u"第二章\u3000风雨", u"第三回"}));
}

// Each numeral sits alone on a line, framed by blank lines, before a numbered paragraph.
TEST(TocDetector, BareNumeralsMustMostlyRise) {
  auto withNumerals = [](std::initializer_list<const char16_t*> numerals) {
    std::u16string text;
    int i = 0;
    for (const char16_t* n : numerals) text += std::u16string(n) + u"\n\n" + paragraph(i++) + u"\n";
    return text;
  };
  EXPECT_EQ(titles(matchTocPatterns(withNumerals({u"1", u"2", u"3"}), "eng")),
            (std::vector<std::u16string>{u"1", u"2", u"3"}));
  // Inserting 5 between 1 and 2 breaks the rising run enough that no numeral heading is returned
  // at all.
  EXPECT_TRUE(matchTocPatterns(withNumerals({u"1", u"5", u"2", u"3"}), "eng").empty());
  // Roman numerals are accepted with or without a period, including the form "IIII", even when no
  // language is given.
  EXPECT_EQ(titles(matchTocPatterns(withNumerals({u"I.", u"II.", u"IIII", u"V"}), std::nullopt)),
            (std::vector<std::u16string>{u"I.", u"II.", u"IIII", u"V"}));
  EXPECT_EQ(matchTocPatterns(withNumerals({u"一", u"二", u"十一", u"二十三"}), "jpn").size(), 4u);
  // Indented numerals count only when centred (20 or more spaces) or written in kanji.
  EXPECT_TRUE(matchTocPatterns(withNumerals({u"   1", u"   2", u"   3"}), "eng").empty());
  EXPECT_EQ(matchTocPatterns(withNumerals({u"                    1", u"                    2", u"                    3"}), "eng").size(), 3u);
  EXPECT_EQ(matchTocPatterns(withNumerals({u"  一", u"  二", u"  三"}), "jpn").size(), 3u);
}

// A lowercase keyword is accepted for English but not for Spanish, and a title-case keyword needs
// a language at all.
TEST(TocDetector, CaseSensitivityFollowsTheLanguage) {
  std::u16string spanish = u"capítulo 1\n\nTexto.\n";
  EXPECT_TRUE(matchTocPatterns(spanish, "spa").empty());
  EXPECT_EQ(matchTocPatterns(u"chapter 1\n\nText.\n", "eng").size(), 1u);
  // Without a language, literal keywords are not used but the universal patterns are.
  EXPECT_TRUE(matchTocPatterns(u"Chapter 1\n\nText.\n", std::nullopt).empty());
  EXPECT_EQ(matchTocPatterns(u"CHAPTER IV\n\nText.\n", std::nullopt).size(), 1u);
}

// Candidates are short lines with blank lines around them; "The end came." counts, while the
// quoted line does not.
TEST(TocDetector, StructuralScanFindsFramedShortLines) {
  std::u16string text = paragraph(0) + u"\n\n\nTHE BEGINNING\n\n" + paragraph(1) + u"\n\nA Quiet Harbour\n\n" + paragraph(2) +
                        u"\n\n\nThe end came.\n\n" + paragraph(3) + u"\n\n\"Not a heading\"\n\n" + paragraph(4);
  EXPECT_EQ(titles(matchTocPatterns(text, "eng")),
            (std::vector<std::u16string>{u"THE BEGINNING", u"A Quiet Harbour", u"The end came."}));
  // Two candidates are not enough.
  std::u16string two = paragraph(0) + u"\n\n\nTHE BEGINNING\n\n" + paragraph(1) + u"\n\nA Quiet Harbour\n\n" + paragraph(2);
  // With only two framed short lines the layout scan gives nothing, where three were accepted
  // above.
  EXPECT_TRUE(matchTocPatterns(two, "eng").empty());
}

// A non-empty file list comes back unchanged; an empty one falls through to detection, which
// yields level 1, a UTF-8 title and offset 0.
TEST(TocDetector, FileListWinsOverDetection) {
  std::vector<BookTocEntry> own = {{1, "Cover", std::nullopt}, {2, "One", 40}};
  EXPECT_EQ(resolveToc(u"Chapter 1\n\nText.\n", own, "eng"), own);
  auto detected = resolveToc(u"Chapter 1\n\nText.\n", std::vector<BookTocEntry>{}, "eng");
  EXPECT_EQ(detected, (std::vector<BookTocEntry>{{1, "Chapter 1", 0}}));
}

// What the corpus books yield: language, number of entries, first titles.
struct CorpusBook {
  const char* file;
  const char* iso;
  // Inclusive bounds on the number of detected entries; books with uncertain heading counts get a
  // range.
  std::size_t minEntries;
  std::size_t maxEntries;
  // Prefixes of the first detected titles, in order; an empty list checks no titles.
  std::vector<const char*> firstTitles;
};

// ORLAVIN_CORPUS_DIR is supplied at build time; a leading UTF-8 byte-order mark is removed so that
// offsets count from the first character of the text.
std::u16string readCorpus(const char* name) {
  std::ifstream in(std::string(ORLAVIN_CORPUS_DIR) + "/" + name, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  return fromUtf8(bytes);
}

TEST(TocDetector, CorpusBooksYieldChapterLists) {
  const CorpusBook books[] = {
      {"en-alice-gutenberg.txt", "eng", 12, 12, {"CHAPTER I. Down the Rabbit-Hole", "CHAPTER II. The Pool of Tears"}},
      {"en-moby-dick-gutenberg.txt", "eng", 136, 160, {"CHAPTER 1. Loomings.", "CHAPTER 2. The Carpet-Bag."}},
      {"de-alice-gutenberg.txt", "deu", 12, 12, {"Erstes Kapitel", "Zweites Kapitel."}},
      {"fr-trois-mousquetaires-gutenberg.txt", "fra", 60, 70, {"CHAPITRE II", "CHAPITRE III L'AUDIENCE"}},
      {"fr-monte-cristo-1-gutenberg.txt", "fra", 25, 40, {"I", "II", "III"}},
      {"es-don-quijote-gutenberg.txt", "spa", 120, 130, {"PRÓLOGO", "Capítulo primero. Que trata de la condición y ejercicio del famoso hidalgo"}},
      {"it-pinocchio-gutenberg.txt", "ita", 36, 40, {"I.", "II."}},
      {"nl-goede-vaer-tromp-gutenberg.txt", "nld", 16, 25, {}},
      {"pt-quincas-borba-gutenberg.txt", "por", 180, 190, {"CAPITULO II", "CAPITULO III"}},
      {"ru-anna-karenina.txt", "rus", 200, 260, {"I", "II", "III"}},
      {"zh-hongloumeng-gutenberg.txt", "cmn", 120, 120, {"第一回\u3000甄士隱夢幻識通靈\u3000賈雨村風塵怀閨秀"}},
  };
  for (const CorpusBook& book : books) {
    SCOPED_TRACE(book.file);
    std::u16string raw = readCorpus(book.file);
    ASSERT_FALSE(raw.empty());
    // The language is detected from the text rather than taken from the table, so a misdetection
    // fails the book before its headings are checked.
    auto iso = detectIso639_3(raw);
    ASSERT_TRUE(iso.has_value());
    EXPECT_EQ(*iso, book.iso);
    auto entries = matchTocPatterns(raw, *iso);
    EXPECT_GE(entries.size(), book.minEntries);
    EXPECT_LE(entries.size(), book.maxEntries);
    for (std::size_t i = 0; i < book.firstTitles.size() && i < entries.size(); ++i)
      EXPECT_TRUE(toUtf8(entries[i].title).starts_with(book.firstTitles[i])) << toUtf8(entries[i].title);
    for (const auto& e : entries) {
      // Every offset points at the heading's first visible character.
      EXPECT_EQ(raw.substr(static_cast<std::size_t>(e.charOffset), e.title.size() > 4 ? 4 : e.title.size()),
                e.title.substr(0, 4));
    }
  }
}

}  // namespace
}  // namespace orlavin::text
