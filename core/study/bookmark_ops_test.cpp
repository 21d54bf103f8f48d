/*
 * Tests the bookmark helpers through their pure functions: which bookmark marks a place, the page
 * a bookmark opens, the entry's label and excerpt, and the fields left out of the create body. The
 * matching test drives a table of places against one fixed list; the others check direct
 * expectations.
 */
#include "core/study/bookmark_ops.h"

#include <gtest/gtest.h>

namespace orlavin::study {
namespace {

// Builds a bookmark of book "book" with only the fields these tests vary; the label defaults to
// absent.
Bookmark bookmark(std::string id, int page, std::optional<std::string> anchorText, std::optional<int> rawStart,
                  std::optional<std::string> label = std::nullopt) {
  Bookmark b;
  b.id = std::move(id);
  b.bookId = "book";
  b.page = page;
  b.anchorText = std::move(anchorText);
  b.rawStart = rawStart;
  b.label = std::move(label);
  return b;
}

// "ch1" and "ch2" share the anchor "Chapter", so only their offsets tell them apart. "old" has no
// offset and is therefore matched by its exact text at any offset. A page start that moved to 1250
// matches nothing, because offsets must be equal.
TEST(BookmarkOps, APageIsMarkedByTheRawOffsetOfItsFirstSentenceAndByTextOnlyForBookmarksWithoutOne) {
  // Two chapters open with the same line: only the offset tells them apart.
  const std::vector<Bookmark> list = {bookmark("ch2", 40, "Chapter", 9000), bookmark("old", 7, "It was late.", std::nullopt),
                                      bookmark("ch1", 3, "Chapter", 1200)};
  // `current` is the id the place should resolve to.
  struct Case {
    const char* name;
    ReadingPlace place;
    const char* current;  // nullptr: none
  } cases[] = {
      {"the first chapter's page", {"Chapter", 1200}, "ch1"},
      {"the second chapter's page", {"Chapter", 9000}, "ch2"},
      {"a third page opening with the same line", {"Chapter", 15000}, nullptr},
      {"a page whose start moved in a new layout", {"Paragraph 12", 1250}, nullptr},
      {"the old bookmark's text, wherever it is", {"It was late.", 777}, "old"},
      {"a text that only starts like it", {"It was late", 777}, nullptr},
      {"no anchor yet", {"", std::nullopt}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bookmark* found = findCurrentBookmark(list, c.place);
    // Ids are compared as strings, with the empty string standing for no bookmark.
    EXPECT_EQ(found ? found->id : std::string(), c.current ? std::string(c.current) : std::string());
    EXPECT_EQ(isPageBookmarked(list, c.place), c.current != nullptr);
    int marked = 0;
    // Every bookmark is checked on its own, so this catches a second bookmark claiming the same
    // place, which findCurrentBookmark would hide by stopping at the first.
    for (const auto& b : list) marked += isCurrentBookmark(b, c.place) ? 1 : 0;
    EXPECT_EQ(marked, c.current ? 1 : 0);
  }
}

TEST(BookmarkOps, AJumpUsesTheOffsetsPageInAReadyLayoutAndTheStoredPageOtherwise) {
  layout::PageIndex index;
  // Each page entry is built as {p, p * 10, p * 100}; with this index, offset 5150 resolves to
  // page 51.
  for (int p = 1; p <= 60; ++p) index.pages.push_back({p, p * 10, p * 100});
  const layout::PageIndex empty;
  EXPECT_EQ(resolveBookmarkPage(bookmark("a", 40, "x", 5150), &index), 51) << "the page holding offset 5150";
  EXPECT_EQ(resolveBookmarkPage(bookmark("b", 40, "x", std::nullopt), &index), 40) << "no offset: the stored page";
  // A null index stands for a layout that is not ready yet.
  EXPECT_EQ(resolveBookmarkPage(bookmark("c", 40, "x", 5150), nullptr), 40) << "no layout yet";
  EXPECT_EQ(resolveBookmarkPage(bookmark("d", 40, "x", 5150), &empty), 40) << "no pages yet";
}

TEST(BookmarkOps, TheEntryShowsItsLabelOrItsStoredPageAndAnExcerptOfEightyCharacters) {
  // The translated pattern puts the number first, which shows the placeholder is replaced wherever
  // it stands.
  const auto translate = [](std::string_view key) { return key == "bookmarks.page" ? std::string("{page} ページ") : std::string(key); };
  EXPECT_EQ(getBookmarkLabel(std::string("Chapter two"), 40, translate), "Chapter two");
  EXPECT_EQ(getBookmarkLabel(std::nullopt, 40, translate), "40 ページ");
  EXPECT_EQ(getBookmarkLabel(std::string(" \t"), 40, translate), "40 ページ") << "a blank label is none";
  // An empty translator falls back to the built-in "Page {page}".
  EXPECT_EQ(getBookmarkLabel(std::nullopt, 3, {}), "Page 3");

  EXPECT_FALSE(bookmarkExcerpt(std::nullopt));
  EXPECT_FALSE(bookmarkExcerpt(std::string()));
  EXPECT_EQ(bookmarkExcerpt(std::string("Short.")), "Short.");
  // Characters, not bytes or UTF-16 units: an astral character counts once and is never cut.
  std::string long_;
  // 79 two-byte "é" make the emoji the 80th character, so the excerpt ends right after it and
  // drops "tail".
  for (int i = 0; i < 79; ++i) long_ += "é";
  EXPECT_EQ(bookmarkExcerpt(long_ + "😀tail"), long_ + "😀");
}

TEST(BookmarkOps, TheCreateRequestLeavesOutWhatIsAbsent) {
  const ReadingPlace here{"It was late.", 120};
  const auto body = [](int page, const ReadingPlace& place, std::optional<std::string> label) {
    // The body goes through the request's JSON form, so the expectations cover which fields the
    // sent body leaves out.
    return api::bookmarks::createBody(buildCreateBookmarkBody(page, place, label));
  };
  EXPECT_EQ(body(4, here, "Mine"),
            (nlohmann::json{{"page", 4}, {"label", "Mine"}, {"anchorText", "It was late."}, {"rawStart", 120}}));
  EXPECT_EQ(body(4, here, "  "), (nlohmann::json{{"page", 4}, {"anchorText", "It was late."}, {"rawStart", 120}}))
      << "a blank label is none";
  // ReadingPlace{} has an empty anchor text and no raw start, so only the page remains.
  EXPECT_EQ(body(1, ReadingPlace{}, std::nullopt), (nlohmann::json{{"page", 1}})) << "no anchor service";
}

}  // namespace
}  // namespace orlavin::study
