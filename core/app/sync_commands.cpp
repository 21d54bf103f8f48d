/*
 * Registers the `sync.*` bridge commands over the context's sync services and builds the position
 * sink that the reader writes through. The set-aside commands list, retry or discard the outbox
 * changes the cloud keeps refusing. The observer installed first emits an event each time an entry
 * is set aside, so the interface knows to ask for the list again. The sink saves each position
 * through the hybrid books repository. Its beacon also spawns a detached local save on the loop,
 * and a failure of that save is only logged.
 */
#include "core/app/sync_commands.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "core/app/core.h"
#include "core/log/log_facility.h"

namespace orlavin {

namespace {

// Because the shared pointer is taken by value into the coroutine frame, the repository stays
// alive until the save has finished, even if the sink is dropped first.
asio::awaitable<Result<void>> saveThrough(std::shared_ptr<sync::HybridBooksRepository> books,
                                          api::ProgressUpdate update) {
  auto save = books->saveProgress(std::move(update));
  co_return co_await std::move(save);
}

// This runs detached, so nobody awaits its result: a failed save is only written to the log.
asio::awaitable<void> saveQuietly(std::shared_ptr<sync::HybridBooksRepository> books, api::ProgressUpdate update) {
  auto save = books->saveProgress(std::move(update));
  auto saved = co_await std::move(save);
  if (!saved.ok()) log::warn("[hybrid-books] last position save failed: " + saved.error().message);
}

}  // namespace

void registerSyncCommands(CommandContext& ctx) {
  // The handlers below capture these services by reference, so the context's sync services must
  // outlive the dispatcher's handlers.
  sync::SyncServices& services = ctx.sync;
  // Changes the cloud keeps refusing are shown to the user, who sends them again or gives them up.
  services.processor().setSetAsideObserver([&events = ctx.events](const sync::OutboxEntry&) {
    emitEvent<bridge::evt::SyncSetAsideChanged>(events, {1});
  });
  ctx.dispatcher.on<bridge::cmd::SyncSetAside>(
      [&services](bridge::cmd::SyncSetAside::Args) -> asio::awaitable<Result<std::vector<bridge::SetAsideChange>>> {
        auto listing = services.setAside();
        auto changes = co_await std::move(listing);
        if (!changes.ok()) co_return changes.takeError();
        std::vector<bridge::SetAsideChange> out;
        // Copies each change field by field into the bridge's record, keeping the order in which
        // the services listed them.
        for (auto& c : *changes) out.push_back({c.id, c.domain, c.op, c.summary, c.reason, c.createdAt});
        co_return out;
      });
  ctx.dispatcher.on<bridge::cmd::SyncRetry>([&services](bridge::cmd::SyncRetry::Args a) -> asio::awaitable<Result<bool>> {
    auto again = services.retry(a.id);
    co_return co_await std::move(again);
  });
  ctx.dispatcher.on<bridge::cmd::SyncDiscard>([&services](bridge::cmd::SyncDiscard::Args a) -> asio::awaitable<Result<bool>> {
    auto drop = services.discard(a.id);
    co_return co_await std::move(drop);
  });
}

layout::PositionSink offlinePositionSink(std::shared_ptr<sync::HybridBooksRepository> books, asio::io_context& loop) {
  layout::PositionSink sink;
  sink.save = [books](api::ProgressUpdate update) { return saveThrough(books, std::move(update)); };
  // The loop is captured by reference, so it must outlive every beacon call.
  sink.beacon = [books, &loop](const api::ProgressUpdate& update) {
    // The local row and its outbox entry keep the position if the send does not get out.
    asio::co_spawn(loop, saveQuietly(books, update), asio::detached);
    // The beacon's own result is returned at once; the spawned local save runs on the loop
    // independently of it.
    return books->saveProgressBeacon(update);
  };
  return sink;
}

}  // namespace orlavin
