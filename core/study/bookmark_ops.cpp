/*
 * Decides which bookmark marks the reader's place, picks the page a bookmark opens, builds entry
 * titles, excerpts and create requests, and wraps the bookmarks repository's list, create and
 * delete calls. The pure functions work on bookmarks and a ReadingPlace only. Each coroutine
 * starts the repository operation, awaits it, logs a "[bookmarkOps] … non-ok" error with the
 * status on failure, and returns the result unchanged. removeAndNotify builds on
 * deleteBookmarkById and edits the caller's list only after a successful delete.
 */
#include "core/study/bookmark_ops.h"

#include <unicode/utf16.h>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/text/text_chars.h"

namespace orlavin::study {

namespace {

// An error without a status logs as 0, so the log line always holds a number.
int statusOf(const Error& error) { return error.status ? static_cast<int>(*error.status) : 0; }

bool isBlankText(std::string_view s) { return text::isBlank(text::fromUtf8(s)); }

}  // namespace

bool isCurrentBookmark(const Bookmark& bookmark, const ReadingPlace& place) {
  // A bookmark with an offset is judged by the offset alone: equal anchor text does not count, and
  // a place without a raw start never matches it.
  if (bookmark.rawStart) return place.rawStart && *bookmark.rawStart == *place.rawStart;
  // An empty place text matches no text-only bookmark, even one whose stored anchor text is empty.
  return !place.anchorText.empty() && bookmark.anchorText && *bookmark.anchorText == place.anchorText;
}

// The returned pointer points into the caller's storage and is valid only as long as that storage
// is.
const Bookmark* findCurrentBookmark(std::span<const Bookmark> bookmarks, const ReadingPlace& place) {
  for (const auto& bookmark : bookmarks) {
    if (isCurrentBookmark(bookmark, place)) return &bookmark;
  }
  return nullptr;
}

bool isPageBookmarked(std::span<const Bookmark> bookmarks, const ReadingPlace& place) {
  return findCurrentBookmark(bookmarks, place) != nullptr;
}

int resolveBookmarkPage(const Bookmark& bookmark, const layout::PageIndex* index) {
  const bool indexed = index && !index->pages.empty();
  // Example from the tests: with a 60-page index and rawStart 5150 this gives page 51, while a
  // null or empty index, or no rawStart, gives the stored page 40.
  const int page = indexed && bookmark.rawStart ? layout::pageByRawOffset(*index, *bookmark.rawStart) : bookmark.page;
  // Logged on every call, including the fallback to the stored page.
  log::info("[bookmarkOps] resolve " +
            dumpJson({{"bookmarkId", bookmark.id},
                      {"storedPage", bookmark.page},
                      {"rawStart", bookmark.rawStart ? nlohmann::json(*bookmark.rawStart) : nlohmann::json()},
                      {"resolvedPage", page},
                      {"indexLength", indexed ? index->pages.size() : std::size_t{0}}}));
  return page;
}

std::string getBookmarkLabel(const std::optional<std::string>& label, int page,
                             const std::function<std::string(std::string_view)>& translate) {
  // A label holding only blanks counts as no label.
  if (label && !isBlankText(*label)) return *label;
  std::string pattern = translate ? translate("bookmarks.page") : std::string();
  // With no translator, an empty translation, or the key returned unchanged (no translation), the
  // built-in "Page {page}" is used.
  if (pattern.empty() || pattern == "bookmarks.page") pattern = "Page {page}";
  const std::string number = std::to_string(page);
  // The search resumes after the inserted number, so every "{page}" is replaced and the number
  // itself is never searched. Example: "{page} ページ" with 40 gives "40 ページ". The 6 is the length of
  // "{page}".
  for (auto at = pattern.find("{page}"); at != std::string::npos; at = pattern.find("{page}", at + number.size())) {
    pattern.replace(at, 6, number);
  }
  return pattern;
}

std::optional<std::string> bookmarkExcerpt(const std::optional<std::string>& anchorText) {
  if (!anchorText || anchorText->empty()) return std::nullopt;
  const std::u16string units = text::fromUtf8(*anchorText);
  std::size_t at = 0;
  // Counts code points: a lead surrogate followed by a trail advances two units, and any other
  // unit, a lone surrogate included, advances one. Example: 79 "é" then "😀" is 81 units but 80
  // characters, so the cut falls after the emoji and never splits it.
  for (std::size_t chars = 0; at < units.size() && chars < kBookmarkExcerptChars; ++chars) {
    at += (U16_IS_LEAD(units[at]) && at + 1 < units.size() && U16_IS_TRAIL(units[at + 1])) ? 2 : 1;
  }
  return text::toUtf8(std::u16string_view(units).substr(0, at));
}

bridge::Bookmark toBridgeBookmark(const Bookmark& b) {
  bridge::Bookmark out;
  out.id = b.id;
  out.bookId = b.bookId;
  out.userId = b.userId;
  out.page = b.page;
  out.label = b.label;
  out.anchorText = b.anchorText;
  // rawStart is copied only when present; otherwise the bridge field keeps its default.
  if (b.rawStart) out.rawStart = *b.rawStart;
  out.createdAt = b.createdAt;
  return out;
}

api::NewBookmark buildCreateBookmarkBody(int page, const ReadingPlace& place, const std::optional<std::string>& label) {
  api::NewBookmark body;
  body.page = page;
  // A blank label is left unset instead of being sent.
  if (label && !isBlankText(*label)) body.label = *label;
  body.anchorText = place.anchorText;
  body.rawStart = place.rawStart;
  return body;
}

// ---- repository calls with their log lines --------------------------------------------------

asio::awaitable<Result<std::vector<Bookmark>>> fetchBookmarks(sync::HybridBookmarksRepository& repository,
                                                              std::string bookId) {
  auto op = repository.listByBook(bookId);
  Result<std::vector<Bookmark>> list = co_await std::move(op);
  if (!list.ok()) log::error("[bookmarkOps] load non-ok " + dumpJson({{"bookId", bookId}, {"status", statusOf(list.error())}}));
  co_return list;
}

asio::awaitable<Result<Bookmark>> createBookmark(sync::HybridBookmarksRepository& repository, std::string bookId,
                                                 int page, ReadingPlace place, std::optional<std::string> label) {
  api::NewBookmark body = buildCreateBookmarkBody(page, place, label);
  auto op = repository.create(bookId, std::move(body));
  Result<Bookmark> created = co_await std::move(op);
  if (!created.ok()) {
    log::error("[bookmarkOps] create non-ok " + dumpJson({{"bookId", bookId}, {"status", statusOf(created.error())}}));
  }
  co_return created;
}

asio::awaitable<Result<void>> deleteBookmarkById(sync::HybridBookmarksRepository& repository, std::string bookmarkId) {
  auto op = repository.deleteById(bookmarkId);
  Result<void> deleted = co_await std::move(op);
  if (!deleted.ok()) {
    log::error("[bookmarkOps] delete non-ok " + dumpJson({{"id", bookmarkId}, {"status", statusOf(deleted.error())}}));
  }
  co_return deleted;
}

asio::awaitable<Result<void>> removeAndNotify(sync::HybridBookmarksRepository& repository, std::string id,
                                              std::string alias, std::vector<Bookmark>& list) {
  auto op = deleteBookmarkById(repository, id);
  Result<void> deleted = co_await std::move(op);
  // Returning before the erase leaves the caller's list untouched on failure.
  if (!deleted.ok()) co_return deleted;
  // One pass drops every entry whose id equals either the real id or the alias. `list` is held by
  // reference across the co_await, so the caller must keep it alive until the coroutine finishes.
  std::erase_if(list, [&](const Bookmark& b) { return b.id == id || b.id == alias; });
  co_return success();
}

}  // namespace orlavin::study
