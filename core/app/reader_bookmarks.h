#pragma once
// The open book's bookmarks as the reader shows them, one per reading session: the list in
// stored order with each entry's title and excerpt, and whether the position shown is
// bookmarked (and by which), so that the interface draws the button and the panel without
// knowing the rule. Every change goes out as bookmarks.readerChanged.
//
// - The list is loaded on the first load() (an empty list when that fails). Later calls answer
//   at once; calls during the load wait for it.
// - The position shown is the anchor service's: the raw start and anchor text of the first
//   sentence of the page shown. It is looked at again after every change of the reader, once
//   the anchor service has followed the page.
// - An add or a delete that cannot be stored fails and leaves the list as it was; a bookmark
//   added offline joins the list at once.
// - When the outbox sends a bookmark made offline, the list takes its cloud id, so that a
//   later delete reaches the cloud; the temporary id still names it.
//
// Runs on the core loop: call every member there. The session calls close() before it drops
// the object; nothing is emitted after that.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "bridge/commands.gen.h"
#include "core/app/core.h"
#include "core/app/load_once.h"
#include "core/layout/reader_controller.h"
#include "core/study/bookmark_ops.h"
#include "core/sync/bookmarks_repository.h"

namespace orlavin {

struct ReaderBookmarksDeps {
  asio::any_io_executor executor;
  EventSink& events;
  std::shared_ptr<sync::HybridBookmarksRepository> repository;
  std::shared_ptr<layout::ReaderController> controller;  // after openBook
  std::string bookId;
  std::function<std::string(std::string_view)> translate;  // the entries' titles
};

class ReaderBookmarksState : public std::enable_shared_from_this<ReaderBookmarksState> {
 public:
  static std::shared_ptr<ReaderBookmarksState> create(ReaderBookmarksDeps deps);
  ~ReaderBookmarksState();

  // The state, loading the list on the first call.
  asio::awaitable<bridge::ReaderBookmarks> load();

  // Bookmarks the position shown with the page shown last (1 while none has been).
  asio::awaitable<Result<bridge::Bookmark>> add(std::optional<std::string> label);
  // Deletes the bookmark of the position shown; false when there is none.
  asio::awaitable<Result<bool>> removeCurrent();
  // Deletes the bookmark; the list follows only when the deletion is stored.
  asio::awaitable<Result<void>> remove(std::string bookmarkId);
  // Shows the bookmark's page (resolved now, in the current layout) and answers its number.
  asio::awaitable<Result<int>> jump(std::string bookmarkId);

  void close();

 private:
  explicit ReaderBookmarksState(ReaderBookmarksDeps deps);
  void start();

  bridge::ReaderBookmarks record() const;
  study::ReadingPlace place() const;
  const layout::PageIndex* readyIndex() const;
  void emitChanged();
  void onReaderChanged();
  void checkPlace();
  void onIdAdopted(const std::string& tempId, const sync::BookmarkIds& adopted);
  asio::awaitable<void> waitLoaded();
  study::Bookmark* find(const std::string& id);
  std::string currentId(const std::string& id) const;

  ReaderBookmarksDeps deps_;
  bool closed_ = false;

  LoadOnce load_;
  std::vector<study::Bookmark> bookmarks_;
  std::optional<int> pageShown_;  // the number of the page shown last

  // The place the last record was made for: a change of it changes "bookmarked".
  std::optional<std::string> placeText_;
  std::optional<int> placeRawStart_;
  bool checkQueued_ = false;

  std::map<std::string, sync::BookmarkIds> adopted_;
  std::uint64_t idListener_ = 0;
  layout::Subscription readerChanges_;
};

}  // namespace orlavin
