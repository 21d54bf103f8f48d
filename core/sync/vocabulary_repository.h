#pragma once
// The offline-first vocabulary of a book (table `hybrid_vocabulary`), with the rules of the
// bookmarks (bookmarks_repository.h). Lists carry the entries' scheduling fields: the cloud's
// for entries it answered with; for entries read from the table the fixed starting values
// (review count 0, ease factor 2.5, interval 0, next review at creation, never reviewed),
// because the real values live only in the review domain. The library-wide list and summary
// are the cloud's alone.
//
// Threading: the core loop. `ctx`'s references must outlive the repository.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/api/review_api.h"
#include "core/api/vocabulary_api.h"
#include "core/registry/ports.h"
#include "core/sync/outbox_processor.h"
#include "core/sync/sync_support.h"

namespace orlavin::sync {

// A vocabulary entry with its scheduling fields (the review record has them all).
using VocabularyRecord = api::ReviewEntry;

struct VocabularyList {
  std::vector<VocabularyRecord> entries;
  int total = 0;
};
void to_json(nlohmann::json& j, const VocabularyList& list);
void from_json(const nlohmann::json& j, VocabularyList& list);

// What the cloud gave an entry created offline.
struct VocabularyEntryIds {
  std::string id;
  std::string userId;
  std::string createdAt;
};

class HybridVocabularyRepository final : public VocabularyRepository {
 public:
  explicit HybridVocabularyRepository(SyncContext ctx) : ctx_(std::move(ctx)) {}

  // Offline, every entry of the book is returned whatever the paging, with total = their number.
  asio::awaitable<Result<VocabularyList>> listByBook(std::string bookId, std::optional<int> page,
                                                     std::optional<int> pageSize);
  asio::awaitable<Result<nlohmann::json>> listAll();
  asio::awaitable<Result<api::VocabSummaryPage>> summary(std::optional<api::VocabSummaryQuery> query);
  asio::awaitable<Result<api::VocabularyEntry>> create(api::NewVocabularyEntry body);
  asio::awaitable<Result<void>> patchRawStart(std::string entryId, int rawStart);
  asio::awaitable<Result<void>> deleteById(std::string entryId);

  // The signed-in user's entries of one language in every book, as this device holds them
  // (the books whose vocabulary it has listed), each with its book's title when the device
  // has the book. Empty when no one is signed in.
  asio::awaitable<Result<std::vector<VocabularyRecord>>> listLanguage(std::string language);
  // Goes up whenever the stored entries may have changed (a list refreshed from the cloud, an
  // entry created or deleted, an offline entry given its cloud id): what is built from
  // listLanguage is rebuilt when it moves.
  std::uint64_t revision() const { return revision_; }

  // vocabulary:create, vocabulary:patchRawStart and vocabulary:delete.
  void registerSyncHandlers(OutboxProcessor& processor);

  // Told, on the core loop, when the replay of an offline create has given the entry its cloud
  // id (the local row already carries it), so that lists held in memory follow the swap.
  // Returns the id to pass to removeIdListener; a listener removed while the list is being
  // called is not called.
  using IdListener = std::function<void(const std::string& tempId, const VocabularyEntryIds& adopted)>;
  std::uint64_t addIdListener(IdListener listener);
  void removeIdListener(std::uint64_t id);

 private:
  asio::awaitable<Result<void>> replayCreate(OutboxEntry entry);
  asio::awaitable<Result<void>> replayPatch(OutboxEntry entry);
  asio::awaitable<Result<void>> replayDelete(OutboxEntry entry);

  SyncContext ctx_;
  std::uint64_t revision_ = 0;
  std::uint64_t nextListenerId_ = 1;
  std::map<std::uint64_t, IdListener> idListeners_;
};

}  // namespace orlavin::sync
