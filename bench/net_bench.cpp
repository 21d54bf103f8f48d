// The HTTP client over loopback: one GET at a time (latency), many at once (request rate),
// and the heap each transfer holds while it waits for an answer.

#include <benchmark/benchmark.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include <httplib.h>

#include "core/net/test_harness.h"

namespace {

using orlavin::net::testing::ClientHarness;

void BM_LoopbackGetOneAtATime(benchmark::State& state) {
  ClientHarness h;
  h.server.reply("GET", "/api/v1/ping", 200, R"({"ok":true})");
  for (auto _ : state) {
    auto reply = h.run(h.client.get("/api/v1/ping"));
    if (!reply.ok()) state.SkipWithError(reply.error().message.c_str());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackGetOneAtATime)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same server and request through a plain blocking client, as a yardstick for the figure
// above on this machine.
void BM_LoopbackGetBaselineBlockingClient(benchmark::State& state) {
  ClientHarness h;
  h.server.reply("GET", "/api/v1/ping", 200, R"({"ok":true})");
  httplib::Client client("127.0.0.1", h.server.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (auto _ : state) {
    auto reply = client.Get("/api/v1/ping");
    if (!reply || reply->status != 200) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackGetBaselineBlockingClient)->Unit(benchmark::kMicrosecond)->UseRealTime();

// `range(0)` coroutines on the core loop, each sending requests back to back.
void BM_LoopbackGetConcurrent(benchmark::State& state) {
  ClientHarness h;
  h.server.reply("GET", "/api/v1/ping", 200, R"({"ok":true})");
  const int workers = static_cast<int>(state.range(0));
  constexpr int kPerWorker = 50;
  int failures = 0;
  auto round = [&](int perWorker) {
    for (int w = 0; w < workers; ++w) {
      asio::co_spawn(
          h.loop,
          [&, perWorker]() -> asio::awaitable<void> {
            for (int i = 0; i < perWorker; ++i) {
              auto request = h.client.get("/api/v1/ping");
              if (!(co_await std::move(request)).ok()) ++failures;
            }
          },
          asio::detached);
    }
    h.loop.restart();
    h.loop.run();
  };
  // Opens the connections first: the test server's listen backlog is 5, so a burst of new
  // connections loses SYNs and waits a second for their retransmission.
  round(1);
  for (auto _ : state) round(kPerWorker);
  if (failures) state.SkipWithError("requests failed");
  state.SetItemsProcessed(state.iterations() * workers * kPerWorker);
}
BENCHMARK(BM_LoopbackGetConcurrent)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// A listening socket that never accepts: connections complete in the kernel's backlog and
// every request stays in flight until it is cancelled.
struct SilentListener {
  int fd = -1;
  int port = 0;
  SilentListener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 4096);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~SilentListener() { close(fd); }
};

void BM_HeapPerRequestInFlight(benchmark::State& state) {
  SilentListener silent;
  const int count = static_cast<int>(state.range(0));
  double perRequest = 0;
  for (auto _ : state) {
    orlavin::net::NetworkThread net;
    orlavin::net::CancelToken token;
    std::atomic<int> done{0};
    std::promise<void> allDone;
    malloc_trim(0);
    const auto before = mallinfo2().uordblks;
    for (int i = 0; i < count; ++i) {
      orlavin::net::TransferRequest r;
      r.url = "http://127.0.0.1:" + std::to_string(silent.port) + "/api/v1/books";
      r.headers = {{"X-Orlavin-Source", "desktop"}, {"Authorization", "Bearer 0123456789abcdef0123456789abcdef"}};
      r.timeout = std::chrono::minutes(1);
      r.cancel = token;
      net.start(net.newTransferId(), std::move(r), [&](orlavin::net::TransferResult) {
        if (++done == count) allDone.set_value();
      });
    }
    // Let the network thread connect and send every request.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto during = mallinfo2().uordblks;
    perRequest = static_cast<double>(during - before) / count;
    token.cancel();
    allDone.get_future().wait();
  }
  state.counters["heapBytesPerRequest"] = perRequest;
}
BENCHMARK(BM_HeapPerRequestInFlight)->Arg(200)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
