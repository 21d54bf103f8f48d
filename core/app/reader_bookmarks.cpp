/*
 * Keeps the open book's bookmark list in memory and decides, from the reader controller's anchor
 * service, whether the position shown is bookmarked. create() builds the object, then start()
 * subscribes through weak pointers to controller changes and to the repository's id adoptions, so
 * those callbacks do nothing once the object is gone. load_ guards the single fetch, and load(),
 * add(), removeCurrent() and jump() wait on it as needed. Every change goes out through
 * emitChanged(), which stays silent before the list is loaded and after close(). It also records
 * the place it reported, so that checkPlace() emits again only when that place moves.
 */
#include "core/app/reader_bookmarks.h"

#include <algorithm>

#include <asio/post.hpp>

#include "core/text/text_chars.h"

namespace orlavin {

// start() calls shared_from_this, which works only once a shared_ptr owns the object, so it cannot
// run in the constructor. The private constructor forces every instance through here.
std::shared_ptr<ReaderBookmarksState> ReaderBookmarksState::create(ReaderBookmarksDeps deps) {
  std::shared_ptr<ReaderBookmarksState> self(new ReaderBookmarksState(std::move(deps)));
  self->start();
  return self;
}

// load_ is built from deps_.executor. That is valid because deps_ is declared before load_ and is
// therefore initialised first.
ReaderBookmarksState::ReaderBookmarksState(ReaderBookmarksDeps deps)
    : deps_(std::move(deps)), load_(deps_.executor) {}

// close() returns early once closed_ is set, so calling it here after the session already closed
// the object does not unsubscribe twice.
ReaderBookmarksState::~ReaderBookmarksState() { close(); }

void ReaderBookmarksState::start() {
  std::weak_ptr<ReaderBookmarksState> weak = shared_from_this();
  readerChanges_ = deps_.controller->onChange([weak](const layout::ReaderState&, layout::ReaderFields) {
    if (auto self = weak.lock()) self->onReaderChanged();
  });
  idListener_ = deps_.repository->addIdListener([weak](const std::string& tempId, const sync::BookmarkIds& ids) {
    if (auto self = weak.lock()) self->onIdAdopted(tempId, ids);
  });
  // Seeds the page shown from the controller, so add() has the current page even before any change
  // arrives.
  if (const auto& page = deps_.controller->state().currentPage) pageShown_ = page->pageNumber;
}

void ReaderBookmarksState::close() {
  if (closed_) return;
  closed_ = true;
  // Dropping the subscription ends controller callbacks. With closed_ set, a callback or queued
  // check already in flight returns early.
  readerChanges_.reset();
  deps_.repository->removeIdListener(idListener_);
}

// Three cases. If already loaded, it answers at once. If the fetch was never started, it runs the
// fetch itself and discards the record. Otherwise it waits for the fetch another caller began.
asio::awaitable<void> ReaderBookmarksState::waitLoaded() {
  if (load_.loaded()) co_return;
  if (load_.notStarted()) {
    auto loading = load();
    (void)co_await std::move(loading);
    co_return;
  }
  auto waiting = load_.wait();
  co_await std::move(waiting);
}

asio::awaitable<bridge::ReaderBookmarks> ReaderBookmarksState::load() {
  // Holding self keeps the object alive across the awaits, even if the session drops its pointer
  // meanwhile.
  auto self = shared_from_this();
  if (load_.notStarted()) {
    load_.begin();
    auto fetching = study::fetchBookmarks(*deps_.repository, deps_.bookId);
    Result<std::vector<study::Bookmark>> fetched = co_await std::move(fetching);
    // A failed fetch leaves the list empty but still finishes the load. Waiters are released, and
    // later calls answer at once with the empty list.
    if (fetched.ok()) bookmarks_ = std::move(fetched).value();
    load_.finish();
    // The first emission can only happen here, because emitChanged ignores every call made before
    // load_ is finished.
    emitChanged();
  } else {
    auto waiting = load_.wait();
    co_await std::move(waiting);
  }
  co_return record();
}

study::ReadingPlace ReaderBookmarksState::place() const {
  study::ReadingPlace out;
  // Without an anchor service the place keeps its default fields.
  if (auto anchors = deps_.controller->anchorService()) {
    out.anchorText = text::toUtf8(anchors->current().text);
    out.rawStart = anchors->rawStart();
  }
  return out;
}

const layout::PageIndex* ReaderBookmarksState::readyIndex() const {
  const auto& state = deps_.controller->state();
  // A layout still being built indexes only the pages so far: an offset past them would land
  // on its last page.
  if (state.paginationState != layout::PaginationState::Ready || !state.pageIndex || state.pageIndex->pages.empty()) {
    return nullptr;
  }
  return &*state.pageIndex;
}

// Builds the reply from the list and the place: one row per bookmark in stored order, with its
// title, its excerpt and the current flag. The same place also decides pageBookmarked and
// currentBookmarkId.
bridge::ReaderBookmarks ReaderBookmarksState::record() const {
  const study::ReadingPlace here = place();
  bridge::ReaderBookmarks out;
  out.bookId = deps_.bookId;
  out.bookmarks.reserve(bookmarks_.size());
  for (const auto& bookmark : bookmarks_) {
    bridge::BookmarkRow row;
    row.bookmark = study::toBridgeBookmark(bookmark);
    row.title = study::getBookmarkLabel(bookmark.label, bookmark.page, deps_.translate);
    row.excerpt = study::bookmarkExcerpt(bookmark.anchorText);
    row.current = study::isCurrentBookmark(bookmark, here);
    out.bookmarks.push_back(std::move(row));
  }
  // When no bookmark matches the place, pageBookmarked and currentBookmarkId keep their defaults.
  if (const study::Bookmark* current = study::findCurrentBookmark(bookmarks_, here)) {
    out.pageBookmarked = true;
    out.currentBookmarkId = current->id;
  }
  return out;
}

void ReaderBookmarksState::emitChanged() {
  if (closed_ || !load_.loaded()) return;
  const study::ReadingPlace here = place();
  // Remembers the place this record was made for. checkPlace compares against it to skip an event
  // when the reader changed but the place did not.
  placeText_ = here.anchorText;
  placeRawStart_ = here.rawStart;
  emitEvent<bridge::evt::BookmarksReaderChanged>(deps_.events, {record()});
}

void ReaderBookmarksState::onReaderChanged() {
  if (closed_) return;
  // The page number is taken at once rather than in the deferred check, so add() sees the latest
  // page even while a place check is still queued.
  if (const auto& page = deps_.controller->state().currentPage) pageShown_ = page->pageNumber;
  // The anchor service follows the page shown only after the change has been announced: look
  // at it once the controller is done.
  if (checkQueued_) return;
  // checkQueued_ collapses a burst of reader changes into one posted check. checkPlace clears the
  // flag first, so a change after it runs queues a new check.
  checkQueued_ = true;
  std::weak_ptr<ReaderBookmarksState> weak = shared_from_this();
  asio::post(deps_.executor, [weak] {
    if (auto self = weak.lock()) self->checkPlace();
  });
}

void ReaderBookmarksState::checkPlace() {
  checkQueued_ = false;
  if (closed_ || !load_.loaded()) return;
  const study::ReadingPlace here = place();
  // The event is skipped only when both the anchor text and the raw start equal those of the last
  // emitted record.
  if (placeText_ == here.anchorText && placeRawStart_ == here.rawStart) return;
  emitChanged();
}

// Maps a temporary id to its adopted cloud id; an id absent from adopted_ is returned as given.
std::string ReaderBookmarksState::currentId(const std::string& id) const {
  if (auto it = adopted_.find(id); it != adopted_.end()) return it->second.id;
  return id;
}

study::Bookmark* ReaderBookmarksState::find(const std::string& id) {
  const std::string wanted = currentId(id);
  auto it = std::find_if(bookmarks_.begin(), bookmarks_.end(),
                         [&](const study::Bookmark& b) { return b.id == wanted || b.id == id; });
  return it == bookmarks_.end() ? nullptr : &*it;
}

void ReaderBookmarksState::onIdAdopted(const std::string& tempId, const sync::BookmarkIds& ids) {
  if (closed_) return;
  // The mapping is recorded even when the bookmark is not in the list yet, so an add() still
  // awaiting its create can pick up the cloud id afterwards.
  adopted_[tempId] = ids;
  auto it = std::find_if(bookmarks_.begin(), bookmarks_.end(), [&](const study::Bookmark& b) { return b.id == tempId; });
  if (it == bookmarks_.end()) return;
  it->id = ids.id;
  it->userId = ids.userId;
  // An empty createdAt keeps the one the bookmark already has.
  if (!ids.createdAt.empty()) it->createdAt = ids.createdAt;
  emitChanged();
}

asio::awaitable<Result<bridge::Bookmark>> ReaderBookmarksState::add(std::optional<std::string> label) {
  auto self = shared_from_this();
  // A bookmark made while the list loads joins the loaded list rather than being lost to it.
  if (load_.loading()) {
    auto waiting = load_.wait();
    co_await std::move(waiting);
  }
  // Falls back to page 1 when no page has been shown yet.
  const int page = pageShown_.value_or(1);
  auto creating = study::createBookmark(*deps_.repository, deps_.bookId, page, place(), std::move(label));
  Result<study::Bookmark> created = co_await std::move(creating);
  if (!created.ok()) co_return created.takeError();
  study::Bookmark added = std::move(created).value();
  // The outbox may have sent an offline bookmark before this resumed.
  if (auto it = adopted_.find(added.id); it != adopted_.end()) {
    added.id = it->second.id;
    added.userId = it->second.userId;
  }
  // Appended only to a loaded list. The find check, which also matches adopted ids, keeps a
  // bookmark already in the list from appearing twice.
  if (load_.loaded() && !find(added.id)) bookmarks_.push_back(added);
  emitChanged();
  co_return study::toBridgeBookmark(added);
}

asio::awaitable<Result<bool>> ReaderBookmarksState::removeCurrent() {
  auto self = shared_from_this();
  // Waits for the list, so the current bookmark is looked for among the loaded bookmarks rather
  // than in an empty list.
  auto loading = waitLoaded();
  co_await std::move(loading);
  const study::Bookmark* current = study::findCurrentBookmark(bookmarks_, place());
  if (!current) co_return false;
  auto removing = remove(current->id);
  Result<void> removed = co_await std::move(removing);
  if (!removed.ok()) co_return removed.takeError();
  co_return true;
}

asio::awaitable<Result<void>> ReaderBookmarksState::remove(std::string bookmarkId) {
  auto self = shared_from_this();
  // Both the resolved id and the id given are passed to removeAndNotify, which works on bookmarks_
  // in place.
  const std::string id = currentId(bookmarkId);
  const std::size_t before = bookmarks_.size();
  auto removing = study::removeAndNotify(*deps_.repository, id, bookmarkId, bookmarks_);
  Result<void> removed = co_await std::move(removing);
  if (!removed.ok()) co_return removed;
  // Emits only when the list actually shrank, comparing its size before and after the removal.
  if (bookmarks_.size() != before) emitChanged();
  co_return success();
}

asio::awaitable<Result<int>> ReaderBookmarksState::jump(std::string bookmarkId) {
  auto self = shared_from_this();
  auto loading = waitLoaded();
  co_await std::move(loading);
  const study::Bookmark* bookmark = find(bookmarkId);
  if (!bookmark) co_return Error::of(ErrorCode::NotFound, "no such bookmark in the open book's bookmarks");
  // readyIndex answers null while pagination is still running, so the page is resolved against a
  // finished layout only.
  const int page = study::resolveBookmarkPage(*bookmark, readyIndex());
  auto going = deps_.controller->goToPage(page);
  co_await std::move(going);
  co_return page;
}

}  // namespace orlavin
