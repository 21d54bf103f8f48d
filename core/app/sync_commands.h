#pragma once
// Bridge commands of the offline-first layer (`sync.*`: the changes the cloud keeps refusing)
// over the sync services the context hands over, and where the reader's positions go.

#include <memory>
#include <optional>
#include <string>

#include "core/app/command_context.h"
#include "core/layout/position_sink.h"
#include "core/sync/sync_services.h"

namespace orlavin {

void registerSyncCommands(CommandContext& ctx);

// Where the reader's positions go: saved in the book's row with an outbox entry (so a position
// taken offline reaches the cloud later), and at unload the cloud's fire-and-forget send
// beside a last local save. `books` must outlive the sink's use.
layout::PositionSink offlinePositionSink(std::shared_ptr<sync::HybridBooksRepository> books, asio::io_context& loop);

}  // namespace orlavin
