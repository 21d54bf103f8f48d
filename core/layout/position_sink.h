#pragma once
// Where reading positions go: the books repository's saveProgress and its unload-time send
// (core/app/sync_commands.h makes the application's sink over the offline-first repository).

#include <functional>
#include <memory>

#include <asio/awaitable.hpp>

#include "core/api/books_api.h"
#include "core/base/result.h"

namespace orlavin::layout {

struct PositionSink {
  // Writes the position (locally and towards the cloud); completes on the caller's executor.
  std::function<asio::awaitable<Result<void>>(api::ProgressUpdate)> save;
  // A fire-and-forget send that survives the window closing; true when it was accepted.
  std::function<bool(const api::ProgressUpdate&)> beacon;
};

}  // namespace orlavin::layout
