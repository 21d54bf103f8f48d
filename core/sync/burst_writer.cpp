// A stand-in for the application during an offline burst: it makes bookmarks one after
// another through the offline-first repository (the cloud is expected to be unreachable),
// with the outbox processor running as in the application, and prints "start «i»" before and
// "committed «i»" after each write. The reliability test kills it at random moments.
//
//   sync_burst_writer DB ORIGIN USER BOOK LABEL_PREFIX FROM COUNT

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <cstdio>
#include <string>

#include "core/sync/sync_services.h"

namespace {

using namespace orlavin;

class FixedSession final : public SessionProvider {
 public:
  Headers getRequestHeaders() override { return {{"Authorization", "Bearer offline"}}; }
  void onSessionEstablished(const std::string&) override {}
  void onSessionCleared() override {}
};

asio::awaitable<void> burst(sync::SyncServices& services, std::string book, std::string prefix, int from, int count,
                            asio::io_context& loop) {
  for (int i = from; i < from + count; ++i) {
    std::printf("start %d\n", i);
    std::fflush(stdout);
    auto write = services.bookmarks()->create(book, {i, prefix + std::to_string(i), "", i});
    auto written = co_await std::move(write);
    if (!written.ok()) {
      std::fprintf(stderr, "write %d failed: %s\n", i, written.error().message.c_str());
      continue;
    }
    std::printf("committed %d\n", i);
    std::fflush(stdout);
  }
  std::printf("done\n");
  std::fflush(stdout);
  loop.stop();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s DB ORIGIN USER BOOK LABEL_PREFIX FROM COUNT\n", argv[0]);
    return 2;
  }
  const std::string user = argv[3];
  asio::io_context loop;
  ServiceRegistry registry;
  registry.setApiOrigin(argv[2]);
  registry.setSource("desktop");
  registry.setSessionProvider(std::make_shared<FixedSession>());
  net::NetworkThread network;
  net::HttpClient http(registry, network);
  SqliteHost db(argv[1]);
  sync::SyncServices services(loop.get_executor(), db, http,
                              [user]() -> std::optional<std::string> { return user; });
  services.registerSyncHandlers();
  services.start();
  asio::co_spawn(loop, burst(services, argv[4], argv[5], std::stoi(argv[6]), std::stoi(argv[7]), loop), asio::detached);
  loop.run();
  network.shutdown();
  return 0;
}
