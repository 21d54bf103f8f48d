/*
 * Runs the search index for one book at a time by exchanging messages with a SearchWorker and
 * turning its replies into coroutine results. build() installs a Slot, reads a stored index for
 * the content hash, sends either a restore or a build message, then waits on the slot's wait list.
 * onReply marks the slot ready or failed and saves freshly built sections to the store. search()
 * waits for the slot, registers a completion in pending_ under a new request id and sends the
 * query. The matching reply, an error or a worker death then resumes it. Replies are posted onto
 * the executor before onReply runs, so slot_, pending_ and worker_ change on the core loop alone.
 */
#include "core/search/worker_search_index.h"

#include <chrono>

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/base/json_text.h"
#include "core/log/log_facility.h"
#include "core/text/text_chars.h"

namespace orlavin::search {

namespace {

using Clock = std::chrono::steady_clock;
using Matches = std::vector<AggregatedMatch>;

}  // namespace

// The constructor is private, so the object is made with new and wrapped at once; send() relies on
// it being owned by a shared_ptr for weak_from_this to work.
std::shared_ptr<WorkerSearchIndex> WorkerSearchIndex::create(asio::any_io_executor executor,
                                                             std::shared_ptr<SearchIndexStore> store) {
  return std::shared_ptr<WorkerSearchIndex>(new WorkerSearchIndex(std::move(executor), std::move(store)));
}

WorkerSearchIndex::WorkerSearchIndex(asio::any_io_executor executor, std::shared_ptr<SearchIndexStore> store)
    : executor_(std::move(executor)), store_(std::move(store)) {}

WorkerSearchIndex::~WorkerSearchIndex() {
  worker_.reset();
  // Closing the slot's wait list wakes any build or search still waiting on it. Each pending
  // search then completes with a "closed" error, iterated from the moved-out map.
  if (slot_) slot_->waiters.close();
  auto pending = std::move(pending_);
  for (auto& [id, resume] : pending) resume(Error::of("[searchIndex] closed"));
}

bool WorkerSearchIndex::isReady(const std::string& bookId) const {
  // True only for the current slot, for that book, after its BuiltReply; a slot still building, or
  // one that failed and was dropped, answers false.
  return slot_ && slot_->bookId == bookId && slot_->ready;
}

void WorkerSearchIndex::send(ToWorker message) {
  // kinds is indexed by the message's variant index, so its order has to follow the alternatives
  // of ToWorker.
  static constexpr const char* kinds[] = {"build", "restore", "search", "evict"};
  ++sent_[kinds[message.index()]];
  // The worker is started lazily on the first message, and again after workerDied has reset it.
  // Its reply callback holds only a weak pointer and posts onto the core executor, so onReply runs
  // on the loop and a reply arriving after this object is gone is dropped.
  if (!worker_) {
    std::weak_ptr<WorkerSearchIndex> weak = weak_from_this();
    asio::any_io_executor executor = executor_;
    worker_ = std::make_unique<SearchWorker>([weak, executor](FromWorker reply) {
      asio::post(executor, [weak, reply = std::move(reply)]() mutable {
        if (auto self = weak.lock()) self->onReply(std::move(reply));
      });
    });
  }
  worker_->post(std::move(message));
}

void WorkerSearchIndex::dropSlot() {
  if (!slot_) return;
  // slot_ is cleared before the wait list closes, so each waiter that wakes sees slot_ differ from
  // its own slot and gives up on it.
  auto slot = std::move(slot_);
  slot_.reset();
  slot->waiters.close();
}

asio::awaitable<Result<void>> WorkerSearchIndex::build(std::string bookId, std::vector<text::CachedSentence> sentences,
                                                       std::string language, std::string contentHash) {
  // 1. A new slot, unless this book is already ready.
  if (isReady(bookId)) co_return success();
  const auto start = Clock::now();
  // Dropping the old slot wakes whatever waited on it; those builds and searches then return
  // because slot_ is no longer theirs.
  dropSlot();
  auto slot = std::make_shared<Slot>();
  slot->bookId = bookId;
  slot->contentHash = contentHash;
  slot->language = language;
  slot_ = slot;

  // 2. Restore the stored index when there is one that fits these sentences, else build.
  std::optional<SerializedSearchIndex> stored;
  if (store_) {
    auto readOp = store_->read(contentHash, kSearchIndexVersion);
    auto read = co_await std::move(readOp);
    if (read) {
      stored = std::move(read).value();
    } else {
      log::warn("[searchIndex] store read failed " + dumpJson(nlohmann::json{{"error", read.error().message}}));
    }
  }
  // The store read suspends this coroutine: if a later build or evict replaced the slot meanwhile,
  // this build stops without sending anything and reports success.
  if (slot_ != slot) co_return success();
  // An index of another sentence list (the text was segmented differently since) or of
  // another language would point at the wrong sentences: it is built afresh instead.
  if (stored && (stored->language != language || stored->sentenceCount != static_cast<int>(sentences.size()))) {
    log::warn("[searchIndex] stored index does not match the book, building " +
              dumpJson(nlohmann::json{{"bookId", bookId},
                             {"storedSentences", stored->sentenceCount},
                             {"sentences", sentences.size()}}));
    stored.reset();
  }
  if (stored) {
    log::info("[searchIndex] restore start " + dumpJson(nlohmann::json{{"bookId", bookId},
                                                              {"contentHash", contentHash},
                                                              {"sentences", sentences.size()},
                                                              {"sections", stored->sections.size()}}));
    send(RestoreMessage{bookId, language, std::move(sentences), std::move(stored->sections)});
  } else {
    log::info("[searchIndex] build start " +
              dumpJson(nlohmann::json{{"bookId", bookId}, {"contentHash", contentHash}, {"sentences", sentences.size()}}));
    send(BuildMessage{bookId, language, std::move(sentences)});
  }

  // 3. Until ready, failed or replaced.
  auto waitOp = slot->waiters.wait([slot] { return slot->ready || slot->failure.has_value(); });
  co_await std::move(waitOp);
  if (slot->failure) co_return *slot->failure;
  if (slot_ == slot && slot->ready) {
    log::info("[searchIndex] built " +
              dumpJson(nlohmann::json{{"bookId", bookId},
                             {"ms", std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()}}));
  }
  co_return success();
}

void WorkerSearchIndex::onReply(FromWorker reply) {
  log::info("[searchIndex] worker msg " + dumpJson(nlohmann::json{{"kind", kindOf(reply)},
                                                         {"slotBook", slot_ ? nlohmann::json(slot_->bookId) : nullptr},
                                                         {"slotReady", slot_ && slot_->ready}}));
  if (auto* built = std::get_if<BuiltReply>(&reply)) {
    if (!slot_ || slot_->bookId != built->bookId) return;
    auto slot = slot_;
    if (!slot->ready) {
      slot->ready = true;
      slot->waiters.notify();
    }
    // Only a reply carrying sections is saved, and only with a store. The save is spawned
    // detached, so build may already have returned when it finishes, and a failed write is only
    // logged.
    if (built->sections && store_) {
      // Language and content hash come from the slot, the sentence count from the reply; build
      // later compares language and count to decide whether a stored index fits.
      SerializedSearchIndex index{std::move(*built->sections), slot->language, built->sentences};
      auto write = store_->write(slot->contentHash, kSearchIndexVersion, std::move(index));
      asio::co_spawn(
          executor_,
          [write = std::move(write)]() mutable -> asio::awaitable<void> {
            auto written = co_await std::move(write);
            if (!written) {
              log::warn("[searchIndex] store write failed " +
                        dumpJson(nlohmann::json{{"error", written.error().message}}));
            }
          },
          asio::detached);
    }
    return;
  }
  if (auto* result = std::get_if<SearchResultReply>(&reply)) {
    auto found = pending_.find(result->requestId);
    // An unknown id is ignored, such as one whose search was already failed by workerDied.
    if (found == pending_.end()) return;
    auto resume = std::move(found->second);
    // The entry is erased before the handler runs, so each request completes exactly once.
    pending_.erase(found);
    resume(std::move(result->matches));
    return;
  }
  if (auto* error = std::get_if<ErrorReply>(&reply)) {
    log::warn("[searchIndex] worker error " + dumpJson(nlohmann::json{{"error", error->message}}));
    // An error with a request id fails that search alone. One with a book id fails the slot only
    // while that book is still building; any other error is just logged.
    if (error->requestId) {
      auto found = pending_.find(*error->requestId);
      if (found == pending_.end()) return;
      auto resume = std::move(found->second);
      pending_.erase(found);
      resume(Error::of(error->message));
    } else if (error->bookId && slot_ && slot_->bookId == *error->bookId && !slot_->ready) {
      // A build that failed ends its slot: the waiting build reports the failure.
      auto slot = slot_;
      slot->failure = Error::of(error->message);
      // slot_ is reset before notify, so a woken search sees its slot replaced and answers empty
      // while the build returns the failure.
      slot_.reset();
      slot->waiters.notify();
    }
    return;
  }
  // The remaining reply kind is the worker's death.
  workerDied(std::get<DiedReply>(reply).message);
}

void WorkerSearchIndex::simulateWorkerDeath(std::string message) { workerDied(message); }

void WorkerSearchIndex::workerDied(const std::string& message) {
  log::error("[searchIndex] worker died " + dumpJson(nlohmann::json{{"error", message}}));
  // With worker_ reset, the next send starts a fresh worker.
  worker_.reset();
  const Error failure = Error::of("[searchIndex] worker died: " + (message.empty() ? std::string("unknown") : message));
  // Only a slot still building records the failure for its waiting build. A ready slot is dropped
  // too, so isReady turns false and searches answer empty until the book is built again.
  if (slot_ && !slot_->ready) slot_->failure = failure;
  dropSlot();
  auto pending = std::move(pending_);
  pending_.clear();
  // Every pending search fails with the same error, e.g. "[searchIndex] worker died: boom" for
  // "boom", or "unknown" in its place for an empty message.
  for (auto& [id, resume] : pending) resume(failure);
}

asio::awaitable<Result<std::vector<AggregatedMatch>>> WorkerSearchIndex::search(std::string bookId,
                                                                                std::u16string query, int maxHits) {
  const std::u16string trimmed(text::trim(query));
  if (trimmed.empty()) co_return Matches{};
  // Without a slot for this book there is nothing to wait for, so the answer is empty and the
  // worker is not reached.
  if (!slot_ || slot_->bookId != bookId) co_return Matches{};
  auto slot = slot_;
  auto waitOp = slot->waiters.wait([slot] { return slot->ready || slot->failure.has_value(); });
  co_await std::move(waitOp);
  // A slot that was replaced or failed during the wait gives an empty list, not an error.
  if (slot_ != slot || !slot->ready) co_return Matches{};

  // Ids start at 1 and only grow, so a stale reply cannot match a newer request.
  const long long requestId = ++nextRequestId_;
  // Stores the completion in pending_ under requestId and sends the search. bookId and trimmed are
  // captured by reference and refer to this coroutine's locals, which live until the co_await
  // below finishes.
  auto initiate = [this, requestId, &bookId, &trimmed, maxHits](auto handler) {
    auto executor = asio::get_associated_executor(handler);
    pending_.emplace(requestId, [handler = std::move(handler), executor](Result<Matches> r) mutable {
      // Completion is posted to the handler's executor, so the coroutine resumes from the loop
      // rather than inside onReply or workerDied.
      asio::post(executor, [handler = std::move(handler), r = std::move(r)]() mutable { std::move(handler)(std::move(r)); });
    });
    send(SearchMessage{requestId, std::move(bookId), trimmed, maxHits});
  };
  auto replyOp = asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<Matches>)>(initiate,
                                                                                             asio::use_awaitable);
  co_return co_await std::move(replyOp);
}

void WorkerSearchIndex::evict() {
  dropSlot();
  // The worker is told to evict only if one is running, so evicting never starts a worker.
  if (worker_) send(EvictMessage{});
}

}  // namespace orlavin::search
