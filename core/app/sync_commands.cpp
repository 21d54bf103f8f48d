#include "core/app/sync_commands.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "core/app/core.h"
#include "core/log/log_facility.h"

namespace orlavin {

namespace {

asio::awaitable<Result<void>> saveThrough(std::shared_ptr<sync::HybridBooksRepository> books,
                                          api::ProgressUpdate update) {
  auto save = books->saveProgress(std::move(update));
  co_return co_await std::move(save);
}

asio::awaitable<void> saveQuietly(std::shared_ptr<sync::HybridBooksRepository> books, api::ProgressUpdate update) {
  auto save = books->saveProgress(std::move(update));
  auto saved = co_await std::move(save);
  if (!saved.ok()) log::warn("[hybrid-books] last position save failed: " + saved.error().message);
}

}  // namespace

std::shared_ptr<sync::SyncServices> registerSyncCommands(CommandContext& ctx) {
  auto services = std::make_shared<sync::SyncServices>(ctx.loop.get_executor(), *ctx.stores.host, ctx.http,
                                                       [&session = ctx.session] { return session.signedInUserId(); });
  services->registerSyncHandlers();
  services->registerRepositories(ctx.registry);

  // Changes the cloud keeps refusing are shown to the user, who sends them again or gives them up.
  services->processor().setSetAsideObserver([&events = ctx.events](const sync::OutboxEntry&) {
    events.emit("sync.setAsideChanged", {{"count", 1}});
  });
  std::weak_ptr<sync::SyncServices> weak = services;
  ctx.dispatcher.on<bridge::cmd::SyncSetAside>(
      [weak](bridge::cmd::SyncSetAside::Args) -> asio::awaitable<Result<std::vector<bridge::SetAsideChange>>> {
        auto services = weak.lock();
        if (!services) co_return std::vector<bridge::SetAsideChange>{};
        auto listing = services->setAside();
        auto changes = co_await std::move(listing);
        if (!changes.ok()) co_return changes.takeError();
        std::vector<bridge::SetAsideChange> out;
        for (auto& c : *changes) out.push_back({c.id, c.domain, c.op, c.summary, c.reason, c.createdAt});
        co_return out;
      });
  ctx.dispatcher.on<bridge::cmd::SyncRetry>([weak](bridge::cmd::SyncRetry::Args a) -> asio::awaitable<Result<bool>> {
    auto services = weak.lock();
    if (!services) co_return false;
    auto again = services->retry(a.id);
    co_return co_await std::move(again);
  });
  ctx.dispatcher.on<bridge::cmd::SyncDiscard>([weak](bridge::cmd::SyncDiscard::Args a) -> asio::awaitable<Result<bool>> {
    auto services = weak.lock();
    if (!services) co_return false;
    auto drop = services->discard(a.id);
    co_return co_await std::move(drop);
  });
  services->start();
  return services;
}

layout::PositionSink offlinePositionSink(std::shared_ptr<sync::HybridBooksRepository> books, asio::io_context& loop) {
  layout::PositionSink sink;
  sink.save = [books](api::ProgressUpdate update) { return saveThrough(books, std::move(update)); };
  sink.beacon = [books, &loop](const api::ProgressUpdate& update) {
    // The local row and its outbox entry keep the position if the send does not get out.
    asio::co_spawn(loop, saveQuietly(books, update), asio::detached);
    return books->saveProgressBeacon(update);
  };
  return sink;
}

}  // namespace orlavin
