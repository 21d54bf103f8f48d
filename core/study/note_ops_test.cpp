/*
 * Checks the note helpers against small built fixtures: a two-page layout whose raw offsets differ
 * from display positions, notes placed on it by word, and tables of inputs with expected outputs.
 * The segment test renders each paragraph as text with "[id:text]" runs so overlaps read at a
 * glance, and the render helper also checks that runs leave no gaps. The other tests cover page
 * resolution, grouping by day and by chapter, the share card's numeral, quote, date and file name,
 * ISO time parsing, editor defaults and payload validation.
 */
#include "core/study/note_ops.h"

#include <gtest/gtest.h>

#include "core/layout/layout_test_support.h"
#include "core/text/paragraphs.h"
#include "core/text/text_chars.h"

namespace orlavin::study {
namespace {

using layout::testing::cached;

// A page 2 of two paragraphs after a page 1. Each sentence's raw text carries two units the
// display drops ("##"), so a display position taken for a raw offset lands elsewhere.
struct PageFixture {
  // Sentence 0 is the only one not handed to page 2 below, so a note starting in it begins before
  // that page.
  std::vector<text::CachedSentence> sentences = cached({{u"Before it all. ", 0, false, u"##"},
                                                        {u"Alpha beta gamma. ", 1, false, u"##"},
                                                        {u"Delta epsilon zeta. ", 1, false, u"##"},
                                                        {u"Eta theta iota.", 2, false, u"##"}},
                                                       {1, 2, 2, 2});
  // Page 2 holds sentences 1 to 3; value() relies on buildPage succeeding for these inputs.
  layout::Page page = layout::buildPage(2, {sentences[1], sentences[2], sentences[3]}).value();
  // The segment test expects two paragraphs here: "Alpha beta gamma. Delta epsilon zeta. " and
  // "Eta theta iota.".
  std::vector<text::ClassifiedParagraph> paragraphs = text::buildClassifiedParagraphs(page.sentences);

