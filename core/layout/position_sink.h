#pragma once
// Where reading positions go: the books repository's saveProgress and its unload-time send.
// Until the offline-first books repository exists, the cloud client serves both.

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

// Saves through the cloud's books interface. The client must outlive the sink's use.
PositionSink cloudPositionSink(std::shared_ptr<net::HttpClient> http);

}  // namespace orlavin::layout
