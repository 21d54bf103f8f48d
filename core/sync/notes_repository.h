#pragma once
// The offline-first reading notes of a book (table `hybrid_notes`), with the same rules as the
// bookmarks (bookmarks_repository.h) plus local edits: an update changes the row and queues
// the change. The library-wide list and summary are the cloud's alone.
//
// Threading: the core loop. `ctx`'s references must outlive the repository.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/api/notes_api.h"
#include "core/registry/ports.h"
#include "core/sync/outbox_processor.h"
#include "core/sync/sync_support.h"

namespace orlavin::sync {

// What the cloud gave a note created offline.
struct NoteIds {
  std::string id;
  std::string userId;
  std::string createdAt;
};

class HybridNotesRepository final : public NotesRepository {
 public:
  explicit HybridNotesRepository(SyncContext ctx) : ctx_(std::move(ctx)) {}

  asio::awaitable<Result<std::vector<api::Note>>> listByBook(std::string bookId);
  asio::awaitable<Result<api::NotesPage>> listAll(api::NotesQuery query);
  asio::awaitable<Result<nlohmann::json>> summary();
  asio::awaitable<Result<api::Note>> create(api::NewNote body);
  // Fails with "hybrid notes: cannot update unknown id «noteId»" for a note not in the table.
  asio::awaitable<Result<api::Note>> update(std::string noteId, api::NoteUpdate body);
  asio::awaitable<Result<void>> deleteById(std::string noteId);
  // The signed-in user's note as this device holds it (a note of a book whose list was
  // loaded here, or made here), nothing when it holds none of that id or it was deleted.
  asio::awaitable<Result<std::optional<api::Note>>> findLocal(std::string noteId);

  // notes:create, notes:update and notes:delete.
  void registerSyncHandlers(OutboxProcessor& processor);

  // Told, on the core loop, when the replay of an offline create has given the note its cloud
  // id (the local row already carries it), so that lists held in memory follow the swap.
  // Returns the id to pass to removeIdListener; a listener removed while the list is being
  // called is not called.
  using IdListener = std::function<void(const std::string& tempId, const NoteIds& adopted)>;
  std::uint64_t addIdListener(IdListener listener);
  void removeIdListener(std::uint64_t id);

 private:
  asio::awaitable<Result<void>> replayCreate(OutboxEntry entry);
  asio::awaitable<Result<void>> replayUpdate(OutboxEntry entry);
  asio::awaitable<Result<void>> replayDelete(OutboxEntry entry);

  SyncContext ctx_;
  std::uint64_t nextListenerId_ = 1;
  std::map<std::uint64_t, IdListener> idListeners_;
};

// Book id, page, highlighted text, title, note text and colour joined with U+0000: a local
// note with the signature of a cloud note was sent and waits for its id swap.
std::string noteSignature(const api::Note& note);

}  // namespace orlavin::sync