  // The raw offset of the first occurrence of `word` in the book.
  int raw(std::u16string_view word) const {
    // Searches display text but adds the sentence's rawStart, so the result is a raw offset that
    // counts the "##" units the display drops.
    for (const auto& s : sentences) {
      if (auto at = s.displayText.find(word); at != std::u16string::npos) return s.rawStart + static_cast<int>(at);
    }
    // ADD_FAILURE marks the test failed but lets it go on; the -1 then gives a note that
    // buildNotePayload-style checks would count as a negative offset.
    ADD_FAILURE() << "no such word";
    return -1;
  }
  // A note over `from` … the end of `to`.
  Note note(std::string id, std::u16string_view from, std::u16string_view to) const {
    Note n;
    n.id = std::move(id);
    n.page = 2;
    n.startOffset = raw(from);
    // The end is exclusive: the start of `to` plus its length, so the note covers `to` in full, as
    // long as `to` lies inside one sentence.
    n.endOffset = raw(to) + static_cast<int>(to.size());
    return n;
  }
};

// The paragraph as text with each note run written "[id:text]".
std::string render(std::u16string_view paragraph, const std::vector<NoteSpan>& spans, const std::vector<Note>& notes) {
  std::string out;
  int expected = 0;
  for (const auto& s : spans) {
    EXPECT_EQ(s.start, expected) << "runs cover the paragraph without gaps";
    expected = s.end;
    const std::string piece = text::toUtf8(paragraph.substr(s.start, s.end - s.start));
    out += s.note ? "[" + notes[*s.note].id + ":" + piece + "]" : piece;
  }
  EXPECT_EQ(expected, static_cast<int>(paragraph.size()));
  return out;
}

// Notes are taken by where they start on the page, and each shows only from the end of the runs
// already shown: B starts at "gamma" inside A's "beta gamma" and keeps just ". Delta", while a
// note wholly inside another shows nothing.
TEST(NoteOps, OverlappingNotesLetTheOneStartingFirstKeepTheSharedPart) {
  const PageFixture f;
  ASSERT_EQ(f.paragraphs.size(), 2u);
  Note noOffsets;
  noOffsets.id = "old";
  noOffsets.page = 2;
  struct Case {
    const char* name;
    std::vector<Note> notes;
    std::string first, second;  // the two paragraphs
  } cases[] = {
      {"a later note shows only past the earlier one",
       {f.note("B", u"gamma", u"Delta"), f.note("A", u"beta", u"gamma")},
       "Alpha [A:beta gamma][B:. Delta] epsilon zeta. ",
       "Eta theta iota."},
      {"a note inside another is hidden by it",
       {f.note("A", u"beta", u"epsilon"), f.note("B", u"gamma", u"Delta")},
       "Alpha [A:beta gamma. Delta epsilon] zeta. ",
       "Eta theta iota."},
      {"on equal starts the earlier in the list wins",
       {f.note("A", u"beta", u"beta"), f.note("B", u"beta", u"gamma")},
       "Alpha [A:beta][B: gamma]. Delta epsilon zeta. ",
       "Eta theta iota."},
      {"a note across paragraphs is cut at the break",
       {f.note("A", u"zeta", u"theta")},
       "Alpha beta gamma. Delta epsilon [A:zeta. ]",
       "[A:Eta theta] iota."},
      {"a note from the page before shows from the page's start",
       {f.note("A", u"all", u"beta")},
       "[A:Alpha beta] gamma. Delta epsilon zeta. ",
       "Eta theta iota."},
      {"a note without offsets underlines nothing", {noOffsets}, "Alpha beta gamma. Delta epsilon zeta. ", "Eta theta iota."},
  };
  // Both paragraphs are rendered for every case, so a note must also leave the paragraph it does
  // not reach untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& p0 = f.paragraphs[0];
    const auto& p1 = f.paragraphs[1];
    EXPECT_EQ(render(p0.display, buildNoteSegments(p0.display, p0.pageDisplayStart, &f.page, c.notes), c.notes), c.first);
    EXPECT_EQ(render(p1.display, buildNoteSegments(p1.display, p1.pageDisplayStart, &f.page, c.notes), c.notes), c.second);
  }
  const std::vector<Note> one = {f.note("A", u"beta", u"gamma")};
  // With a null page no note is mapped, even one that overlaps the paragraph.
  EXPECT_EQ(buildNoteSegments(f.paragraphs[0].display, 0, nullptr, one),
            (std::vector<NoteSpan>{{0, static_cast<int>(f.paragraphs[0].display.size()), std::nullopt}}))
      << "without a page the paragraph is one plain run";
  // An empty paragraph yields no runs at all, not one empty plain run.
  EXPECT_TRUE(buildNoteSegments(u"", 0, &f.page, one).empty());
}

TEST(NoteOps, ANoteIsOnItsOffsetsPageOrWithoutOffsetOnItsStoredPage) {
  // Offset 120 lies between the entries' third values 100 and 250, which is how made12 resolves to
  // page 2 and not its stored page 12.
  const layout::PageIndex index{{{1, 0, 0}, {2, 4, 100}, {3, 9, 250}}};
  Note made12;  // made on page 12 of an older layout
  made12.id = "moved";
  made12.page = 12;
  made12.startOffset = 120;
  made12.endOffset = 130;
  Note old;
  old.id = "old";
  old.page = 3;
  const std::vector<Note> notes = {made12, old};

  EXPECT_EQ(resolveNotePage(made12, &index), 2);
  EXPECT_EQ(resolveNotePage(old, &index), std::nullopt) << "no offset: no page to show";
  EXPECT_EQ(resolveNotePage(made12, nullptr), std::nullopt);
  const layout::PageIndex empty;
  EXPECT_EQ(resolveNotePage(made12, &empty), std::nullopt);

  auto ids = [&](int page) {
    std::vector<std::string> out;
    for (const auto& n : filterNotesForPage(notes, index, page)) out.push_back(n.id);
    return out;
  };
  EXPECT_EQ(ids(2), std::vector<std::string>{"moved"});
  EXPECT_EQ(ids(3), std::vector<std::string>{"old"});
  // A note with an offset is found only on its offset's page, so asking for page 12 gets nothing.
  EXPECT_TRUE(ids(12).empty()) << "the stored page of a note with an offset is history";
}

// updatedAt defaults to empty so that ordering within a group falls back to createdAt.
Note timed(std::string id, std::string createdAt, std::string updatedAt = "") {
  Note n;
  n.id = std::move(id);
  n.createdAt = std::move(createdAt);
  n.updatedAt = std::move(updatedAt);
  return n;
}

TEST(NoteOps, TimeGroupsFollowTheLocalDayAndTheInterfaceLocale) {
  // In UTC "late" and "morning" share March 1, with "morning" first because it changed on March 5.
  // Tokyo (UTC+9) moves "late" to 08:30 on March 2, next to "night". New York (UTC-5) puts all
  // three on March 1.
  const std::vector<Note> notes = {
      timed("late", "2026-03-01T23:30:00Z", "2026-03-01T23:30:00Z"),
      timed("night", "2026-03-02T00:30:00.250Z"),
      timed("morning", "2026-03-01T10:00:00+00:00", "2026-03-05T08:00:00Z"),
      timed("garbled", "yesterday"),
  };
  struct Group {
    std::string key, heading;
    std::vector<std::string> ids;
    bool operator==(const Group&) const = default;
  };
  struct Case {
    const char* locale;
    const char* zone;
    std::vector<Group> groups;
  } cases[] = {
      {"en", "UTC",
       {{"2026-03-02", "March 2, 2026", {"night"}},
        {"2026-03-01", "March 1, 2026", {"morning", "late"}},
        {"", "", {"garbled"}}}},
      {"de", "Asia/Tokyo",
       {{"2026-03-02", "2. März 2026", {"night", "late"}},
        {"2026-03-01", "1. März 2026", {"morning"}},
        {"", "", {"garbled"}}}},
      {"zh-HK", "America/New_York",
       {{"2026-03-01", "2026年3月1日", {"morning", "night", "late"}}, {"", "", {"garbled"}}}},
      {"fr", "UTC",
       {{"2026-03-02", "2 mars 2026", {"night"}},
        {"2026-03-01", "1 mars 2026", {"morning", "late"}},
        {"", "", {"garbled"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.zone);
    std::vector<Group> got;
    for (const auto& g : groupNotesByTime(notes, c.locale, c.zone)) {
      Group out{g.key, g.heading, {}};
      for (const auto& n : g.notes) out.ids.push_back(n.id);
      got.push_back(out);
    }
    ASSERT_EQ(got.size(), c.groups.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, c.groups[i].key);
      EXPECT_EQ(got[i].heading, c.groups[i].heading);
      EXPECT_EQ(got[i].ids, c.groups[i].ids);
    }
  }
  // Every Chinese variant maps to "zh-CN", which is why "zh-HK" above is headed "2026年3月1日"; other
  // locales pass through unchanged.
  const std::pair<const char*, const char*> locales[] = {
      {"zh", "zh-CN"}, {"zh-HK", "zh-CN"}, {"zh-TW", "zh-CN"}, {"ja", "ja"}, {"en", "en"}};
  for (const auto& [given, used] : locales) EXPECT_EQ(noteDateLocale(given), used) << given;
}

TEST(NoteOps, ChapterGroupsFollowTheSentenceHoldingTheStartAndKeepUnmatchedNotesLast) {
  const PageFixture f;  // sentences 0…3; chapters at sentences 1 and 3
  // Given in reverse table order on purpose: the groups still come out by sentence index, "1"
  // before "3".
  const std::vector<text::TocEntry> toc = {{"Second", 1, 3}, {"First", 1, 1}};
  auto at = [&](std::string id, std::u16string_view word, std::string updated) {
    Note n = f.note(std::move(id), word, word);
    n.createdAt = "2026-01-01T00:00:00Z";
    n.updatedAt = std::move(updated);
    return n;
  };
  Note noOffset = timed("no-offset", "2026-01-01T00:00:00Z");
  // "theta" is in sentence 3 (Second); "Alpha" is in sentence 1 (First); "zeta" is in sentence 2,
  // whose nearest entry at or before it is sentence 1 (First); "Before" is in sentence 0, before
  // any entry, so unsorted.
  const std::vector<Note> notes = {
      at("theta", u"theta", "2026-01-02T00:00:00Z"), at("alpha", u"Alpha", "2026-01-03T00:00:00Z"),
      at("before", u"Before", "2026-01-04T00:00:00Z"), noOffset,
      at("zeta", u"zeta", "2026-01-05T00:00:00Z"),
  };
  const auto groups = groupNotesByChapter(notes, f.sentences, toc, "Unsorted");
  std::vector<std::tuple<std::string, std::string, std::vector<std::string>>> got;
  for (const auto& g : groups) {
    std::vector<std::string> ids;
    for (const auto& n : g.notes) ids.push_back(n.id);
    got.emplace_back(g.key, g.heading, ids);
  }
  // Within First, "zeta" (changed January 5) comes before "alpha" (January 3); unsorted orders
  // "before" (January 4) before "no-offset", which falls back to its January 1 creation time.
  const decltype(got) expected = {{"1", "First", {"zeta", "alpha"}},
                                  {"3", "Second", {"theta"}},
                                  {"unsorted", "Unsorted", {"before", "no-offset"}}};
  EXPECT_EQ(got, expected);
  // Without sentences no offset can be matched, so all five notes land in the single unsorted
  // group.
  EXPECT_EQ(groupNotesByChapter(notes, {}, toc, "U").size(), 1u) << "without sentences every note is unsorted";
}

TEST(NoteOps, TheCardPrintsThePageAsARomanNumeralWithinOneTo3999) {
  // 0 and -7 clamp up to 1 ("I") and 4000 clamps down to 3999.
  const std::pair<int, const char*> cases[] = {{0, "I"},      {-7, "I"},      {1, "I"},      {4, "IV"},
                                               {9, "IX"},     {14, "XIV"},    {40, "XL"},    {90, "XC"},
                                               {400, "CD"},   {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"}, {4000, "MMMCMXCIX"}};
  for (const auto& [page, numeral] : cases) EXPECT_EQ(romanPageNumeral(page), numeral) << page;
}

TEST(NoteOps, TheCardQuoteIsCutTo240CharactersAndOpensInCapitals) {
  // "read it slowly " is 15 units, so 20 repeats fill exactly 300.
  std::u16string long300;
  while (long300.size() < 300) long300 += u"read it slowly ";
  long300.resize(300);
  // Character 240 falls right after a space: the cut is trimmed before the ellipsis.
  ASSERT_EQ(long300[239], u' ');
  // Cut at 240 keeps characters 0 to 239; trimming drops the space at 239, leaving 0 to 238, then
  // "read" becomes "READ", giving "READ" plus the 235 characters from 4 to 238 plus the ellipsis.
  const std::u16string cut300 = u"READ" + long300.substr(4, 235) + u"\u2026";

  // The emoji is one code point but two UTF-16 units, so a cut at 240 code points keeps it whole
  // and drops "yz"; the 239 x's are the opening letter run and become capitals.
  std::u16string emoji(239, u'x');
  emoji += u"\U0001F600yz";  // 242 characters, 243 units

  const std::pair<std::u16string, std::u16string> cases[] = {
      {long300, cut300},
      {std::u16string(240, u'b'), std::u16string(240, u'B')},  // at the limit: not cut
      {emoji, std::u16string(239, u'X') + u"\U0001F600\u2026"},  // a character is a code point
      {u"\u201cHello,\u201d she said.", u"\u201cHello,\u201d she said."},  // opens with a quotation mark
      {u"\u00e9lan vital", u"\u00c9LAN vital"},
      {u"it's late", u"IT's late"},
      {u"", u""},
  };
  for (const auto& [passage, quoted] : cases) {
    EXPECT_EQ(text::toUtf8(cutShareQuote(passage)), text::toUtf8(quoted)) << text::toUtf8(passage);
  }
}

TEST(NoteOps, CardDateAndFileNameAreReadableAndSafe) {
  EXPECT_EQ(shareCardDate("2026-03-01T23:30:00Z", "UTC"), "2026.03.01");
  // Tokyo is nine hours ahead, so 23:30 UTC on March 1 is already March 2 there.
  EXPECT_EQ(shareCardDate("2026-03-01T23:30:00Z", "Asia/Tokyo"), "2026.03.02");
  EXPECT_EQ(shareCardDate("soon", "UTC"), "");
  EXPECT_EQ(shareCardFileName("3f2a9c1e-77aa-4b1c"), "orlavin-note-3f2a9c1e.png");
  // The first eight characters of "temp_0a1b2c3d" are "temp_0a1"; the underscore is kept.
  EXPECT_EQ(shareCardFileName("temp_0a1b2c3d"), "orlavin-note-temp_0a1.png");
  // Dots and slashes are removed before the eight characters are taken: taking first would leave
  // "../../x/" and so only "x", not "xy".
  EXPECT_EQ(shareCardFileName("../../x/y"), "orlavin-note-xy.png") << "no path can be named through the id";
}

TEST(NoteOps, IsoTimesAreReadWithTheirOffsets) {
  // "-0130" means local time is 1 h 30 behind UTC, so local midnight is 01:30 UTC, 5,400,000 ms;
  // February 30, hour 24 and trailing text are each rejected rather than rolled over or ignored.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01T00:00:01.5Z", 1500},
      {"1970-01-01T01:00:00+01:00", 0},
      {"1970-01-01T00:00:00-0130", 5'400'000},
      {"1970-01-02", 86'400'000},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"2026-01-01T24:00:00Z", std::nullopt},
      {"2026-01-01T00:00:00Zjunk", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, millis] : cases) EXPECT_EQ(parseIsoMillis(text), millis) << text;
}

TEST(NoteOps, TheEditorStartsFromTheNoteAndSavesOnlyWithSomeText) {
  const auto fresh = getNoteEditDefaults(nullptr);
  EXPECT_EQ(std::tie(fresh.title, fresh.note, fresh.color), std::make_tuple(std::string(), std::string(), std::string("yellow")));
  Note n;
  n.title = "T";
  n.note = "body";
  n.color = "blue";
  const auto existing = getNoteEditDefaults(&n);
  EXPECT_EQ(std::tie(existing.title, existing.note, existing.color),
            std::make_tuple(std::string("T"), std::string("body"), std::string("blue")));

  const std::tuple<const char*, const char*, bool> cases[] = {
      {"", "", false}, {"  \n", "\t ", false}, {"Title", "", true}, {"", "  a thought ", true}};
  for (const auto& [title, body, can] : cases) EXPECT_EQ(canSaveNote(title, body), can) << title << "|" << body;

  EXPECT_EQ(resolveNoteColor("pink"), "#d946a8");
  EXPECT_EQ(resolveNoteColor("#123456"), "#123456");
}

TEST(NoteOps, ThePayloadTakesTheSelectionAndRefusesARangePointingNowhere) {
  // The draft's empty colour falls back to "yellow", and the page is taken from the argument, not
  // from the draft.
  auto made = buildNotePayload("book", 12, {"passage", 10, 17, "text", "", ""});
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->color, "yellow");
  EXPECT_EQ(made->page, 12);
  EXPECT_EQ(made->startOffset, 10);
  EXPECT_EQ(made->endOffset, 17);
  EXPECT_EQ(made->highlightedText, "passage");

  // Refused: a start without an end, an end without a start, a negative start, and an end before
  // the start (9 then 4).
  const std::pair<std::optional<int>, std::optional<int>> refused[] = {{10, std::nullopt}, {std::nullopt, 4}, {-1, 3}, {9, 4}};
  for (const auto& [start, end] : refused) {
    auto r = buildNotePayload("book", 1, {"p", start, end, "", "", "green"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ErrorCode::InvalidArgument);
  }
  // A draft with neither offset is accepted, for a note that points at no range.
  EXPECT_TRUE(buildNotePayload("book", 1, {"p", std::nullopt, std::nullopt, "", "", "green"}).ok());
}

}  // namespace
}  // namespace orlavin::study
