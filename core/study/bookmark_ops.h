#pragma once
// Bookmarks: which bookmark marks the position shown, the page a bookmark opens in the current
// layout, the texts its entry shows, and the bookmarks repository's calls with their log lines.
//
// A bookmark stores the raw offset of the first sentence of the page it was made on (its
// place in any layout), with that sentence's anchor text and the page number of the moment
// for display and as fallbacks.
//
// Failures of the cloud and the local store are logged here with the operation's tag and
// handed back as errors; the callers decide what the user sees. Coroutines run on the core
// loop (the repository's thread).

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "bridge/commands.gen.h"
#include "core/api/bookmarks_api.h"
#include "core/base/result.h"
#include "core/layout/page.h"
#include "core/sync/bookmarks_repository.h"

namespace orlavin::study {

using api::Bookmark;

// Where the reader is: the anchor service's anchor text (empty when none) and raw start.
struct ReadingPlace {
  std::string anchorText;
  std::optional<int> rawStart;
};

// Whether `bookmark` marks `place`. A bookmark with a raw offset does when the offset equals
// the place's raw start: pages often begin with the same line ("Chapter 2", "* * *"), so the
// text alone would claim bookmarks made elsewhere in the book. A bookmark without one (made
// before raw offsets were stored) does when its anchor text equals the place's exactly. An
// empty place is marked by none.
bool isCurrentBookmark(const Bookmark& bookmark, const ReadingPlace& place);

// The first bookmark in list order that marks `place`; nothing when none does.
const Bookmark* findCurrentBookmark(std::span<const Bookmark> bookmarks, const ReadingPlace& place);
bool isPageBookmarked(std::span<const Bookmark> bookmarks, const ReadingPlace& place);

// The page the bookmark opens: with a ready layout's index (non-null and not empty) and a raw
// offset, the page holding the offset; otherwise the stored page. Logs the bookmark, both
// pages and the index length.
int resolveBookmarkPage(const Bookmark& bookmark, const layout::PageIndex* index);

// The entry's title: the label when it holds more than blanks, otherwise "bookmarks.page"
// with the stored page.
std::string getBookmarkLabel(const std::optional<std::string>& label, int page,
                             const std::function<std::string(std::string_view)>& translate);

inline constexpr std::size_t kBookmarkExcerptChars = 80;
// The anchor text's first kBookmarkExcerptChars characters (code points); nothing without
// anchor text.
std::optional<std::string> bookmarkExcerpt(const std::optional<std::string>& anchorText);

bridge::Bookmark toBridgeBookmark(const Bookmark& bookmark);

// The create request of a bookmark on `page` at `place`: a blank label, an empty anchor text
// and an absent raw start are left out of it.
api::NewBookmark buildCreateBookmarkBody(int page, const ReadingPlace& place, const std::optional<std::string>& label);

// ---- repository calls with their log lines --------------------------------------------------

// Every bookmark of the book ("[bookmarkOps] load non-ok" with the book id and status, 0 for
// a failure without one).
asio::awaitable<Result<std::vector<Bookmark>>> fetchBookmarks(sync::HybridBookmarksRepository& repository,
                                                              std::string bookId);
// ("[bookmarkOps] create non-ok" with the book id and status.)
asio::awaitable<Result<Bookmark>> createBookmark(sync::HybridBookmarksRepository& repository, std::string bookId,
                                                 int page, ReadingPlace place, std::optional<std::string> label);
// ("[bookmarkOps] delete non-ok" with the id and status.)
asio::awaitable<Result<void>> deleteBookmarkById(sync::HybridBookmarksRepository& repository, std::string bookmarkId);

// Deletes the bookmark and, once the deletion is stored, takes it out of `list` (by `id` or
// `alias`, the temporary id it was known by). A failure leaves the list as it was.
asio::awaitable<Result<void>> removeAndNotify(sync::HybridBookmarksRepository& repository, std::string id,
                                              std::string alias, std::vector<Bookmark>& list);

}  // namespace orlavin::study
