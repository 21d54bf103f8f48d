#include "core/app/updater_commands.h"

#include <memory>

namespace orlavin {

void registerUpdaterCommands(CommandContext& ctx, update::UpdaterSettings settings) {
  auto updater = std::make_shared<update::Updater>(ctx.http, std::move(settings));
  ctx.dispatcher.on<bridge::cmd::UpdaterCheck>(
      [updater](bridge::cmd::UpdaterCheck::Args) -> asio::awaitable<Result<std::optional<bridge::UpdateHandle>>> {
        auto check = updater->check();
        auto offer = co_await std::move(check);
        if (!offer.ok()) co_return offer.takeError();
        if (!offer->has_value()) co_return std::optional<bridge::UpdateHandle>{};
        update::UpdateOffer& o = **offer;
        co_return std::optional<bridge::UpdateHandle>{
            bridge::UpdateHandle{true, o.currentVersion, o.version, o.date, o.body, std::move(o.rawJson), o.rid}};
      });
  ctx.dispatcher.on<bridge::cmd::UpdaterDownloadAndInstall>(
      [updater](bridge::cmd::UpdaterDownloadAndInstall::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
        auto install = updater->downloadAndInstall(a.rid);
        auto installed = co_await std::move(install);
        if (!installed.ok()) co_return installed.takeError();
        co_return nullptr;
      });
  ctx.dispatcher.onSync<bridge::cmd::UpdaterClose>([updater](bridge::cmd::UpdaterClose::Args a) -> Result<std::nullptr_t> {
    auto closed = updater->close(a.rid);
    if (!closed.ok()) return closed.takeError();
    return nullptr;
  });
}

}  // namespace orlavin
