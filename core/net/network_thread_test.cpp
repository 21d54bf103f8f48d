/*
 * Tests the network thread directly against a local test server. The cases are cancellation by
 * token during and before a transfer, cancellation through an asio slot on an awaited transfer,
 * shutdown's split between cancelled and drained transfers, and refusal of header values with line
 * breaks. Completions that run on the network thread are bridged to futures, or to a
 * single-threaded io_context when awaited.
 */
#include "core/net/network_thread.h"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include <future>

#include "core/net/test_server.h"

namespace orlavin::net {
namespace {

using testing::TestServer;

TransferRequest getRequest(const TestServer& server, const std::string& path) {
  TransferRequest r;
  r.url = server.origin() + path;
  r.timeout = std::chrono::minutes(5);  // cancellation, not the time-out, must end these
  return r;
}

// The promise sits in a shared_ptr because a std::function completion must be copyable and a
// promise is not. The EXPECT records a refused start.
std::future<TransferResult> startAsync(NetworkThread& net, TransferRequest request) {
  auto promise = std::make_shared<std::promise<TransferResult>>();
  auto future = promise->get_future();
  EXPECT_TRUE(net.start(net.newTransferId(), std::move(request),
                        [promise](TransferResult r) { promise->set_value(std::move(r)); }));
  return future;
}

TEST(NetworkThread, TokenCancelsARequestTheServerNeverAnswers) {
  TestServer server;
  server.hold("GET", "/slow");
  NetworkThread net;
  CancelToken token;
  TransferRequest request = getRequest(server, "/slow");
  request.cancel = token;
  auto done = startAsync(net, std::move(request));
  // Waiting until the server holds the request means the cancel ends a transfer already on the
  // wire.
  server.waitForRequests(1);
  token.cancel();
  TransferResult result = done.get();
  EXPECT_EQ(result.outcome, TransferOutcome::Cancelled);
  EXPECT_EQ(result.status, 0);
  // inFlight is lowered before the completion runs, so it reads 0 once the future is ready.
  EXPECT_EQ(net.inFlight(), 0u);
}

TEST(NetworkThread, AlreadyCancelledTokenEndsTheRequestBeforeItIsSent) {
  TestServer server;
  server.hold("GET", "/slow");
  NetworkThread net;
  CancelToken token;
  // Cancelled before start, so the transfer ends as cancelled without waiting on the held reply.
  token.cancel();
  TransferRequest request = getRequest(server, "/slow");
  request.cancel = token;
  EXPECT_EQ(startAsync(net, std::move(request)).get().outcome, TransferOutcome::Cancelled);
}

// The slow transfer is awaited in a coroutine bound to the signal's slot. The other coroutine
// emits a terminal cancellation once both requests have reached the server.
TEST(NetworkThread, AsioCancellationSlotEndsTheAwaitedTransfer) {
  TestServer server;
  server.hold("GET", "/slow");
  server.reply("GET", "/fast", 200, R"({"a":1})");
  NetworkThread net;
  asio::io_context loop;
  asio::cancellation_signal signal;
  std::optional<TransferResult> slow;
  std::optional<TransferResult> fast;
  asio::co_spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        auto op = asyncTransfer(net, getRequest(server, "/slow"), asio::use_awaitable);
        slow = co_await std::move(op);
      },
      asio::bind_cancellation_slot(signal.slot(), [](std::exception_ptr) {}));
  asio::co_spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        auto op = asyncTransfer(net, getRequest(server, "/fast"), asio::use_awaitable);
        fast = co_await std::move(op);
        // The fast reply proves both are running; the slow one is now cancelled.
        server.waitForRequests(2);
        signal.emit(asio::cancellation_type::terminal);
      },
      [](std::exception_ptr) {});
  loop.run();
  ASSERT_TRUE(fast && slow);
  EXPECT_EQ(fast->outcome, TransferOutcome::Completed);
  EXPECT_EQ(fast->status, 200);
  EXPECT_EQ(fast->body, R"({"a":1})");
  EXPECT_EQ(slow->outcome, TransferOutcome::Cancelled);
}

// The held GET is Cancel by default and ends at once on shutdown. The Drain POST completes within
// the 30 s limit, and afterwards start refuses without calling the completion.
TEST(NetworkThread, ShutdownCancelsOrdinaryTransfersLetsDrainingOnesFinishAndRefusesNewOnes) {
  TestServer server;
  server.hold("GET", "/held");
  server.reply("POST", "/beacon", testing::CannedReply{200, "{}", "application/json", 300});
  NetworkThread net;
  auto held = startAsync(net, getRequest(server, "/held"));
  TransferRequest beacon = getRequest(server, "/beacon");
  beacon.method = "POST";
  beacon.body = "{}";
  beacon.onShutdown = OnShutdown::Drain;
  auto drained = startAsync(net, std::move(beacon));
  // Both requests must reach the server before shutdown, so the split is tested on running
  // transfers.
  server.waitForRequests(2);
  net.shutdown(std::chrono::seconds(30));
  EXPECT_EQ(held.get().outcome, TransferOutcome::Cancelled);
  TransferResult beaconResult = drained.get();
  EXPECT_EQ(beaconResult.outcome, TransferOutcome::Completed);
  EXPECT_EQ(beaconResult.status, 200);
  EXPECT_FALSE(net.start(net.newTransferId(), getRequest(server, "/held"), [](TransferResult) { ADD_FAILURE(); }));
}

// prepare refuses the header before any connection, so the server sees no request and the error
// names the header.
TEST(NetworkThread, HeadersWithLineBreaksAreRefused) {
  TestServer server;
  NetworkThread net;
  TransferRequest request = getRequest(server, "/x");
  request.headers.emplace_back("X-Test", "a\r\nInjected: yes");
  TransferResult result = startAsync(net, std::move(request)).get();
  EXPECT_EQ(result.outcome, TransferOutcome::Failed);
  EXPECT_EQ(result.error, "Invalid request header: X-Test");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace orlavin::net
