#include "core/layout/position_sink.h"

namespace orlavin::layout {

namespace {

// A coroutine of its own, holding the client: a capturing lambda coroutine would read its
// captures from a closure that may be gone by the time it runs.
asio::awaitable<Result<void>> saveThrough(std::shared_ptr<net::HttpClient> http, api::ProgressUpdate update) {
  auto op = api::books::saveProgress(*http, std::move(update));
  co_return co_await std::move(op);
}

}  // namespace

PositionSink cloudPositionSink(std::shared_ptr<net::HttpClient> http) {
  PositionSink sink;
  sink.save = [http](api::ProgressUpdate update) { return saveThrough(http, std::move(update)); };
  sink.beacon = [http](const api::ProgressUpdate& update) { return api::books::saveProgressBeacon(*http, update); };
  return sink;
}

}  // namespace orlavin::layout
