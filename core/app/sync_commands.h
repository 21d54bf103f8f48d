#pragma once
// The offline-first layer in the core: the outbox, its processor and the six repositories
// over the local database, registered in the service registry at start-up with every outbox
// handler in place before the processor's first pass (2,000 ms after start).

#include <memory>
#include <optional>
#include <string>

#include "core/app/command_context.h"
#include "core/layout/position_sink.h"
#include "core/sync/sync_services.h"

namespace orlavin {

// Builds the services, registers their handlers and repositories and starts the processor.
// The returned services live as long as the Core; networkOnline() on them asks for a pass.
std::shared_ptr<sync::SyncServices> registerSyncCommands(CommandContext& ctx);

// Where the reader's positions go: saved in the book's row with an outbox entry (so a position
// taken offline reaches the cloud later), and at unload the cloud's fire-and-forget send
// beside a last local save. `books` must outlive the sink's use.
layout::PositionSink offlinePositionSink(std::shared_ptr<sync::HybridBooksRepository> books, asio::io_context& loop);

}  // namespace orlavin
