// Figures of the offline-first layer: a local write (the row and its outbox entry in one
// transaction, as an offline note edit or reading position makes it) and replay throughput
// (one processor pass sending queued bookmark creates to the reference cloud on loopback,
// with the id swap of each). Operations are awaited from the loop as the core does.

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <memory>

#include "core/api/auth_api.h"
#include "core/api/bookmarks_api.h"
#include "core/api/books_api.h"
#include "core/base/test_dir.h"
#include "core/log/log_facility.h"
#include "core/sync/sync_test_support.h"

namespace orlavin::sync {
namespace {

template <class T>
T awaitOn(asio::io_context& loop, asio::awaitable<T> task) {
  std::optional<T> out;
  asio::co_spawn(
      loop, [&out, task = std::move(task)]() mutable -> asio::awaitable<void> { out.emplace(co_await std::move(task)); },
      asio::detached);
  loop.restart();
  loop.run();
  return std::move(*out);
}

void quietLogs() {
  log::Config config;
  config.toStdout = false;
  log::Facility::instance().configure(config);
}

// A note edit and a position save: local row plus outbox entry, nothing sent.
void BM_LocalWriteWithOutboxEntry(benchmark::State& state) {
  quietLogs();
  TestDir dir;
  net::testing::ClientHarness h;
  SqliteHost db(dir.path() / "orlavin.db");
  SyncContext ctx{db, h.client, [] { return std::optional<std::string>("u1"); }, [] {}};
  HybridNotesRepository notes(ctx);
  HybridBooksRepository books(ctx);
  testing::must(awaitOn(h.loop, db.run("INSERT INTO hybrid_notes (id, user_id, book_id, page, highlighted_text, title, "
                                       "note, color, created_at, updated_at) VALUES ('n1', 'u1', 'b1', 1, 'h', 't', "
                                       "'n', 'c', 'x', 'x')",
                                       {})));
  int i = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      auto edited = awaitOn(h.loop, notes.update("n1", {"edit " + std::to_string(++i), std::nullopt, std::nullopt}));
      if (!edited.ok()) state.SkipWithError(edited.error().message.c_str());
    } else {
      auto saved = awaitOn(h.loop, books.saveProgress({"b1", "anchor", 0.5, ++i}));
      if (!saved.ok()) state.SkipWithError(saved.error().message.c_str());
    }
  }
  state.SetLabel(state.range(0) == 0 ? "note update" : "reading position");
}
BENCHMARK(BM_LocalWriteWithOutboxEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef ORLAVIN_CLOUD_EXE
// One pass over `range(0)` queued bookmark creates, each sent and swapped to the cloud's id.
void BM_ReplayThroughput(benchmark::State& state) {
  quietLogs();
  TestDir dir;
  testing::CloudProcess cloud(dir.path() / "cloud");
  net::testing::ClientHarness h;
  h.registry.setApiOrigin(cloud.origin());
  auto registered = awaitOn(h.loop, api::auth::registerUser(h.client, "bench", "bench@example.org", "secret-one"));
  auto me = awaitOn(h.loop, api::auth::fetchCurrentUser(h.client));
  if (!registered.ok() || !me.ok() || !*me) {
    state.SkipWithError("cannot sign in");
    return;
  }
  const std::string user = (**me).id;
  api::CreateBookRequest upload{"Emma", "Jane Austen", "en", "Emma Woodhouse.", "d41d8cd98f00b204e9800998ecf8427e"};
  const std::string book = testing::must(awaitOn(h.loop, api::books::createFromUpload(h.client, upload))).id;
  SqliteHost db(dir.path() / "orlavin.db");
  SyncServices services(h.loop.get_executor(), db, h.client,
                        [user] { return std::optional<std::string>(user); });
  services.registerSyncHandlers();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    cloud.stop();
    for (int i = 0; i < count; ++i) {
      auto made = awaitOn(h.loop, services.bookmarks()->create(book, {i, "b", "", std::nullopt}));
      if (!made.ok()) state.SkipWithError(made.error().message.c_str());
    }
    cloud.start();
    state.ResumeTiming();
    services.processor().trigger();
    h.loop.restart();
    h.loop.run();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
// The same cloud call made directly, for comparison: what one replay costs beyond its request.
void BM_CloudCreateAlone(benchmark::State& state) {
  quietLogs();
  TestDir dir;
  testing::CloudProcess cloud(dir.path() / "cloud");
  net::testing::ClientHarness h;
  h.registry.setApiOrigin(cloud.origin());
  auto registered = awaitOn(h.loop, api::auth::registerUser(h.client, "bench", "bench@example.org", "secret-one"));
  if (!registered.ok()) {
    state.SkipWithError("cannot sign in");
    return;
  }
  api::CreateBookRequest upload{"Emma", "Jane Austen", "en", "Emma Woodhouse.", "d41d8cd98f00b204e9800998ecf8427e"};
  const std::string book = testing::must(awaitOn(h.loop, api::books::createFromUpload(h.client, upload))).id;
  for (auto _ : state) {
    auto made = awaitOn(h.loop, api::bookmarks::create(h.client, book, {1, "b", "", std::nullopt}));
    if (!made.ok()) state.SkipWithError(made.error().message.c_str());
  }
}
BENCHMARK(BM_CloudCreateAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_ReplayThroughput)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
#endif

}  // namespace
}  // namespace orlavin::sync

BENCHMARK_MAIN();
