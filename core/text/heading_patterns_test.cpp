/*
 * Tests the heading-pattern tables by classifying sample lines per language code as volume level,
 * chapter level or no heading, and by pinning table sizes, entry expansion, the
 * language-independent pattern sets and the table-of-contents markers. levelFor tries the volume
 * patterns for the code first, so a line that would match both a volume and a chapter pattern
 * counts as volume level. The exact size checks mean that adding or removing a table row or marker
 * requires updating the numbers here.
 */
#include "core/text/heading_patterns.h"

#include <gtest/gtest.h>

#include <set>

#include "core/text/text_chars.h"

namespace orlavin::text {
namespace {

// Returns true at the first pattern that matches; an empty list gives false.
bool anyMatches(const PatternList& list, std::u16string_view line) {
  for (const LinePattern* p : list)
    if (p->matches(line)) return true;
  return false;
}

// 0 volume-level, 1 chapter-level, -1 no heading, in the order detection tries them.
int levelFor(std::string_view code, std::u16string_view line) {
  if (anyMatches(getVolumePatterns(code), line)) return 0;
  // Universal patterns are tried only after the volume check has failed, so they can only yield
  // chapter level; this is why the "xxx" row expects 1 for "PART III" rather than 0.
  if (anyMatches(getChapterPatterns(code), line) || anyMatches(getUniversalPatterns(), line)) return 1;
  return -1;
}

// One expectation: the code is passed straight to the pattern getters, and level uses the 0 / 1 /
// -1 encoding of levelFor.
struct HeadingRow {
  const char* code;
  std::u16string line;
  int level;
};

// Headings as they stand in the corpus books and in printed books of each language.
const HeadingRow kRows[] = {
    {"eng", u"CHAPTER 1. Loomings.", 1},
    {"eng", u"CHAPTER XII.", 1},
    {"eng", u"chapter 1", 1},
    {"eng", u"PART II", 0},
    {"eng", u"Part the Second", 0},
    {"eng", u"PART ONE", -1},
    {"eng", u"BOOK I. (_Folio_), CHAPTER I. (_Sperm Whale_).", 0},
    {"eng", u"Epilogue", 1},
    {"eng", u"ACT III", 1},
    {"eng", u"Stave One", 1},
    {"eng", u"Chapterhouse", -1},
    {"deu", u"Erstes Kapitel", 1},
    {"deu", u"Zweites Kapitel.", 1},
    {"deu", u"ERSTER TEIL", -1},
    {"deu", u"Erster Teil", -1},
    {"deu", u"Teil III", 0},
    {"deu", u"Prolog im Himmel", 1},
    {"fra", u"CHAPITRE II", 1},
    {"fra", u"CHAPITRE III L'AUDIENCE", 1},
    {"fra", u"Livre premier", 0},
    {"fra", u"TOME II", 0},
    {"fra", u"Tome II (1844)", -1},
    {"fra", u"ÉPILOGUE", 1},
    {"spa", u"Capítulo primero. Que trata de la condición", 1},
    {"spa", u"Capítulo II. Que trata de la primera salida", 1},
    {"spa", u"capítulo 1", -1},
    {"spa", u"PRIMERA PARTE", 0},
    {"spa", u"TERCERA PARTE", 1},
    {"spa", u"PRÓLOGO", 1},
    {"ita", u"CAPITOLO PRIMO", 1},
    {"ita", u"Capitolo III", 1},
    {"ita", u"Parte I.", 0},
    {"ita", u"Parte Iacopo", -1},
    {"ita", u"Inferno • Canto XXXIV", 1},
    {"por", u"CAPITULO II", 1},
    {"por", u"Capítulo 3", 1},
    {"por", u"LIVRO I", 0},
    {"nld", u"Hoofdstuk 2", 1},
    {"nld", u"EERSTE HOOFDSTUK", 1},
    {"nld", u"HOOFDSTUK I", -1},
    {"nld", u"Deel II", 0},
    {"rus", u"Глава 5", 1},
    {"rus", u"Часть первая", 0},
    {"rus", u"ЧАСТЬ ПЕРВАЯ", -1},
    {"rus", u"Эпилог", 1},
    {"cmn", u"第一回\u3000甄士隱夢幻識通靈\u3000賈雨村風塵怀閨秀", 1},
    {"cmn", u"第一二零回", 1},
    {"cmn", u"第三卷", 0},
    {"cmn", u"第一回甄士隱", -1},
    {"cmn", u"序 章", 1},
    {"cmn", u"他說第一章", -1},
    {"jpn", u"第１章 始まり", 1},
    {"jpn", u"第二部", 0},
    {"jpn", u"プロローグ", 1},
    {"kor", u"제1장 시작", 1},
    {"kor", u"3화", 1},
    {"kor", u"제2부", 0},
    {"swe", u"FÖRSTA KAPITLET", 1},
    {"swe", u"Del II", 0},
    {"pol", u"KSIĘGA PIERWSZA", 1},
    {"pol", u"Księga pierwsza.", 0},
    {"pol", u"Rozdział 1", 1},
    {"fin", u"Ensimmäinen runo", 1},
    {"fin", u"Luku 4", 1},
    {"ron", u"Partea II", 0},
    {"ron", u"Capitolul 1", 1},
    {"dan", u"Del 2", 1},
    {"tur", u"Kısım 2", 0},
    {"tur", u"BÖLÜM 4", 1},
    {"ell", u"Μέρος Πρώτο", 0},
    {"arb", u"الفصل الأول", 1},
    {"hin", u"अध्याय 1", 1},
    {"tha", u"บทที่ 1", 1},
    {"vie", u"CHƯƠNG 1", 1},
    {"hms", u"Chapter 1", -1},   // an empty row: only the universal patterns apply
    {"hms", u"CHAPTER IV", 1},
    {"xxx", u"PART III", 1},     // a code without a row: universal patterns only
};

// Every row is checked even after one fails; the message prints the line as UTF-8 so rows in
// non-Latin scripts stay readable.
TEST(HeadingPatterns, RowsMatchRealHeadings) {
  for (const HeadingRow& row : kRows)
    EXPECT_EQ(levelFor(row.code, row.line), row.level) << row.code << " " << toUtf8(row.line);
}

TEST(HeadingPatterns, TableHasEveryRow) {
  // Counts are exact: adding one language row to the chapter table means changing 80 to 81 here.
  EXPECT_EQ(chapterKeywordRows().size(), 80u);
  EXPECT_EQ(volumeKeywordRows().size(), 26u);
  EXPECT_EQ(universalPatternSources().size(), 2u);
  EXPECT_EQ(getTocMarkers().size(), 13u);
  // Copying into a set drops repeated codes, so 57 is the number of distinct case-insensitive
  // languages.
  EXPECT_EQ(std::set<std::string_view>(caseInsensitiveLangs().begin(), caseInsensitiveLangs().end()).size(), 57u);
  std::set<std::string_view> codes;
  for (const LanguageRow& row : chapterKeywordRows()) {
    // insert().second is false when the code appeared in an earlier row; the same set is reused
    // below to check the volume rows.
    EXPECT_TRUE(codes.insert(row.code).second) << "duplicate row " << row.code;
    EXPECT_LE(row.entries.size(), 23u) << row.code;
    // Each entry of a row compiles to exactly one chapter pattern for that code, so the two counts
    // must agree.
    EXPECT_EQ(getChapterPatterns(row.code).size(), row.entries.size());
  }
  // A language with only a volume row and no chapter row fails here.
  for (const LanguageRow& row : volumeKeywordRows()) EXPECT_TRUE(codes.count(row.code)) << row.code;
}

TEST(HeadingPatterns, EntryFormsCompileAsDescribed) {
  PatternKind kind;
  // A plain string becomes a Keyword pattern: the quoted literal at line start, followed by white
  // space or end of line, which is why "Chapterhouse" expects -1.
  EXPECT_EQ(expandEntry(PatternEntry(u"Chapter"), &kind), u"^(?:\\QChapter\\E)(?:\\s+|$)");
  EXPECT_EQ(kind, PatternKind::Keyword);
  // With the third field set to "X", the number may not be followed by that text, and it must end
  // at a separator or at the end of the line; this form is Structural.
  EXPECT_EQ(expandEntry(PatternEntry(NumberedKeyword{u"Tome", {}, u"X"}), &kind),
            u"^(?:Tome\\s+(?:[IVXLCDM]+|\\d+)(?!X)(?=[\\s.,;:)\\-]|$))");
  EXPECT_EQ(kind, PatternKind::Structural);
  // A string containing a placeholder such as {CN_NUM} is Structural, even though it is written as
  // plain text; the expansion itself is not checked.
  expandEntry(PatternEntry(u"第{CN_NUM}回"), &kind);
  EXPECT_EQ(kind, PatternKind::Structural);
}

TEST(HeadingPatterns, UndetectedLanguageUsesStructuralPatternsOnly) {
  // The cross-language list holds only structural patterns, so the literal English keyword is
  // absent while the numbered Spanish form matches.
  EXPECT_FALSE(anyMatches(getAllChapterPatterns(), u"Chapter 1 begins"));  // "Chapter" is a literal keyword
  EXPECT_TRUE(anyMatches(getAllChapterPatterns(), u"Capítulo II"));
  for (const LinePattern* p : getAllChapterPatterns()) EXPECT_EQ(p->kind(), PatternKind::Structural);
  std::set<std::pair<std::u16string, bool>> seen;
  // A source may appear twice only with different case sensitivity; an exact duplicate pair fails
  // the emplace.
  for (const LinePattern* p : getAllVolumePatterns()) EXPECT_TRUE(seen.emplace(p->source(), p->caseInsensitive()).second);
}

TEST(HeadingPatterns, MarkersMatchWholeTitleLines) {
  // Markers accept the bare title with an optional trailing period, and reject the same word
  // followed by more text.
  const std::pair<std::u16string, bool> cases[] = {{u"Contents", true},          {u"CONTENTS.", true},
                                                   {u"Table des matières", true}, {u"Índice general", true},
                                                   {u"INDICE", true},             {u"Содержание", true},
                                                   {u"Contents of the box", false}, {u"Inhalt und Form", false}};
  for (const auto& [line, match] : cases) EXPECT_EQ(anyMatches(getTocMarkers(), line), match) << toUtf8(line);
}

}  // namespace
}  // namespace orlavin::text
