/*
 * Turns the updater into bridge commands. One updater, made here over the context's HTTP client,
 * is shared by the three handlers. They check for an offer, download and install it by its rid,
 * and close that handle. A check that finds no newer build answers an empty optional rather than
 * an error. An offer is copied into an UpdateHandle, together with its raw manifest rebuilt field
 * by field into the catalogue's record.
 */
#include "core/app/updater_commands.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orlavin {
namespace {

// Absent or non-string fields give nullopt, so a number or null under the name counts as missing.
std::optional<std::string> textField(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The manifest as the endpoint sent it, in the catalogue's shape: the fields an update manifest
// defines, every platform's entry included. The updater has already checked the ones it uses.
bridge::UpdateManifest manifestRecord(const nlohmann::json& raw) {
  bridge::UpdateManifest m;
  // Only the version is required in the record: a manifest without one gets an empty string.
  m.version = textField(raw, "version").value_or("");
  m.notes = textField(raw, "notes");
  m.pub_date = textField(raw, "pub_date");
  m.url = textField(raw, "url");
  m.signature = textField(raw, "signature");
  // A missing or non-object `platforms` leaves the record's platforms unset. Entries that are not
  // objects are skipped, and each kept entry's url and signature stay optional.
  if (auto platforms = raw.find("platforms"); platforms != raw.end() && platforms->is_object()) {
    std::map<std::string, bridge::UpdatePlatform> entries;
    for (const auto& [key, entry] : platforms->items()) {
      if (!entry.is_object()) continue;
      entries[key] = bridge::UpdatePlatform{textField(entry, "url"), textField(entry, "signature")};
    }
    m.platforms = std::move(entries);
  }
  return m;
}

}  // namespace

void registerUpdaterCommands(CommandContext& ctx, update::UpdaterSettings settings) {
  // The shared pointer is captured by all three handlers, so the updater and its open handles live
  // as long as any of them is registered.
  auto updater = std::make_shared<update::Updater>(ctx.http, std::move(settings));
  ctx.dispatcher.on<bridge::cmd::UpdaterCheck>(
      [updater](bridge::cmd::UpdaterCheck::Args) -> asio::awaitable<Result<std::optional<bridge::UpdateHandle>>> {
        auto check = updater->check();
        auto offer = co_await std::move(check);
        if (!offer.ok()) co_return offer.takeError();
        // Finding nothing to install is a success with no handle, so the interface can tell it
        // apart from a failed check.
        if (!offer->has_value()) co_return std::optional<bridge::UpdateHandle>{};
        update::UpdateOffer& o = **offer;
        co_return std::optional<bridge::UpdateHandle>{
            bridge::UpdateHandle{true, o.currentVersion, o.version, o.date, o.body, manifestRecord(o.rawJson), o.rid}};
      });
  ctx.dispatcher.on<bridge::cmd::UpdaterDownloadAndInstall>(
      [updater](bridge::cmd::UpdaterDownloadAndInstall::Args a) -> asio::awaitable<Result<std::nullptr_t>> {
        auto install = updater->downloadAndInstall(a.rid);
        auto installed = co_await std::move(install);
        if (!installed.ok()) co_return installed.takeError();
        co_return nullptr;
      });
  // Closing runs synchronously; an error from the updater, such as one about the rid it was given,
  // is passed on as it is.
  ctx.dispatcher.onSync<bridge::cmd::UpdaterClose>([updater](bridge::cmd::UpdaterClose::Args a) -> Result<std::nullptr_t> {
    auto closed = updater->close(a.rid);
    if (!closed.ok()) return closed.takeError();
    return nullptr;
  });
}

}  // namespace orlavin
